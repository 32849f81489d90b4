import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, installBridge, type FakeAnswer, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import ReportsPage from './ReportsPage';
import type { OperationsReport, SummaryReport } from './reportsTypes';

const OPS = 'GET /partner/native-crm/reports/operations?';
const SUMMARY = 'GET /partner/native-crm/reports?';

function summary(from: string): SummaryReport {
  return {
    period: { from, to: '2026-03-30' },
    topWorks: [
      { title: 'Замена масла', quantity: 3, amountRub: 3600 },
      { title: 'Осмотр', quantity: 1, amountRub: 0 },
    ],
    notes: { scope: 'Охват.', billed: 'Начисления.', paid: 'Оплаты.', profit: 'Прибыль.' },
  };
}

function ops(closed: number): OperationsReport {
  return {
    kpi: { closed, normHours: null, averageRepairHours: null, repeatCustomers: 2, rating: null, complaints: null },
    daily: [{ day: '2026-03-30', created: 1, closed }],
    masters: [],
    sources: [{ source: 'PHONE', leads: 4, booked: 1, conversionPercent: 25 }],
    posts: [],
    notes: { repeat: 'Повтор.', closed: 'Закрыто.', missing: 'Нет норм.' },
  };
}

const BASE: Record<string, FakeRoute> = {
  'GET /partner/native-crm/branches': { status: 200, body: { branches: [{ id: 'b1', name: 'Главный' }, { id: 'b2', name: 'Второй' }] } },
  'GET /partner/native-crm': {
    status: 200,
    body: {
      resources: [
        { id: 'm1', name: 'Иван', kind: 'MASTER', branchId: 'b1' },
        { id: 'm2', name: 'Олег', kind: 'MASTER', branchId: 'b2' },
        { id: 'p1', name: 'Пост', kind: 'POST', branchId: 'b1' },
      ],
    },
  },
};

function renderPage(routes: Record<string, FakeRoute>) {
  const bridge = installBridge({ ...BASE, ...routes });
  renderAt('/reports', <ReportsPage />);
  return bridge;
}

afterEach(() => {
  vi.useRealTimers();
});

describe('reports', () => {
  it('shows the report with source labels and the popular works ring of the non-zero works', async () => {
    renderPage({ [`${OPS}days=30`]: { status: 200, body: ops(3) }, [`${SUMMARY}days=30`]: { status: 200, body: summary('2026-03-01') } });
    await screen.findByText(/Период: 2026-03-01 — 2026-03-30/);
    expect(screen.getByText('Звонки')).toBeTruthy();
    expect(screen.getByRole('img', { name: /всего 3\s600 ₽/ })).toBeTruthy();
    expect(document.querySelectorAll('.sto-fin-legend-list li')).toHaveLength(1);
    expect(screen.getByText('Осмотр')).toBeTruthy();
    expect((screen.getByRole('button', { name: /Скачать CSV/ }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('with a failing operations report shows the summary parts and keeps the CSV off', async () => {
    renderPage({ [`${OPS}days=30`]: { status: 500, body: { error: 'X' } }, [`${SUMMARY}days=30`]: { status: 200, body: summary('2026-03-01') } });
    await screen.findByText(/Период:/);
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('Операционный отчёт недоступен'));
    expect(screen.getByText('Количество заказ-нарядов по дням')).toBeTruthy();
    expect(document.querySelectorAll('.sto-rep-day')).toHaveLength(0);
    expect(screen.queryByText('Закрытые заказ-наряды')).toBeNull();
    expect(screen.queryByText('Эффективность мастеров')).toBeNull();
    expect(screen.getByText('Не является бухгалтерской, налоговой или банковской выпиской.')).toBeTruthy();
    expect((screen.getByRole('button', { name: /Скачать CSV/ }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('applies the work fragment 350 ms after the last key, from two letters', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const any = (): FakeAnswer => ({ status: 200, body: summary('2026-03-01') });
    const bridge = renderPage({
      [`${OPS}days=30`]: { status: 200, body: ops(1) },
      [`${SUMMARY}days=30`]: any,
      [`${OPS}days=30&work=%D0%BC%D0%BE`]: { status: 200, body: ops(1) },
      [`${SUMMARY}days=30&work=%D0%BC%D0%BE`]: any,
    });
    await screen.findByText(/Период:/);
    const field = screen.getByRole('textbox', { name: 'Работа или услуга' });
    const works = () => bridge.paths().filter((p) => p.includes('work='));
    fireEvent.change(field, { target: { value: 'м' } });
    await act(async () => {
      vi.advanceTimersByTime(400);
    });
    expect(works()).toHaveLength(0);
    fireEvent.change(field, { target: { value: 'мо' } });
    await act(async () => {
      vi.advanceTimersByTime(300);
    });
    expect(works()).toHaveLength(0);
    await act(async () => {
      vi.advanceTimersByTime(60);
    });
    await waitFor(() => expect(works()).toHaveLength(2));
    fireEvent.change(field, { target: { value: 'м' } });
    await act(async () => {
      vi.advanceTimersByTime(400);
    });
    await waitFor(() => expect(bridge.paths().filter((p) => p === `${SUMMARY}days=30`)).toHaveLength(2));
  });

  it('drops the answers of a pair cancelled by a new period', async () => {
    const slowOps = deferred<FakeAnswer>();
    const slowSummary = deferred<FakeAnswer>();
    renderPage({
      [`${OPS}days=30`]: () => slowOps.promise,
      [`${SUMMARY}days=30`]: () => slowSummary.promise,
      [`${OPS}days=7`]: { status: 200, body: ops(7) },
      [`${SUMMARY}days=7`]: { status: 200, body: summary('2026-03-24') },
    });
    await screen.findByText('Загрузка отчёта…');
    fireEvent.click(screen.getByRole('button', { name: '7 дней' }));
    await screen.findByText(/Период: 2026-03-24/);
    slowOps.resolve({ status: 200, body: ops(30) });
    slowSummary.resolve({ status: 200, body: summary('2026-03-01') });
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.getByText(/Период: 2026-03-24/)).toBeTruthy();
    expect(screen.queryByText(/Период: 2026-03-01/)).toBeNull();
  });

  it('choosing a branch clears the master and offers that branch’s masters', async () => {
    const bridge = renderPage({
      [`${OPS}days=30`]: { status: 200, body: ops(1) },
      [`${SUMMARY}days=30`]: { status: 200, body: summary('2026-03-01') },
    });
    await screen.findByRole('option', { name: 'Олег' });
    fireEvent.change(screen.getByRole('combobox', { name: 'Мастер' }), { target: { value: 'm2' } });
    await waitFor(() => expect(bridge.paths()).toContain(`${SUMMARY}days=30&masterId=m2`));
    fireEvent.change(screen.getByRole('combobox', { name: 'Филиал' }), { target: { value: 'b1' } });
    await waitFor(() => expect(bridge.paths()).toContain(`${SUMMARY}days=30&branchId=b1`));
    expect((screen.getByRole('combobox', { name: 'Мастер' }) as HTMLSelectElement).value).toBe('');
    expect(screen.queryByRole('option', { name: 'Олег' })).toBeNull();
  });
});
