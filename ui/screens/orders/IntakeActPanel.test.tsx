import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactElement } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type FakeAnswer } from '../../test/fakeBridge';
import { IntakeActPanel } from './IntakeActPanel';
import { actNote, sendButtonLabel, type IntakeAct } from './intakeAct';
import { StockReservationsPanel } from './StockReservationsPanel';

const ACTS = '/partner/native-crm/orders/o%201/intake-acts';
const RESERVATIONS = '/partner/native-crm/orders/o%201/stock/reservations';

function act(status: string, revision = 1, change: Partial<IntakeAct> = {}): IntakeAct {
  return {
    id: `a${revision}`,
    revision,
    status,
    createdAt: '2026-12-01T10:00:00+03:00',
    digest: 'ab'.repeat(32),
    snapshot: { vehicleLabel: 'Kia Rio', workLabel: 'ТО', mileageKm: 48200, fuelLevel: 'HALF', intakeNotes: 'Скол\nЦарапина', photos: [] },
    ...change,
  };
}

afterEach(() => vi.restoreAllMocks());

const inRouter = (ui: ReactElement) => render(<MemoryRouter>{ui}</MemoryRouter>);

describe('send button and note per current act', () => {
  const cases: [string, IntakeAct[], string, string | null, string | null][] = [
    ['no act yet', [], 'OPEN', 'Отправить акт клиенту', 'Акт ещё не отправлен.'],
    ['waiting for the client', [act('PENDING')], 'IN_PROGRESS', null, 'Ожидается ответ клиента. Изменить отправленную редакцию нельзя.'],
    ['approved', [act('APPROVED')], 'READY', null, 'Акт подтверждён. Подтверждённая редакция сохранена.'],
    ['disputed', [act('DISPUTED')], 'OPEN', 'Отправить акт клиенту (новая редакция)', null],
    ['withdrawn after unlinking', [act('WITHDRAWN')], 'OPEN', 'Отправить акт клиенту (новая редакция)', null],
    ['only the newest counts', [act('PENDING', 2), act('DISPUTED', 1)], 'OPEN', null, 'Ожидается ответ клиента. Изменить отправленную редакцию нельзя.'],
    ['closed order', [act('DISPUTED')], 'CLOSED', null, null],
    ['cancelled order without acts', [], 'CANCELLED', null, 'Акт ещё не отправлен.'],
  ];
  it.each(cases)('%s', (_name, acts, status, button, note) => {
    expect(sendButtonLabel(acts, status, true, false)).toBe(button);
    expect(actNote(acts)?.text ?? null).toBe(note);
  });

  it('shows no button while loading or sending', () => {
    expect(sendButtonLabel([], 'OPEN', false, false)).toBeNull();
    expect(sendButtonLabel([], 'OPEN', true, true)).toBeNull();
  });
});

