import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { useState } from 'react';
import { deferred, installBridge, type FakeAnswer, type FakeRoute } from '../test/fakeBridge';
import { CrmRequestError, errorText, failureText, jsonBody, useCrmAction, useCrmQuery } from './useCrm';

const ERRORS = { STOCK_LOW: 'Недостаточно товара на складе' };

describe('error text', () => {
  it.each([
    [{ error: 'STOCK_LOW' }, 'Недостаточно товара на складе'],
    [{ error: 'SOMETHING_ELSE' }, 'SOMETHING_ELSE'],
    [{ message: 'no code' }, 'Ошибка'],
    [null, 'Ошибка'],
    [{ error: 'toString' }, 'toString'],
  ])('%j → %j', (body, text) => {
    expect(errorText(body, ERRORS)).toBe(text);
  });
});

describe('failure text', () => {
  it.each([
    ['an error', new Error('Нет связи с CRM API'), 'Нет связи с CRM API'],
    ['a rejection text', 'Сессия не найдена', 'Сессия не найдена'],
    ['an object with a message', { message: 'Cannot check updates' }, 'Cannot check updates'],
    ['an object without one', { code: 5 }, 'Ошибка'],
    ['an empty error', new Error(''), 'Ошибка'],
    ['nothing', undefined, 'Ошибка'],
  ])('%s', (_name, failure, text) => {
    expect(failureText(failure)).toBe(text);
  });
});

function Items() {
  const { data, error, loading, reload } = useCrmQuery<{ items: string[] }>('/items', { errors: ERRORS, onRefreshEvent: true });
  return (
    <div>
      {loading ? <p>загрузка</p> : null}
      {error ? <p role="alert">{error}</p> : null}
      <p>{data?.items.join(', ')}</p>
      <button type="button" onClick={reload}>
        ещё
      </button>
    </div>
  );
}

