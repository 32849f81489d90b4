import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { UUID_V4 } from '../../shared/operationToken';
import { installBridge, type FakeAnswer } from '../../test/fakeBridge';
import { CashJournal } from './CashJournal';
import { maxAmount, recordBlocked, type CashOperation, type Journal } from './cashJournal';

const PATH = '/partner/native-crm/orders/o%201';

function journal(change: Partial<Journal> = {}): Journal {
  return { orderNumber: 1041, status: 'IN_PROGRESS', totalRub: 5000, paidRub: 2000, dueRub: 3000, overpaidRub: 0, ledgerMatchesCache: true, entries: [], ...change };
}

afterEach(() => vi.restoreAllMocks());

describe('cash journal rules', () => {
  const cases: [string, CashOperation, Partial<Journal>, boolean, number][] = [
    ['payment with a debt', 'PAYMENT', {}, false, 3000],
    ['payment with nothing due', 'PAYMENT', { dueRub: 0, paidRub: 5000 }, true, 0],
    ['payment on a cancelled order', 'PAYMENT', { status: 'CANCELLED' }, true, 3000],
    ['refund of what was received', 'REFUND', {}, false, 2000],
    ['refund with nothing received', 'REFUND', { paidRub: 0, dueRub: 5000 }, true, 0],
    ['refund on a cancelled order', 'REFUND', { status: 'CANCELLED' }, false, 2000],
    ['advance on an order with a total is limited like a payment', 'ADVANCE', { dueRub: 0, paidRub: 5000 }, true, 0],
    ['advance on an empty open order', 'ADVANCE', { status: 'OPEN', totalRub: 0, paidRub: 1000, dueRub: 0 }, false, 999_000],
    ['advance on an empty ready order', 'ADVANCE', { status: 'READY', totalRub: 0, paidRub: 0, dueRub: 0 }, true, 1_000_000],
    ['advance up to the ceiling', 'ADVANCE', { status: 'OPEN', totalRub: 0, paidRub: 1_000_000, dueRub: 0 }, true, 0],
    ['a ledger mismatch blocks payments', 'PAYMENT', { ledgerMatchesCache: false }, true, 3000],
    ['a ledger mismatch blocks refunds', 'REFUND', { ledgerMatchesCache: false }, true, 2000],
    ['a ledger mismatch blocks advances', 'ADVANCE', { ledgerMatchesCache: false, totalRub: 0, status: 'OPEN' }, true, 998_000],
  ];
  it.each(cases)('%s', (_name, operation, change, blocked, max) => {
    expect(recordBlocked(operation, journal(change))).toBe(blocked);
    expect(maxAmount(operation, journal(change))).toBe(max);
  });
});

function setup(routes: Record<string, FakeAnswer | ((r: never) => FakeAnswer)>, current: Journal = journal()) {
  const onChanged = vi.fn();
  const fake = installBridge({ [`GET ${PATH}/payments`]: { status: 200, body: current }, ...routes });
  const view = render(<CashJournal orderId="o 1" orderTotalRub={current.totalRub} onChanged={onChanged} />);
  return { fake, onChanged, view };
}

/** Text with the no-break spaces of the ru-RU number format as plain spaces. */
const plain = (text: string | null | undefined) => (text ?? '').replace(/[\u00a0\u202f]/g, ' ');

const posted = (fake: ReturnType<typeof installBridge>) =>
  fake.requests().filter((r) => r.method === 'POST').map((r) => ({ path: r.path, body: JSON.parse(r.body!) }));

