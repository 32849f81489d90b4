import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import StockFinancesPage from './StockFinancesPage';

const STOCK = '/partner/native-crm/stock';
const doc = {
  id: 'd1', number: 'В-12/3', status: 'PARTIAL', supplier: { name: 'Армтек' },
  batch: { batchCode: null, item: { sku: 'OC-90', title: 'Фильтр масляный', unit: 'шт' } },
  quantity: 3, unitCostRub: 1000, totalRub: 3000, creditedRub: 500, purchaseOrder: { number: 'ЗП-1' },
  createdAt: '2026-12-10T09:00:00.000+03:00', note: 'Брак', refunds: [
    { id: 'r1', receivedAt: '2026-12-11T09:00:00.000+03:00', amountRub: 500, source: 'BANK_CSV', method: 'BANK', reference: null },
  ],
};
const financials = {
  documents: [doc],
  allocations: [{ id: 'a1', createdAt: '2026-12-11T10:00:00.000+03:00', item: { sku: 'OC-90' }, quantity: 2, batch: null, batchId: null, totalCostRub: null }],
  summary: [
    { orderId: null, kind: 'WRITE_OFF', pricedQty: 1, pricedRub: 1000, unpricedQty: 2 },
    { orderId: 'o-7', kind: 'CONSUMED', pricedQty: 2, pricedRub: 2000, unpricedQty: 0 },
  ],
};

afterEach(() => vi.restoreAllMocks());

function setup(routes: Record<string, FakeRoute> = {}) {
  vi.spyOn(window, 'confirm').mockReturnValue(true);
  const fake = installBridge({ [`GET ${STOCK}/financials`]: { status: 200, body: financials }, ...routes });
  renderAt('/stock/finances', <StockFinancesPage />);
  return fake;
}

const posted = (fake: ReturnType<typeof installBridge>, path: string) =>
  fake.requests().filter((r) => r.method === 'POST' && r.path === path).map((r) => JSON.parse(String(r.body)));

function upload(text: string, name = 'bank.csv') {
  const file = new File([text], name, { type: 'text/csv' });
  fireEvent.change(screen.getByLabelText('Файл выписки CSV'), { target: { files: [file] } });
}