describe('IntakeActPanel', () => {
  it('sends a new revision after a dispute, reloads and shows the client comment', async () => {
    let acts = [act('DISPUTED', 1, { clientComment: 'Скола не было' })];
    const fake = installBridge({
      [`GET ${ACTS}`]: () => ({ status: 200, body: { acts } }),
      [`POST ${ACTS}`]: () => {
        acts = [act('PENDING', 2), ...acts];
        return { status: 201, body: { act: acts[0] } };
      },
    });
    render(<IntakeActPanel orderId="o 1" orderStatus="OPEN" />);
    expect(await screen.findByText(/Комментарий клиента: Скола не было/)).toBeTruthy();
    expect(screen.getByText(/48 200 км/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Отправить акт клиенту (новая редакция)' }));
    expect((await screen.findByRole('status')).textContent).toBe('Акт отправлен клиенту. После ответа статус обновится.');
    await screen.findByText('Ожидается ответ клиента. Изменить отправленную редакцию нельзя.');
    expect(screen.queryByRole('button', { name: /Отправить акт/ })).toBeNull();
    expect(fake.paths().filter((p) => p === `GET ${ACTS}`)).toHaveLength(2);
  });

  const refusals: [string, FakeAnswer, string][] = [
    ['known code', { status: 409, body: { error: 'PHOTO_REQUIRED' } }, 'Добавьте хотя бы одно фото приёмки.'],
    ['unknown code', { status: 409, body: { error: 'SOMETHING_NEW' } }, 'SOMETHING_NEW'],
    ['no code', { status: 500, body: '' }, 'Не удалось отправить акт'],
  ];
  it.each(refusals)('a refused send shows the message (%s) and changes nothing', async (_name, answer, message) => {
    installBridge({ [`GET ${ACTS}`]: { status: 200, body: { acts: [] } }, [`POST ${ACTS}`]: answer });
    render(<IntakeActPanel orderId="o 1" orderStatus="OPEN" />);
    fireEvent.click(await screen.findByRole('button', { name: 'Отправить акт клиенту' }));
    expect((await screen.findByRole('alert')).textContent).toBe(message);
    expect(screen.getByText('Акт ещё не отправлен.')).toBeTruthy();
  });

  it('a failed load gives the empty state with the send button', async () => {
    installBridge({ [`GET ${ACTS}`]: { status: 500, body: {} } });
    render(<IntakeActPanel orderId="o 1" orderStatus="OPEN" />);
    expect((await screen.findByRole('alert')).textContent).toBe('Не удалось загрузить акты');
    expect(screen.getByText('Акт ещё не отправлен.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Отправить акт клиенту' })).toBeTruthy();
  });
});

describe('StockReservationsPanel', () => {
  const items = [
    { id: 'i1', sku: 'F-1', title: 'Фильтр', unit: 'шт', available: 3, active: true },
    { id: 'i2', sku: 'F-2', title: 'Пустой', unit: 'шт', available: 0, active: true },
    { id: 'i3', sku: 'F-3', title: 'Выключен', unit: 'шт', available: 5, active: false },
  ];

  it('offers only active items with free stock, reserves with a token and asks the card to reload', async () => {
    const onReserved = vi.fn();
    const fake = installBridge({
      'GET /partner/native-crm/stock': { status: 200, body: { items } },
      [`GET ${RESERVATIONS}`]: { status: 200, body: { reservations: [{ id: 'r1', item: { title: 'Фильтр', sku: 'F-1', unit: 'шт' }, quantity: 2, status: 'CONSUMED' }] } },
      [`POST ${RESERVATIONS}`]: { status: 201, body: { ok: true } },
    });
    inRouter(<StockReservationsPanel orderId="o 1" orderStatus="OPEN" onReserved={onReserved} />);
    await screen.findByText('Списано');
    const select = screen.getByLabelText('Деталь') as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(['Выберите деталь со склада', 'F-1 — Фильтр · свободно 3 шт']);
    const button = screen.getByRole('button', { name: 'Резервировать' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    fireEvent.change(select, { target: { value: 'i1' } });
    fireEvent.change(screen.getByLabelText('Количество'), { target: { value: '2' } });
    fireEvent.click(button);
    expect((await screen.findByRole('status')).textContent).toBe('Деталь зарезервирована и добавлена в заказ-наряд.');
    expect(onReserved).toHaveBeenCalledTimes(1);
    const body = JSON.parse(fake.requests().find((r) => r.method === 'POST')?.body ?? '{}');
    expect(body).toMatchObject({ itemId: 'i1', quantity: 2 });
    expect(body.token).toMatch(/^[0-9a-f-]{36}$/);
    expect(select.value).toBe('i1');
  });

  const refusals: [string, FakeAnswer, string][] = [
    ['beyond free stock', { status: 409, body: { error: 'INSUFFICIENT_STOCK' } }, 'Свободного остатка недостаточно. Сначала оформите приход на склад.'],
    ['another code', { status: 409, body: { error: 'ORDER_LOCKED' } }, 'Не удалось зарезервировать: ORDER_LOCKED'],
    ['no code', { status: 502, body: '' }, 'Не удалось зарезервировать: 502'],
  ];
  it.each(refusals)('a refused reservation (%s) keeps the card as it is', async (_name, answer, message) => {
    const onReserved = vi.fn();
    installBridge({
      'GET /partner/native-crm/stock': { status: 200, body: { items } },
      [`GET ${RESERVATIONS}`]: { status: 200, body: { reservations: [] } },
      [`POST ${RESERVATIONS}`]: answer,
    });
    inRouter(<StockReservationsPanel orderId="o 1" orderStatus="OPEN" onReserved={onReserved} />);
    await waitFor(() => expect((screen.getByLabelText('Деталь') as HTMLSelectElement).options).toHaveLength(2));
    fireEvent.change(screen.getByLabelText('Деталь'), { target: { value: 'i1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Резервировать' }));
    expect((await screen.findByRole('alert')).textContent).toBe(message);
    expect(onReserved).not.toHaveBeenCalled();
  });

  it('a closed order lists its reservations without the form', async () => {
    installBridge({
      'GET /partner/native-crm/stock': { status: 200, body: { items } },
      [`GET ${RESERVATIONS}`]: { status: 200, body: { reservations: [{ id: 'r1', item: { title: 'Фильтр', sku: 'F-1', unit: 'шт' }, quantity: 1, status: 'RELEASED' }] } },
    });
    inRouter(<StockReservationsPanel orderId="o 1" orderStatus="CANCELLED" onReserved={() => undefined} />);
    expect(await screen.findByText('Освобождено')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Резервировать' })).toBeNull();
  });
});