describe('cash journal panel', () => {
  it('reloads its total and limits when the order total of the card changes', async () => {
    let served = journal();
    const { fake, view, onChanged } = setup({ [`GET ${PATH}/payments`]: () => ({ status: 200, body: served }) });
    expect(await screen.findByLabelText('Сумма, ₽')).toHaveAttribute('max', '3000');
    served = journal({ totalRub: 8400, dueRub: 6400 });
    view.rerender(<CashJournal orderId="o 1" orderTotalRub={5000} onChanged={onChanged} />);
    view.rerender(<CashJournal orderId="o 1" orderTotalRub={8400} onChanged={onChanged} />);
    await waitFor(() => expect(screen.getByLabelText('Сумма, ₽')).toHaveAttribute('max', '6400'));
    expect(fake.requests().filter((r) => r.method === 'GET')).toHaveLength(2);
  });

  it('records a payment once, and a retry with the same token reads as already counted', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    let reply: FakeAnswer = { status: 0, body: {} };
    const { fake, onChanged } = setup({ [`POST ${PATH}/payments`]: () => reply });
    const amount = await screen.findByLabelText('Сумма, ₽');
    expect(amount).toHaveAttribute('max', '3000');
    fireEvent.change(amount, { target: { value: '1500' } });
    fireEvent.change(screen.getByLabelText('Подтверждающий номер'), { target: { value: '  Чек 7 ' } });
    fireEvent.change(screen.getByLabelText('Способ'), { target: { value: 'CARD' } });
    // The reply is lost: the token stays for the retry.
    reply = { status: 502, body: { error: 'UPSTREAM' } };
    fireEvent.click(screen.getByRole('button', { name: 'Записать получение' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('UPSTREAM');
    expect(plain(confirm.mock.calls[0][0])).toBe('Подтвердите, что 1 500 ₽ действительно получены.');
    reply = { status: 201, body: { repeated: true } };
    fireEvent.click(screen.getByRole('button', { name: 'Записать получение' }));
    expect(await screen.findByRole('status')).toHaveTextContent('Операция уже была учтена.');
    const [first, second] = posted(fake);
    expect(first.body).toEqual({ token: first.body.token, amountRub: 1500, method: 'CARD', advance: false, reference: 'Чек 7' });
    expect(first.body.token).toMatch(UUID_V4);
    expect(second.body).toEqual(first.body);
    expect(onChanged).toHaveBeenCalledTimes(1);
    expect(amount).toHaveValue(null);
    expect(screen.getByLabelText('Способ')).toHaveValue('CARD');

    reply = { status: 201, body: {} };
    fireEvent.change(amount, { target: { value: '10' } });
    fireEvent.click(screen.getByRole('button', { name: 'Записать получение' }));
    expect(await screen.findByText('Операция добавлена в журнал.')).toBeInTheDocument();
    expect(posted(fake)[2].body.token).not.toBe(first.body.token);
  });

  it('refuses a fractional amount and sends nothing when the confirmation is declined', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    const { fake } = setup({});
    fireEvent.change(await screen.findByLabelText('Сумма, ₽'), { target: { value: '1500.5' } });
    fireEvent.click(screen.getByRole('button', { name: 'Записать получение' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Введите целое положительное количество рублей.');
    expect(confirm).not.toHaveBeenCalled();
    fireEvent.change(screen.getByLabelText('Сумма, ₽'), { target: { value: '100' } });
    fireEvent.click(screen.getByRole('button', { name: 'Записать получение' }));
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(posted(fake)).toEqual([]);
  });

  it('draws a new token when the operation kind changes and posts refunds to their own path', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const { fake } = setup({
      [`POST ${PATH}/payments`]: { status: 409, body: { error: 'PAYMENT_EXCEEDS_DUE' } },
      [`POST ${PATH}/refunds`]: { status: 409, body: { error: 'REFUND_EXCEEDS_PAID' } },
    });
    const amount = await screen.findByLabelText('Сумма, ₽');
    fireEvent.change(amount, { target: { value: '100' } });
    fireEvent.click(screen.getByRole('button', { name: 'Записать получение' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Сумма больше остатка по наряду.');
    fireEvent.change(screen.getByLabelText('Операция'), { target: { value: 'ADVANCE' } });
    fireEvent.click(screen.getByRole('button', { name: 'Записать аванс' }));
    await waitFor(() => expect(posted(fake)).toHaveLength(2));
    fireEvent.change(screen.getByLabelText('Операция'), { target: { value: 'REFUND' } });
    expect(amount).toHaveAttribute('max', '2000');
    fireEvent.click(screen.getByRole('button', { name: 'Записать возврат' }));
    expect(await screen.findByText('Нельзя вернуть больше полученного.')).toBeInTheDocument();
    const [payment, advance, refund] = posted(fake);
    expect(advance.body.advance).toBe(true);
    expect(advance.body.token).not.toBe(payment.body.token);
    expect(refund.path).toBe(`${PATH}/refunds`);
    expect(refund.body.advance).toBe(false);
    expect(refund.body.token).not.toBe(advance.body.token);
  });

  it('blocks every operation on a journal mismatch and warns about it', async () => {
    setup({}, journal({ ledgerMatchesCache: false }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Расхождение журнала с балансом — новые операции заблокированы.');
    for (const kind of ['PAYMENT', 'ADVANCE', 'REFUND']) {
      fireEvent.change(screen.getByLabelText('Операция'), { target: { value: kind } });
      expect(screen.getByRole('button', { name: /Записать/ })).toBeDisabled();
    }
  });

  it('lists entries newest first and prints a receipt for any but a legacy entry', async () => {
    const print = vi.spyOn(window, 'print').mockImplementation(() => undefined);
    setup({}, journal({
      overpaidRub: 300,
      entries: [
        { id: 'e0', number: 1, kind: 'LEGACY', amountRub: 500, method: 'LEGACY', createdAt: '2026-12-10T10:00:00.000+03:00' },
        { id: 'e1', number: 7, kind: 'PAYMENT', amountRub: 2000, method: 'CARD', createdAt: '2026-12-11T10:00:00.000+03:00', reference: 'RRN 42' },
        { id: 'e2', number: 9, kind: 'REFUND', amountRub: 500, method: 'CASH', createdAt: '2026-12-12T10:00:00.000+03:00', note: 'Возврат за фильтр' },
      ],
    }));
    await screen.findByText('История операций');
    expect(screen.getByText('Переплата после корректировки наряда: 300 ₽.')).toBeInTheDocument();
    const items = screen.getAllByRole('listitem');
    expect(items.map((li) => plain(li.querySelector('strong')?.textContent))).toEqual(['−500 ₽', '+2 000 ₽', '+500 ₽']);
    expect(items[2]).toHaveTextContent('Старая запись');
    const receipts = screen.getAllByRole('button', { name: 'Внутренняя квитанция' });
    expect(receipts[2]).toBeDisabled();
    fireEvent.click(receipts[1]);
    const receipt = document.getElementById('crm-payment-print')!;
    expect(receipt).toHaveTextContent('№ 7 · Заказ-наряд 1041');
    expect(receipt).toHaveTextContent('Дата: 11.12.2026, 10:00');
    expect(receipt).toHaveTextContent('Получена оплата: 2 000 ₽');
    expect(receipt).toHaveTextContent('Способ: Карта');
    expect(receipt).toHaveTextContent('Подтверждение: RRN 42');
    expect(receipt).toHaveTextContent('Ответственный сотрудник: __________________');
    expect(receipt.querySelector('style')?.textContent).toContain('@media print');
    fireEvent.click(receipts[0]);
    expect(document.getElementById('crm-payment-print')).toHaveTextContent('Возврат клиенту: 500 ₽');
    expect(document.getElementById('crm-payment-print')).toHaveTextContent('Подтверждение: Не указано');
    fireEvent.click(screen.getByRole('button', { name: 'Печать / PDF' }));
    expect(print).toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Закрыть' })));
    expect(document.getElementById('crm-payment-print')).toBeNull();
  });

  it('keeps reading "Загрузка…" when the journal fails', async () => {
    setup({ [`GET ${PATH}/payments`]: { status: 500, body: {} } });
    expect(await screen.findByRole('alert')).toHaveTextContent('Не удалось загрузить журнал оплат');
    expect(screen.getByText('Загрузка…')).toBeInTheDocument();
  });
});
