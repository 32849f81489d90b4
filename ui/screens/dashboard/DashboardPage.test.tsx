import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import DashboardPage from './DashboardPage';
import type { DashboardAnswer, DashboardOrder } from './dashboardTypes';

const PATH = 'GET /partner/native-crm/dashboard?days=14';

function order(n: number, o: Partial<DashboardOrder> = {}): DashboardOrder {
  return { id: `o${n}`, number: String(1000 + n), status: 'IN_PROGRESS', totalRub: 1000, plannedAt: `2026-12-${String(n % 28 + 1).padStart(2, '0')}T10:00:00.000+03:00`, ...o };
}

function answer(o: Partial<DashboardAnswer> = {}): DashboardAnswer {
  return {
    service: { name: 'Мотор-Сити' },
    branches: [{ id: 'b1', name: 'Главный' }],
    kpis: { openLeads: 4, activeOrders: 3, paidTodayRub: 12500, paidYesterdayRub: 10000, paidDeltaPercent: 0, todayAppointments: 2, tomorrowAppointments: 5 },
    orders: { counts: { working: 25, waitingParts: 0, approval: 0, ready: 0 }, totalActive: 25, items: Array.from({ length: 25 }, (_, i) => order(i)) },
    funnel: { stages: [{ stage: 'NEW', count: 0 }, { stage: 'LOST', count: 0 }], total: 0 },
    revenue: { daily: [{ day: '2026-12-13', paidRub: 0, billedRub: 0 }] },
    load: { posts: [{ id: 'p', name: 'Пост 1', percent: 90, cars: [] }] },
    appointments: [],
    tasks: [],
    supplierPrices: { items: [] },
    ...o,
  };
}

function renderPage(routes: Record<string, FakeRoute>) {
  const bridge = installBridge(routes);
  renderAt('/', <DashboardPage />);
  return bridge;
}

afterEach(() => {
  vi.useRealTimers();
});

describe('dashboard', () => {
  it('shows the figures, the +0% badge, the red post and 20 of 25 rows with the answer counts', async () => {
    renderPage({ [PATH]: { status: 200, body: answer() } });
    const badge = await screen.findByText('+0%');
    expect(badge.className).toBe('sto-dash-delta up');
    expect(screen.getByText('Вчера: 10 000 ₽')).toBeTruthy();
    expect(screen.getByText('Свободен')).toBeTruthy();
    expect((document.querySelector('.sto-dash-post-fill') as HTMLElement).style.background).toBe('rgb(240, 74, 91)');
    const table = screen.getByRole('table');
    expect(within(table).getAllByRole('row')).toHaveLength(21);
    expect(screen.getByRole('tab', { name: /В работе 25/ })).toBeTruthy();
    expect(screen.queryByRole('combobox', { name: 'Филиал' })).toBeNull();
    expect([...document.querySelectorAll('.sto-dash-funnel-bar')].map((b) => (b as HTMLElement).style.width)).toEqual(['48%']);
  });

  it('without a delta shows no badge and the no-comparison hint', async () => {
    renderPage({ [PATH]: { status: 200, body: answer({ kpis: { paidTodayRub: 0, paidDeltaPercent: null } }) } });
    await screen.findByText('Нет базы сравнения за вчера');
    expect(document.querySelector('.sto-dash-delta')).toBeNull();
  });

  it('keeps the previous figures under an error and loads again with "Повторить"', async () => {
    let fail = false;
    const bridge = renderPage({
      [PATH]: () => (fail ? { status: 500, body: { error: 'BOOM' } } : { status: 200, body: answer() }),
    });
    await screen.findByText('Мотор-Сити', { exact: false });
    fail = true;
    fireEvent.click(screen.getByRole('button', { name: /Обновить/ }));
    expect((await screen.findByRole('alert')).textContent).toContain('Не удалось загрузить показатели CRM');
    expect(screen.getByText('12 500 ₽')).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Повторить' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(bridge.paths().filter((p) => p === PATH)).toHaveLength(3);
  });

  it('maps a role refusal to its own text', async () => {
    renderPage({ [PATH]: { status: 403, body: { error: 'NO_STATION_ACCESS' } } });
    expect((await screen.findByRole('alert')).textContent).toContain('Для просмотра нужна роль сотрудника СТО');
  });

  it('offers branches only with more than one and restarts the two-minute timer on a change', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const two = answer({ branches: [{ id: 'b1', name: 'Главный' }, { id: 'b2', name: 'Второй' }] });
    const bridge = renderPage({
      [PATH]: { status: 200, body: two },
      'GET /partner/native-crm/dashboard?days=14&branchId=b2': { status: 200, body: two },
    });
    const branch = await screen.findByRole('combobox', { name: 'Филиал' });
    await act(async () => {
      vi.advanceTimersByTime(100_000);
    });
    fireEvent.change(branch, { target: { value: 'b2' } });
    await waitFor(() => expect(bridge.paths()).toContain('GET /partner/native-crm/dashboard?days=14&branchId=b2'));
    const before = bridge.paths().length;
    await act(async () => {
      vi.advanceTimersByTime(100_000);
    });
    expect(bridge.paths().length).toBe(before); // 200 s since mount, 100 s since the change
    await act(async () => {
      vi.advanceTimersByTime(25_000);
    });
    await waitFor(() => expect(bridge.paths().length).toBe(before + 1));
  });
});
