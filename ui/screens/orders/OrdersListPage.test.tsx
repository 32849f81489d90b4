import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { currentLocation, renderAt } from '../../test/render';
import { deferred, installBridge, type FakeAnswer } from '../../test/fakeBridge';
import OrdersListPage from './OrdersListPage';

const VEHICLE = '0b3a6f0e-1c2d-4e5f-8a9b-0c1d2e3f4a5b';

const snapshot = {
  appointments: [
    { id: 'a1', startsAt: '2026-12-13T09:00:00.000+03:00', clientName: 'Смирнов Алексей', phone: '+79161234501', carLabel: 'Kia Rio', workLabel: 'Замена масла', masterId: 'm1', resourceId: 'b1' },
    { id: 'free1', startsAt: '2026-12-14T10:30:00.000+03:00', clientName: 'Волков Николай', carLabel: 'Lada Vesta', vehicleId: 'other' },
    { id: 'free2', startsAt: '2026-12-15T11:00:00.000+03:00', clientName: 'Лебедев Сергей', carLabel: '', workLabel: 'Шиномонтаж', vehicleId: VEHICLE },
  ],
  resources: [
    { id: 'm1', name: 'Иван Петров', kind: 'MASTER' },
    { id: 'b1', name: 'Пост 1', kind: 'POST' },
  ],
};
const orders = [
  { id: 'o1', number: 1041, status: 'IN_PROGRESS', createdAt: '2026-12-13T08:50:00.000+03:00', appointmentId: 'a1',
    lines: [{ kind: 'WORK', title: 'Работа', quantity: 1 }, { kind: 'PART', title: 'Масло', quantity: 1 }, { kind: 'PART', title: 'Фильтр', quantity: 1 }],
    totals: { totalRub: 6440, dueRub: 6440 } },
  { id: 'o2', number: 1042, status: 'CANCELLED', createdAt: '2026-12-12T08:00:00.000+03:00', appointmentId: 'lost', totals: { totalRub: 100, dueRub: 0 } },
];

function bridge(overrides: Record<string, FakeAnswer | Error | ((r: never) => FakeAnswer | Promise<FakeAnswer>)> = {}) {
  return installBridge({
    'GET /partner/native-crm/orders': { status: 200, body: orders },
    'GET /partner/native-crm': { status: 200, body: snapshot },
    'GET /partner/native-crm/orders/overview': { status: 200, body: { waitingParts: ['o1'], approvals: [] } },
    ...overrides,
  });
}

