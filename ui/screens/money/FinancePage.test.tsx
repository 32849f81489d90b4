import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { formatRub } from '../../shared/money';
import { renderAt } from '../../test/render';
import FinancePage from './FinancePage';
import { defaultFilters, financePath } from './financeMath';
import type { FinanceAnswer } from './financeTypes';

const LOAD = `GET ${financePath(defaultFilters())}`;
const EXPENSE = 'POST /partner/native-crm/finance/expenses';

function answer(): FinanceAnswer {
  return {
    period: { from: '2026-03-01', to: '2026-03-15' },
    kpis: {
      billedRub: 2800,
      closedOrders: 1,
      averageOrderRub: 2800,
      estimatedProfitRub: null,
      profitIncomplete: true,
      unknownPartQty: 3,
      dueRub: 200,
      returningPercent: null,
      returningCustomers: 0,
      identifiedCustomers: 0,
    },
    notes: { capped: false, revenue: 'Правило выручки.', external: 'Без внешней CRM.' },
    daily: [{ date: '2026-03-01', revenueRub: 2800, orders: 1 }],
    byService: [
      { code: 'DIAGNOSTICS', amountRub: 1500 },
      { code: 'ENGINE', amountRub: 0 },
    ],
    expenses: [{ category: 'RENT', amountRub: 5000 }],
    leadsBySource: [],
    byBranch: [{ id: 'b1', name: 'Главный', revenueRub: 2800, grossMarginRub: null }],
    transactions: [
      { id: 't1', at: '2026-03-02T10:05:00.000+03:00', kind: 'EXPENSE', description: 'Аренда "бокса"; март', counterparty: 'Аренда', orderNumber: '', branchId: 'b1', amountRub: -5000, status: 'RECORDED' },
      { id: 't2', at: '2026-03-01T23:30:00.000+03:00', kind: 'PAYMENT', description: 'Оплата', counterparty: 'Клиент', orderNumber: '1041', branchId: null, amountRub: 1800, status: 'RECORDED' },
    ],
    branches: [{ id: 'b1', name: 'Главный' }],
    masters: [],
  };
}

function renderPage(routes: Record<string, FakeRoute>) {
  const bridge = installBridge({ [LOAD]: { status: 200, body: answer() }, ...routes });
  renderAt('/finance', <FinancePage />);
  return bridge;
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('finance', () => {
  it('shows the figures, the incomplete-profit warning and a ring without the zero category', async () => {
    renderPage({});
    await screen.findByText('Нет полных данных');
    expect(screen.getByText(/отсутствующая себестоимость \(3 ед\.\)/)).toBeTruthy();
    expect(screen.getByText('Нет данных')).toBeTruthy();
    const legends = [...document.querySelectorAll('.sto-fin-legend-list li > span:first-of-type')].map((e) => e.textContent);
    expect(legends).toEqual(['Диагностика', 'Аренда']);
    expect(screen.getByText('Источники пока не указаны в заявках.')).toBeTruthy();
    expect(screen.getByText('+1 800 ₽')).toBeTruthy();
    expect(screen.getByText('Правило выручки. Без внешней CRM.')).toBeTruthy();
  });

  it('refuses an end before the start and applies nothing', async () => {
    const bridge = renderPage({});
    await screen.findByText('Нет полных данных');
    fireEvent.change(screen.getByLabelText('Дата окончания'), { target: { value: '2000-01-01' } });
    fireEvent.click(screen.getByRole('button', { name: 'Применить' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Дата окончания должна быть не раньше начала периода');
    expect(bridge.paths().filter((p) => p.startsWith('GET'))).toHaveLength(1);
  });

  it('exports every transaction whatever journal set is chosen', async () => {
    let saved: Blob | undefined;
    Object.assign(URL, {
      createObjectURL: (blob: Blob) => {
        saved = blob;
        return 'blob:x';
      },
      revokeObjectURL: () => undefined,
    });
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      expect(this.download).toBe('kalderovin-finance-2026-03-01-2026-03-15.csv');
    });
    renderPage({});
    await screen.findByText('Нет полных данных');
    fireEvent.click(screen.getByRole('button', { name: 'Поступления 1' }));
    expect(within(screen.getAllByRole('table')[0]).getAllByRole('row')).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: /Экспорт CSV/ }));
    expect(click).toHaveBeenCalledOnce();
    expect(saved?.type).toBe('text/csv;charset=utf-8');
    const text = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.readAsText(saved!);
    });
    const lines = text.replace(/^\uFEFF/, '').split('\r\n');
    expect(lines).toHaveLength(3);
    expect(lines[1]).toContain('"Аренда ""бокса""; март"');
  });

  it('records an expense once per opened form: the token stays over a failure and is renewed after a success', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    let fail = true;
    const bridge = renderPage({
      [EXPENSE]: () => (fail ? { status: 400, body: { error: 'VALIDATION_ERROR' } } : { status: 201, body: { repeated: false } }),
    });
    await screen.findByText('Нет полных данных');
    fireEvent.click(screen.getByRole('button', { name: /Расход$/ }));
    const dialog = screen.getByRole('dialog', { name: 'Записать расход' });
    expect(within(dialog).getByText(/Филиал: не назначен\./)).toBeTruthy();
    const amount = within(dialog).getByLabelText('Сумма, ₽');
    fireEvent.change(amount, { target: { value: '9007199254740993' } });
    fireEvent.submit(amount.closest('form')!);
    expect((await screen.findByRole('alert')).textContent).toBe('Укажите сумму в целых рублях');
    expect(confirm).not.toHaveBeenCalled();

    fireEvent.change(amount, { target: { value: '5000' } });
    fireEvent.submit(amount.closest('form')!);
    expect(confirm).toHaveBeenCalledWith(`Подтвердить фактический расход ${formatRub(5000)}?`);
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('VALIDATION_ERROR'));
    fail = false;
    fireEvent.submit(amount.closest('form')!);
    expect((await screen.findByText('Расход записан')).getAttribute('role')).toBe('status');
    expect(screen.queryByRole('dialog')).toBeNull();
    const tokens = bridge.requests().filter((r) => r.path.endsWith('/expenses')).map((r) => JSON.parse(r.body as string).token);
    expect(tokens).toHaveLength(2);
    expect(tokens[0]).toBe(tokens[1]);
    await waitFor(() => expect(bridge.paths().filter((p) => p === LOAD)).toHaveLength(2));

    fireEvent.click(screen.getByRole('button', { name: /Расход$/ }));
    fireEvent.change(screen.getByLabelText('Сумма, ₽'), { target: { value: '10' } });
    fireEvent.submit(screen.getByLabelText('Сумма, ₽').closest('form')!);
    await waitFor(() => expect(bridge.requests().filter((r) => r.path.endsWith('/expenses'))).toHaveLength(3));
    const third = JSON.parse(bridge.requests().filter((r) => r.path.endsWith('/expenses'))[2].body as string);
    expect(third.token).not.toBe(tokens[0]);
    expect(third).not.toHaveProperty('note');
    expect(third).not.toHaveProperty('branchId');
  });
});