describe('stock finances page', () => {
  it('records the outstanding sum by default and maps an excess refusal', async () => {
    let calls = 0;
    const fake = setup({
      [`POST ${STOCK}/return-documents/d1/refunds`]: () =>
        ++calls === 1 ? { status: 409, body: { error: 'REFUND_EXCEEDS_OUTSTANDING' } } : { status: 200, body: { ok: true } },
    });
    expect(await screen.findByText(/Осталось получить:/)).toHaveTextContent(/2\s500\s₽/);
    fireEvent.change(screen.getByLabelText('Номер подтверждения'), { target: { value: ' ПП 15 ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Отметить поступление' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Сумма превышает неполученный остаток. Обновите страницу.');
    expect(window.confirm).toHaveBeenCalledWith(expect.stringMatching(/^Подтверждаете, что 2\s500\s₽ уже фактически поступили от поставщика\?$/));
    fireEvent.click(screen.getByRole('button', { name: 'Отметить поступление' }));
    expect(await screen.findByText('Поступление учтено. Баланс документа обновлён.')).toBeInTheDocument();
    const bodies = posted(fake, `${STOCK}/return-documents/d1/refunds`);
    expect(bodies[0]).toMatchObject({ amountRub: 2500, method: 'BANK', reference: 'ПП 15' });
    expect(bodies[1].token).toBe(bodies[0].token);
  });

  it.each([['0'], ['2501'], ['10.5']])('refuses a typed amount of %s before asking', async (typed) => {
    const fake = setup();
    fireEvent.change(await screen.findByLabelText('Фактически получено, ₽'), { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: 'Отметить поступление' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Укажите сумму не больше остатка расчётов по документу.');
    expect(posted(fake, `${STOCK}/return-documents/d1/refunds`)).toEqual([]);
  });

  it('reads a statement, matches a row and says when the bank already counted it', async () => {
    const fake = setup({ [`POST ${STOCK}/return-documents/d1/bank-import`]: { status: 200, body: { ok: true, repeated: true } } });
    await screen.findByText(/Осталось получить:/);
    fireEvent.change(screen.getByLabelText('Условный код банковского счёта (постоянный для выписок)'), { target: { value: ' Основной ' } });
    upload('Номер операции;Дата;Сумма;Плательщик;Назначение\r\nOP-77;28.02.2026;"1 500,00";ООО Армтек;Возврат\r\nOP-78;31.02.2026;100;;\r\n');
    expect(await screen.findByText('Неверная дата')).toBeInTheDocument();
    expect(screen.getByText('Всего строк: 2', { exact: false })).toBeInTheDocument();
    const [firstRow] = screen.getAllByRole('row').slice(1);
    fireEvent.change(within(firstRow).getByLabelText('Документ для строки 1'), { target: { value: 'd1' } });
    fireEvent.click(within(firstRow).getByRole('button', { name: 'Сопоставить' }));
    expect(await screen.findByText('Эта операция уже была учтена.')).toBeInTheDocument();
    expect(within(firstRow).getByText('Ранее учтено')).toBeInTheDocument();
    expect(posted(fake, `${STOCK}/return-documents/d1/bank-import`)).toEqual([
      { accountKey: 'Основной', transactionId: 'OP-77', transactionDate: '2026-02-28', amountRub: 1500, counterparty: 'ООО Армтек', memo: 'Возврат' },
    ]);
  });

  it.each([
    ['a row above the outstanding sum', '3000', 'Поступление превышает непогашенную сумму документа.'],
  ])('refuses %s before sending it', async (_what, amount, message) => {
    const fake = setup();
    await screen.findByText(/Осталось получить:/);
    fireEvent.change(screen.getByLabelText('Условный код банковского счёта (постоянный для выписок)'), { target: { value: 'Основной' } });
    upload(`id;date;amount\nOP-1;2026-02-28;${amount}\n`);
    const select = await screen.findByLabelText('Документ для строки 1');
    fireEvent.change(select, { target: { value: 'd1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сопоставить' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(posted(fake, `${STOCK}/return-documents/d1/bank-import`)).toEqual([]);
  });

  it.each([
    ['a file over 1 MB', 'x'.repeat(1_048_577), 'Максимум 1 МБ. Разделите выписку.'],
    ['an open quote', 'id;amount\n"OP-1;100\n', 'Некорректные кавычки CSV.'],
  ])('refuses %s', async (_what, text, message) => {
    setup();
    await screen.findByText(/Осталось получить:/);
    upload(text);
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
  });

  it('saves the server CSV under the cleaned document number', async () => {
    setup({ [`GET ${STOCK}/return-documents/d1/export.csv`]: { status: 200, body: '\uFEFF"Документ"', contentType: 'text/csv' } });
    Object.assign(URL, { createObjectURL: () => 'blob:x', revokeObjectURL: () => undefined });
    const names: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Скачать CSV' }));
    await waitFor(() => expect(names).toEqual(['return-_-12_3.csv']));
  });

  it('shows the cost summary with its labels and the unpriced units', async () => {
    setup();
    const table = (await screen.findByText('Из партий, шт.')).closest('table')!;
    const rows = within(table).getAllByRole('row').slice(1).map((row) => row.textContent);
    expect(rows[0]).toMatch(/^Без нарядаСписание11\s000\s₽2$/);
    expect(rows[1]).toMatch(/^o-7Списание по наряду22\s000\s₽0$/);
    expect(screen.getByText(/исторический остаток · себестоимость неизвестна/)).toBeInTheDocument();
  });

  it('opens the print view of a document', async () => {
    setup();
    fireEvent.click(await screen.findByRole('button', { name: 'Печатная форма' }));
    const print = document.getElementById('return-print')!;
    expect(print).toHaveTextContent('Накладная возврата поставщику');
    expect(print).toHaveTextContent('Остаток к получению: 2 500 ₽.'.replace(/ /g, ' '));
    fireEvent.click(within(print).getByRole('button', { name: 'Закрыть' }));
    expect(document.getElementById('return-print')).toBeNull();
  });
});