describe('work orders register', () => {
  it('shows counters, the row with its appointment and the fallbacks of a row without one', async () => {
    bridge();
    renderAt('/orders', <OrdersListPage />);
    expect(await screen.findByText('№ 1041')).toHaveAttribute('href', '/orders/o1');
    const row = screen.getByText('№ 1041').closest('tr')!;
    expect(within(row).getByText('Смирнов Алексей')).toBeInTheDocument();
    expect(within(row).getByText('1 работ · 2 деталей')).toBeInTheDocument();
    expect(within(row).getByText('Иван Петров')).toBeInTheDocument();
    expect(within(row).getByText('В работе', { selector: '.sto-status' })).toBeInTheDocument();
    expect(within(row).getAllByText('6 440 ₽')).toHaveLength(2);
    expect(screen.getByText('Найдено 1 из 2. Финансовые данные относятся только к собственной CRM.')).toBeInTheDocument();

    const tile = (label: string) => screen.getByText(label, { selector: '.sto-stat-label' }).parentElement!;
    expect(within(tile('Ожидают запчасти')).getByText('1')).toBeInTheDocument();
    expect(within(tile('Средний чек')).getByText('6 440 ₽')).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: /Отменённые/ }));
    expect(screen.getByRole('button', { name: /Отменённые/ })).toHaveAttribute('aria-pressed', 'true');
    const cancelled = screen.getByText('№ 1042').closest('tr')!;
    expect(within(cancelled).getAllByText('—')).toHaveLength(4);
    expect(within(cancelled).getByText('Без телефона')).toBeInTheDocument();
    expect(within(cancelled).getByText('Не назначен')).toBeInTheDocument();
    expect(within(cancelled).getByText('0 работ · 0 деталей')).toBeInTheDocument();

    fireEvent.change(screen.getByLabelText('Поиск'), { target: { value: 'нет такого' } });
    expect(screen.getByText('По выбранному фильтру заказ-нарядов нет.')).toHaveAttribute('colspan', '11');
  });

  it('reads "Нет данных" and "—" while the overview fails, silently', async () => {
    bridge({ 'GET /partner/native-crm/orders/overview': { status: 500, body: { error: 'BROKEN' } } });
    renderAt('/orders', <OrdersListPage />);
    await screen.findByText('№ 1041');
    expect(screen.getAllByText('Нет данных')).toHaveLength(2);
    expect(screen.getByRole('button', { name: /Ждут детали/ })).toHaveTextContent('Ждут детали —');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('stays empty with one alert when the snapshot fails', async () => {
    bridge({ 'GET /partner/native-crm': { status: 500, body: {} } });
    renderAt('/orders', <OrdersListPage />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Не удалось загрузить заказ-наряды');
    expect(screen.queryByText('№ 1041')).toBeNull();
  });

  it('previews an order, drops a late answer for an earlier selection, and reports a failed preview', async () => {
    const slow = deferred<FakeAnswer>();
    const fake = bridge({
      'GET /partner/native-crm/orders/o1': () => slow.promise,
      'GET /partner/native-crm/orders/o2': {
        status: 200,
        body: { ...orders[1], statusHistory: [{ id: 'h', data: { from: 'OPEN', to: 'CANCELLED' }, createdAt: '2026-12-12T08:00:05.000+03:00' }] },
      },
    });
    renderAt('/orders', <OrdersListPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Просмотр наряда 1041' }));
    expect(screen.getByText('Загрузка карточки…')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: /Все/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Просмотр наряда 1042' }));
    expect(await screen.findByText('OPEN → CANCELLED · 12.12.2026, 08:00:05')).toBeInTheDocument();
    await act(async () => slow.resolve({ status: 200, body: { ...orders[0], lines: [] } }));
    expect(screen.getByText('Позиций нет')).toBeInTheDocument();
    expect(screen.getByText('Статус: Отменён')).toBeInTheDocument();

    fake.routes['GET /partner/native-crm/orders/o1'] = { status: 500, body: {} };
    fireEvent.click(screen.getByRole('button', { name: 'Просмотр наряда 1041' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Карточка недоступна');
    expect(screen.getByText('Загрузка карточки…')).toBeInTheDocument();
  });

  it('opens a work order from an appointment without one and goes to its card', async () => {
    const fake = bridge({ 'POST /partner/native-crm/orders': { status: 201, body: { id: 'new id' } } });
    renderAt('/orders', <OrdersListPage />);
    await screen.findByText('№ 1041');
    fireEvent.click(screen.getByRole('button', { name: 'Новый заказ-наряд' }));
    const select = screen.getByLabelText('Запись в календаре');
    const options = within(select).getAllByRole('option').map((o) => o.textContent);
    expect(options).toEqual([
      'Выберите существующую запись в календаре',
      '14.12.2026, 10:30 — Волков Николай · Lada Vesta',
      '15.12.2026, 11:00 — Лебедев Сергей · Шиномонтаж',
    ]);
    const open = screen.getByRole('button', { name: 'Открыть наряд' });
    expect(open).toBeDisabled();
    fireEvent.change(select, { target: { value: 'free1' } });
    fireEvent.click(open);
    await waitFor(() => expect(currentLocation().path).toBe('/orders/new%20id'));
    expect(JSON.parse(fake.requests().at(-1)!.body!)).toEqual({ appointmentId: 'free1' });
  });

  it('shows the server error of a refused creation', async () => {
    bridge({ 'POST /partner/native-crm/orders': { status: 409, body: { error: 'ORDER_ALREADY_EXISTS' } } });
    renderAt('/orders', <OrdersListPage />);
    await screen.findByText('№ 1041');
    fireEvent.click(screen.getByRole('button', { name: 'Новый заказ-наряд' }));
    fireEvent.change(screen.getByLabelText('Запись в календаре'), { target: { value: 'free2' } });
    fireEvent.click(screen.getByRole('button', { name: 'Открыть наряд' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('ORDER_ALREADY_EXISTS');
  });

  it.each([
    [`/orders?vehicleId=${VEHICLE}`, true, 'free2'],
    ['/orders?vehicleId=0b3a6f0e-1c2d-4e5f-8a9b-0c1d2e3f4a5c', true, ''],
    ['/orders?vehicleId=not-a-vehicle', false, ''],
  ])('deep link %s opens the panel: %s, preselected: %s', async (path, opens, chosen) => {
    bridge();
    renderAt(path, <OrdersListPage />);
    await screen.findByText('№ 1041');
    if (!opens) {
      expect(screen.queryByText('Создать наряд из записи')).toBeNull();
      return;
    }
    await waitFor(() => expect(screen.getByLabelText('Запись в календаре')).toHaveValue(chosen));
  });

  it('offers no appointment until the orders are in, then only those without an order', async () => {
    const list = deferred<FakeAnswer>();
    bridge({ 'GET /partner/native-crm/orders': () => list.promise });
    renderAt('/orders', <OrdersListPage />);
    fireEvent.click(screen.getByRole('button', { name: 'Новый заказ-наряд' }));
    const options = () => [...screen.getByLabelText('Запись в календаре').querySelectorAll('option')].map((o) => o.value);
    await waitFor(() => expect(screen.getByText(/Нет записей без наряда\./)).toBeInTheDocument());
    expect(options()).toEqual(['']);

    await act(async () => list.resolve({ status: 200, body: orders }));
    await waitFor(() => expect(options()).toEqual(['', 'free1', 'free2']));
  });

  it('offers the calendar link when no appointment is free', async () => {
    bridge({ 'GET /partner/native-crm': { status: 200, body: { appointments: [snapshot.appointments[0]] } } });
    renderAt('/orders', <OrdersListPage />);
    await screen.findByText('№ 1041');
    fireEvent.click(screen.getByRole('button', { name: 'Новый заказ-наряд' }));
    expect(screen.getByText(/Нет записей без наряда\./)).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Создать запись →' })).toHaveAttribute('href', '/partner/calendar');
  });
});

describe('a register of thousands of orders', () => {
  const many = Array.from({ length: 3000 }, (_, i) => ({
    id: `h${i}`,
    number: 10000 + i,
    status: 'CLOSED',
    createdAt: '2026-01-10T10:00:00.000+03:00',
    appointmentId: i % 3 === 0 ? 'a1' : 'lost',
    totals: { totalRub: 1000, dueRub: 0 },
  }));

  it('counts and filters every order but puts only the rows in view into the table', async () => {
    bridge({ 'GET /partner/native-crm/orders': { status: 200, body: many } });
    renderAt('/orders', <OrdersListPage />);
    fireEvent.click(await screen.findByRole('button', { name: /^Все/ }));
    expect(await screen.findByText(/^Найдено 3000 из 3000\./)).toBeInTheDocument();
    expect(screen.getByText('№ 10000')).toBeInTheDocument();
    const rendered = screen.getAllByRole('link', { name: /^№ / }).length;
    expect(rendered).toBeGreaterThan(0);
    expect(rendered).toBeLessThan(100);

    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'смирнов' } });
    expect(screen.getByText(/^Найдено 1000 из 3000\./)).toBeInTheDocument();
    expect(screen.getByText('№ 10003')).toBeInTheDocument();
    expect(screen.queryByText('№ 10001')).toBeNull();
  });
});