describe('useCrmQuery', () => {
  it('loads, maps a refused answer through the table, and reloads on crm:refresh', async () => {
    const bridge = installBridge({ 'GET /items': { status: 200, body: { items: ['a', 'b'] } } });
    render(<Items />);
    expect(await screen.findByText('a, b')).toBeInTheDocument();
    bridge.routes['GET /items'] = { status: 409, body: { error: 'STOCK_LOW' } };
    await userEvent.click(screen.getByRole('button', { name: 'ещё' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Недостаточно товара на складе');
    bridge.routes['GET /items'] = { status: 200, body: { items: ['c'] } };
    act(() => {
      window.dispatchEvent(new CustomEvent('crm:refresh'));
    });
    expect(await screen.findByText('c')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('says "Ошибка загрузки" for a refusal without a code and shows a relay failure as is', async () => {
    const bridge = installBridge({ 'GET /items': { status: 500, body: 'down' } });
    render(<Items />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Ошибка загрузки');
    bridge.routes['GET /items'] = new Error('Нет связи с CRM API');
    await userEvent.click(screen.getByRole('button', { name: 'ещё' }));
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('Нет связи с CRM API'));
  });
});

function Record({ id, every }: { id: string; every?: number }) {
  const { data, loading } = useCrmQuery<{ name: string }>(`/records/${id}`, { intervalMs: every });
  return <p>{loading ? 'загрузка' : ''}{data ? `запись ${data.name}` : 'нет записи'}</p>;
}

describe('useCrmQuery keyed by its path', () => {
  it('never shows the previous path\'s record, and drops a late answer of the previous path', async () => {
    const first = deferred<FakeAnswer>();
    const second = deferred<FakeAnswer>();
    const bridge = installBridge({
      'GET /records/a': { status: 200, body: { name: 'A' } },
      'GET /records/b': () => first.promise,
      'GET /records/c': () => second.promise,
    });
    const { rerender } = render(<Record id="a" />);
    expect(await screen.findByText('запись A')).toBeInTheDocument();

    rerender(<Record id="b" />);
    expect(screen.getByText('загрузканет записи')).toBeInTheDocument();
    rerender(<Record id="c" />);
    second.resolve({ status: 200, body: { name: 'C' } });
    expect(await screen.findByText('запись C')).toBeInTheDocument();
    await act(async () => {
      first.resolve({ status: 200, body: { name: 'B' } });
      await first.promise;
    });
    expect(screen.getByText('запись C')).toBeInTheDocument();
    expect(bridge.paths()).toEqual(['GET /records/a', 'GET /records/b', 'GET /records/c']);
  });

  it('keeps the shown record while the same path reloads on its timer, and stops with the screen', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      let name = 'A';
      const bridge = installBridge({ 'GET /records/a': () => ({ status: 200, body: { name } }) });
      const { unmount } = render(<Record id="a" every={60_000} />);
      expect(await screen.findByText('запись A')).toBeInTheDocument();
      name = 'A2';
      await act(async () => {
        vi.advanceTimersByTime(60_000);
      });
      expect(await screen.findByText('запись A2')).toBeInTheDocument();
      unmount();
      await act(async () => {
        vi.advanceTimersByTime(120_000);
      });
      expect(bridge.paths()).toEqual(['GET /records/a', 'GET /records/a']);
    } finally {
      vi.useRealTimers();
    }
  });
});

function List({ path, keep }: { path: string; keep: boolean }) {
  const { data, loading, stale, error } = useCrmQuery<string[]>(path, { keepPrevious: keep });
  return (
    <div>
      <p>{`${loading ? 'загрузка ' : ''}${stale ? 'прежние ' : ''}${data ? data.join(',') : 'пусто'}`}</p>
      {error ? <p role="alert">{error}</p> : null}
    </div>
  );
}

describe('useCrmQuery keeping the previous answer', () => {
  it.each([
    ['another query of the same list', true, '/list?q=b', 'загрузка прежние a1,a2'],
    ['the same query without keepPrevious', false, '/list?q=b', 'загрузка пусто'],
    ['another record, even with keepPrevious', true, '/list/b', 'загрузка пусто'],
    ['the bare address after a query', true, '/list', 'загрузка прежние a1,a2'],
  ])('while %s loads, shows %#', async (_name, keep, next, shown) => {
    const later = deferred<FakeAnswer>();
    installBridge({ 'GET /list?q=a': { status: 200, body: ['a1', 'a2'] }, [`GET ${next}`]: () => later.promise });
    const { rerender } = render(<List path="/list?q=a" keep={keep} />);
    expect(await screen.findByText('a1,a2')).toBeInTheDocument();
    rerender(<List path={next} keep={keep} />);
    expect(screen.getByText(shown)).toBeInTheDocument();
    later.resolve({ status: 200, body: ['b1'] });
    expect(await screen.findByText('b1')).toBeInTheDocument();
  });

  it('drops a late answer of an earlier query and keeps the last answer when the new query fails', async () => {
    const slow = deferred<FakeAnswer>();
    installBridge({
      'GET /list?q=a': { status: 200, body: ['a1'] },
      'GET /list?q=b': () => slow.promise,
      'GET /list?q=c': { status: 200, body: ['c1'] },
      'GET /list?q=d': { status: 503, body: null },
    });
    const { rerender } = render(<List path="/list?q=a" keep />);
    expect(await screen.findByText('a1')).toBeInTheDocument();
    rerender(<List path="/list?q=b" keep />);
    rerender(<List path="/list?q=c" keep />);
    expect(await screen.findByText('c1')).toBeInTheDocument();
    await act(async () => {
      slow.resolve({ status: 200, body: ['b1'] });
      await slow.promise;
    });
    expect(screen.getByText('c1')).toBeInTheDocument();
    rerender(<List path="/list?q=d" keep />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Ошибка загрузки');
    expect(screen.getByText('прежние c1')).toBeInTheDocument();
  });
});

describe('useCrmQuery reload and failure texts', () => {
  it('settles reload() once the new answer is shown', async () => {
    const second = deferred<FakeAnswer>();
    let answers: FakeRoute[] = [{ status: 200, body: ['a1'] }, () => second.promise];
    installBridge({ 'GET /list': (request) => {
      const [next, ...rest] = answers;
      answers = rest;
      return typeof next === 'function' ? next(request) : (next as FakeAnswer);
    } });
    function Reloading() {
      const query = useCrmQuery<string[]>('/list');
      const [done, setDone] = useState('');
      return (
        <div>
          <p>{query.data?.join(',')}</p>
          <button type="button" onClick={() => void query.reload().then(() => setDone('готово'))}>
            обновить
          </button>
          <p>{done}</p>
        </div>
      );
    }
    render(<Reloading />);
    expect(await screen.findByText('a1')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'обновить' }));
    expect(screen.queryByText(/^готово/)).toBeNull();
    second.resolve({ status: 200, body: ['b1'] });
    expect(await screen.findByText(/^готово/)).toBeInTheDocument();
    expect(screen.getByText('b1')).toBeInTheDocument();
  });

  it.each([
    ['a refusal with its status', { status: 401, body: { error: 'UNAUTHORIZED' } }, 'вход: 401'],
    ['another refusal', { status: 500, body: null }, 'вход: 500'],
    ['the relay failing', new Error('Нет связи с CRM API'), 'недоступно'],
  ])('describes %s with the screen\'s own text', async (_name, answer, shown) => {
    installBridge({ 'GET /list': answer as FakeRoute });
    function Described() {
      const { error } = useCrmQuery<string[]>('/list', {
        describe: (failure) => (failure instanceof CrmRequestError ? `вход: ${failure.status}` : 'недоступно'),
      });
      return error ? <p role="alert">{error}</p> : null;
    }
    render(<Described />);
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
  });
});

function Pay() {
  const action = useCrmAction({ errors: ERRORS });
  return (
    <div>
      <button
        type="button"
        disabled={action.busy}
        onClick={() => void action.run('/pay', jsonBody({ amountRub: 100 }), 'Оплата проведена')}
      >
        оплатить
      </button>
      <button type="button" onClick={() => void action.run('/pay', jsonBody({ amountRub: 100 }))}>
        ещё раз
      </button>
      {action.error ? <p role="alert">{action.error}</p> : null}
      {action.notice ? <p role="status">{action.notice}</p> : null}
    </div>
  );
}

describe('useCrmAction', () => {
  it('refuses a second write while one runs and confirms success', async () => {
    const answer = deferred<FakeAnswer>();
    const bridge = installBridge({ 'POST /pay': () => answer.promise });
    render(<Pay />);
    await userEvent.click(screen.getByRole('button', { name: 'оплатить' }));
    await userEvent.click(screen.getByRole('button', { name: 'ещё раз' }));
    expect(bridge.paths()).toEqual(['POST /pay']);
    expect(bridge.requests()[0]).toMatchObject({ body: '{"amountRub":100}', contentType: 'application/json' });
    expect(screen.getByRole('button', { name: 'оплатить' })).toBeDisabled();
    answer.resolve({ status: 200, body: { ok: true } });
    expect(await screen.findByRole('status')).toHaveTextContent('Оплата проведена');
    expect(screen.getByRole('button', { name: 'оплатить' })).toBeEnabled();
  });

  it('shows the mapped error line', async () => {
    installBridge({ 'POST /pay': { status: 409, body: { error: 'STOCK_LOW' } } });
    render(<Pay />);
    await userEvent.click(screen.getByRole('button', { name: 'оплатить' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Недостаточно товара на складе');
    expect(screen.queryByRole('status')).toBeNull();
  });

  it.each([
    ['no texts of its own: the table', {}, { status: 409, body: { error: 'STOCK_LOW' } }, 'Недостаточно товара на складе'],
    ['its fallback for a reply without a code', { fallback: 'Не оплачено' }, { status: 500, body: null }, 'Не оплачено'],
    ['its refusal text from the reply', { refusal: (b: unknown) => `отказ: ${JSON.stringify(b)}` }, { status: 409, body: { error: 'X' } }, 'отказ: {"error":"X"}'],
    ['its message for any failure', { message: 'Касса недоступна' }, { status: 409, body: { error: 'STOCK_LOW' } }, 'Касса недоступна'],
    ['its message when the relay itself fails', { message: 'Касса недоступна' }, new Error('Сервер недоступен'), 'Касса недоступна'],
    ['its fallback under the relay failure text', { fallback: 'Не оплачено' }, new Error('Сервер недоступен'), 'Сервер недоступен'],
    ['its failed text for a relay failure without a message', { fallback: 'Не оплачено', failed: 'Ошибка оплаты' }, new Error(''), 'Ошибка оплаты'],
    ['its refusal fallback, not the failed text, for a refusal', { fallback: 'Не оплачено', failed: 'Ошибка оплаты' }, { status: 500, body: null }, 'Не оплачено'],
  ])('a call with %s', async (_name, texts, answer, shown) => {
    installBridge({ 'POST /pay': answer as FakeAnswer | Error });
    let result: unknown = 'pending';
    function PayOnce() {
      const action = useCrmAction({ errors: ERRORS });
      return (
        <div>
          <button type="button" onClick={async () => (result = await action.run('/pay', jsonBody({}), undefined, texts))}>
            оплатить
          </button>
          {action.error ? <p role="alert">{action.error}</p> : null}
        </div>
      );
    }
    render(<PayOnce />);
    await userEvent.click(screen.getByRole('button', { name: 'оплатить' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(shown);
    expect(result).toBeUndefined();
  });
});
