import { fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import ProcurementManagePage from './ProcurementManagePage';

const STOCK = '/partner/native-crm/stock';
const items = [
  { id: 'i1', sku: 'OC-90', title: 'Фильтр масляный', barcode: '4600001', purchaseRub: 300, onHand: 7, reserved: 2 },
  { id: 'i2', sku: 'BP-12', title: 'Колодки', barcode: null, purchaseRub: 2100, onHand: 4, reserved: 0 },
];
const line = (id: string, item: (typeof items)[number], quantity: number, receivedQty: number) => ({
  id, item: { sku: item.sku, title: item.title }, quantity, receivedQty, returnedQty: 0, unitCostRub: item.purchaseRub,
});
const order = {
  id: 'po1', number: 'ЗП-1', status: 'PARTIAL', createdAt: '2026-12-10T09:00:00.000+03:00', supplier: { name: 'Армтек' },
  lines: [line('l1', items[0], 5, 2), line('l2', items[1], 3, 0)],
};
const procurement = {
  suppliers: [{ id: 's1', name: 'Армтек' }],
  orders: [order],
  batches: [{
    id: 'b1', item: { sku: 'OC-90', title: 'Фильтр масляный' }, batchCode: null, receivedQty: 2, remainingQty: 2, returnedQty: 0,
    unitCostRub: 300, createdAt: '2026-12-11T10:00:00.000+03:00', changes: [],
  }],
  counts: [{ id: 'c1', item: { sku: 'BP-12' }, previousQty: 5, countedQty: 4, delta: -1, createdAt: '2026-12-11T12:00:00.000+03:00' }],
};

afterEach(() => vi.restoreAllMocks());

function setup(routes: Record<string, FakeRoute> = {}) {
  vi.spyOn(window, 'confirm').mockReturnValue(true);
  const fake = installBridge({
    [`GET ${STOCK}/procurement`]: { status: 200, body: procurement },
    [`GET ${STOCK}`]: { status: 200, body: { items } },
    ...routes,
  });
  renderAt('/stock/procurement/manage', <ProcurementManagePage />);
  return fake;
}

const sent = (fake: ReturnType<typeof installBridge>, method: string, path: string) =>
  fake.requests().filter((r) => r.method === method && r.path === path).map((r) => JSON.parse(String(r.body)));

describe('procurement management page', () => {
  it('shows a PARTIAL order by its code and still offers receipt and cancellation', async () => {
    setup();
    const block = (await screen.findByText(/ЗП-1 · Армтек/)).closest('article')!;
    expect(within(block as HTMLElement).getByText('PARTIAL')).toBeInTheDocument();
    expect(within(block as HTMLElement).getByRole('button', { name: 'Принять выбранное количество' })).toBeEnabled();
    expect(within(block as HTMLElement).getByRole('button', { name: 'Отменить неполученный остаток' })).toBeEnabled();
    expect(within(block as HTMLElement).getByText(/OC-90 · Фильтр масляный: заказано 5, получено 2, возвращено 0,\s+ожидается 3/)).toBeInTheDocument();
  });

  it('receives only lines above zero and keeps the token until the receipt succeeds', async () => {
    let calls = 0;
    const fake = setup({
      [`POST ${STOCK}/purchase-orders/po1/receive`]: () =>
        ++calls === 1 ? { status: 409, body: { error: 'PURCHASE_NOT_OPEN' } } : { status: 200, body: { ok: true, status: 'PARTIAL' } },
    });
    const [first, second] = await screen.findAllByLabelText('Принимаем, шт.');
    expect(first).toHaveValue(3);
    fireEvent.change(first, { target: { value: '0' } });
    fireEvent.change(screen.getAllByLabelText('Код партии (необязательно)')[1], { target: { value: '  L-7 ' } });
    expect(second).toHaveValue(3);
    fireEvent.click(screen.getByRole('button', { name: 'Принять выбранное количество' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Закупка уже принята или отменена.');
    fireEvent.click(screen.getByRole('button', { name: 'Принять выбранное количество' }));
    expect(await screen.findByText('Операция сохранена.')).toHaveAttribute('role', 'status');
    const bodies = sent(fake, 'POST', `${STOCK}/purchase-orders/po1/receive`);
    expect(bodies[0].lines).toEqual([{ lineId: 'l2', quantity: 3, batchCode: 'L-7' }]);
    expect(bodies[0]).not.toHaveProperty('note');
    expect(bodies[1].token).toBe(bodies[0].token);
  });

  it.each([
    ['more than awaited', '5', 'Количество поставки превышает остаток заказа.'],
    ['a fraction', '1.5', 'Количество поставки превышает остаток заказа.'],
    ['nothing at all', '0', 'Выберите количество хотя бы одной детали.'],
  ])('refuses a receipt of %s before sending it', async (_what, typed, message) => {
    const fake = setup();
    const fields = await screen.findAllByLabelText('Принимаем, шт.');
    fireEvent.change(fields[0], { target: { value: typed } });
    fireEvent.change(fields[1], { target: { value: typed === '0' ? '0' : '1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Принять выбранное количество' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(sent(fake, 'POST', `${STOCK}/purchase-orders/po1/receive`)).toEqual([]);
  });

  it('adds an item to a new order once, at its purchase price, and totals the lines', async () => {
    const fake = setup({ [`POST ${STOCK}/purchase-orders`]: { status: 201, body: { id: 'po2' } } });
    const pick = await screen.findByLabelText('Добавить деталь');
    fireEvent.change(pick, { target: { value: 'i2' } });
    fireEvent.change(screen.getByLabelText('Количество'), { target: { value: '2' } });
    fireEvent.click(screen.getByRole('button', { name: 'Включить деталь' }));
    expect(within(pick as HTMLElement).queryByText(/BP-12/)).not.toBeInTheDocument();
    expect(screen.getByLabelText('Закупочная цена')).toHaveValue(2100);
    expect(screen.getByText(/Сумма закупки:/)).toHaveTextContent(/4\s200\s₽/);
    fireEvent.change(screen.getByLabelText('Поставщик'), { target: { value: 's1' } });
    fireEvent.change(screen.getByLabelText('Номер накладной / заказа'), { target: { value: 'ЗП-2' } });
    fireEvent.click(screen.getByRole('button', { name: 'Создать заказ' }));
    expect(await screen.findByText('Операция сохранена.')).toHaveAttribute('role', 'status');
    expect(sent(fake, 'POST', `${STOCK}/purchase-orders`)).toEqual([
      { supplierId: 's1', number: 'ЗП-2', note: '', lines: [{ itemId: 'i2', quantity: 2, unitCostRub: 2100 }] },
    ]);
  });

  it('prefills the count with the on-hand quantity and maps a refusal below reserved', async () => {
    const fake = setup({ [`POST ${STOCK}/counts`]: { status: 409, body: { error: 'BELOW_RESERVED' } } });
    fireEvent.change(await screen.findByLabelText('Найти по артикулу / штрихкоду'), { target: { value: ' 46000 ' } });
    const select = screen.getByLabelText('Запчасть');
    expect(within(select as HTMLElement).queryByText(/BP-12/)).not.toBeInTheDocument();
    fireEvent.change(select, { target: { value: 'i1' } });
    expect(screen.getByText('По учёту: 7 шт., резерв: 2 шт.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Зафиксировать пересчёт' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Остаток нельзя уменьшить ниже действующих резервов.');
    const [body] = sent(fake, 'POST', `${STOCK}/counts`);
    expect(body).toMatchObject({ itemId: 'i1', countedQty: 7, note: '' });
  });

  it('refuses a return beyond the batch before asking', async () => {
    const fake = setup();
    fireEvent.change(await screen.findByLabelText('Вернуть, шт.'), { target: { value: '3' } });
    fireEvent.click(screen.getByRole('button', { name: 'Оформить возврат' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Количество возврата не может превышать остаток партии.');
    expect(window.confirm).not.toHaveBeenCalled();
    expect(sent(fake, 'POST', `${STOCK}/batches/b1/return`)).toEqual([]);
  });

  it('says when the load fails', async () => {
    setup({ [`GET ${STOCK}`]: { status: 500, body: {} } });
    expect(await screen.findByRole('alert')).toHaveTextContent('Не удалось загрузить склад или закупки.');
  });
});
