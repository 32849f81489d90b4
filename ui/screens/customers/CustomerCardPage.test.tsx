import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import CustomerCardPage from './CustomerCardPage';
import type { CustomerAppointment, CustomerCard } from './customerTypes';

const BASE = '/partner/native-crm/customers/c1';
const DAY = 24 * 3600 * 1000;

function appointment(id: string, daysFromNow: number, extra: Partial<CustomerAppointment> = {}): CustomerAppointment {
  return {
    id,
    startsAt: new Date(Date.now() + daysFromNow * DAY).toISOString(),
    status: 'CONFIRMED',
    workLabel: `Работа ${id}`,
    carLabel: 'Kia Rio, А123ВС777',
    vehicleId: 'v1',
    workOrder: null,
    ...extra,
  };
}

function card(extra: Partial<CustomerCard> = {}): CustomerCard {
  return {
    id: 'c1',
    name: 'Семёнов Виктор',
    phone: '+79167003344',
    notes: 'Гарантийный клиент',
    avatarPath: null,
    marketplaceUserId: null,
    vehicles: [
      { id: 'v1', label: 'Kia Rio', plate: 'А123ВС777', vin: 'Z94CB41AAKR123456', notes: '', imagePath: null, marketplaceCarId: null },
      { id: 'v2', label: 'Chery Tiggo', plate: null, vin: null, notes: 'Фаркоп', imagePath: null, marketplaceCarId: 'm1' },
    ],
    appointments: [],
    ...extra,
  };
}

function renderCard(routes: Record<string, FakeRoute>) {
  const bridge = installBridge({
    'GET /partner/native-crm/unlinked-appointments': { status: 200, body: [] },
    [`GET ${BASE}/link-audit`]: { status: 200, body: { requests: [], events: [] } },
    ...routes,
  });
  renderAt(
    '/customers/c1',
    <Routes>
      <Route path="/customers/:id" element={<CustomerCardPage />} />
    </Routes>,
  );
  return bridge;
}

afterEach(() => vi.restoreAllMocks());

function figure(label: string) {
  const tile = [...document.querySelectorAll('.sto-customer-figure')].find((t) => t.querySelector('span')?.textContent === label);
  return tile?.querySelector('b')?.textContent?.replace(/\s/g, ' ');
}

describe('customer card', () => {
  it('stays at "Загружаем…" with the alert when the customer cannot be loaded', async () => {
    renderCard({ [`GET ${BASE}`]: { status: 404, body: { error: 'CUSTOMER_NOT_FOUND' } } });
    expect(await screen.findByRole('alert')).toHaveTextContent('Карточка клиента недоступна');
    expect(screen.getByText('Загружаем…')).toBeInTheDocument();
  });

  it('computes the figures: no DONE visit, order sums never below zero, status labels', async () => {
    const appointments = [
      appointment('a1', -2, {
        workOrder: { id: 'o1', number: 1050, status: 'OPEN', discountRub: 100, lines: [{ quantity: 2, priceRub: 1500 }] },
      }),
      appointment('a2', -5, {
        status: 'CANCELLED',
        carLabel: null,
        workOrder: { id: 'o2', number: 1049, status: 'CANCELLED', discountRub: 9000, lines: [{ quantity: 1, priceRub: 500 }] },
      }),
      appointment('a3', -30, { status: 'ARRIVED' }),
    ];
    renderCard({ [`GET ${BASE}`]: { status: 200, body: card({ appointments }) } });
    await screen.findByRole('heading', { name: 'Семёнов Виктор' });
    expect(figure('Последний визит')).toBe('—');
    expect(figure('Сумма нарядов')).toBe('2 900 ₽');
    expect(figure('Обращения')).toBe('3');
    const info = screen.getByText('Дата первого визита').nextElementSibling!;
    expect(info.textContent).not.toBe('Не было');
    const orders = within(document.getElementById('sto-client-orders')!).getAllByRole('row');
    expect(orders.map((r) => r.textContent!.replace(/\s/g, ' '))).toEqual([
      '№АвтоСуммаСтатус',
      '1050Kia Rio, А123ВС7772 900 ₽В работе',
      '1049—0 ₽Отменён',
    ]);
    expect(screen.getByRole('link', { name: '1050' })).toHaveAttribute('href', '/orders/o1');
    expect(screen.getByText(/^Наряд №1049 · 0\s₽ →$/)).toBeInTheDocument();
  });

  it('shows the five nearest upcoming appointments in the order of the list', async () => {
    const appointments = [9, 8, 7, 6, 5, 4, 3, 2].map((d) => appointment(`f${d}`, d));
    appointments.push(appointment('gone', 1, { status: 'CANCELLED' }));
    renderCard({ [`GET ${BASE}`]: { status: 200, body: card({ appointments }) } });
    await screen.findByText('Ближайшие записи');
    const panel = document.getElementById('sto-client-reminders')!;
    const shown = within(panel).getAllByRole('listitem').map((li) => li.querySelector('b')!.textContent);
    expect(shown).toEqual(['Работа f6', 'Работа f5', 'Работа f4', 'Работа f3', 'Работа f2']);
  });

  it('saves the contact data through the save routine and reloads', async () => {
    let loads = 0;
    const bridge = renderCard({
      [`GET ${BASE}`]: () => ({ status: 200, body: card({ name: ++loads > 1 ? 'Семёнов Виктор А.' : 'Семёнов Виктор' }) }),
      [`PATCH ${BASE}`]: { status: 200, body: {} },
    });
    const name = await screen.findByDisplayValue('Семёнов Виктор');
    fireEvent.change(name, { target: { value: 'Семёнов Виктор А.' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить данные' }));
    expect(await screen.findByText('Сохранено')).toHaveAttribute('role', 'status');
    const patch = bridge.requests().find((r) => r.method === 'PATCH')!;
    expect(JSON.parse(patch.body!)).toEqual({ name: 'Семёнов Виктор А.', phone: '+79167003344', notes: 'Гарантийный клиент' });
    expect(loads).toBe(2);
    fireEvent.change(screen.getByDisplayValue('Семёнов Виктор А.'), { target: { value: 'С' } });
    expect(screen.getByRole('button', { name: 'Сохранить данные' })).toBeDisabled();
  });

  it('shows a refused vehicle save with the reply error, else "Ошибка сохранения"', async () => {
    let answer: FakeRoute = { status: 409, body: { error: 'VEHICLE_PLATE_EXISTS' } };
    renderCard({
      [`GET ${BASE}`]: { status: 200, body: card() },
      'PATCH /partner/native-crm/vehicles/v1': (r) => (typeof answer === 'function' ? answer(r) : (answer as never)),
    });
    const buttons = await screen.findAllByRole('button', { name: 'Сохранить' });
    fireEvent.click(buttons[0]);
    expect(await screen.findByRole('alert')).toHaveTextContent('VEHICLE_PLATE_EXISTS');
    answer = { status: 500, body: 'not json' };
    fireEvent.click(buttons[0]);
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent('Ошибка сохранения'));
  });

  it('creates an invitation code, offers only "Отменить запрос" with an open request, and asks before unlinking', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    const bridge = renderCard({
      [`GET ${BASE}`]: { status: 200, body: card() },
      [`POST ${BASE}/vehicles/v1/link-invite`]: { status: 201, body: { code: 'K7M2P9QX', expiresAt: '2026-12-14T12:00:00.000+03:00' } },
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Создать код приглашения' }));
    expect(await screen.findByText('K7M2P9QX')).toBeInTheDocument();
    expect(
      screen.getByText('Код создан. Передайте его лично клиенту. Повторное создание аннулирует прежний код.'),
    ).toHaveClass('sto-alert-info');
    expect(screen.getByRole('link', { name: 'Где клиенту ввести код →' })).toHaveAttribute('target', '_blank');
    expect(bridge.paths().filter((p) => p === `GET ${BASE}`)).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Запросить отвязку' }));
    expect(confirm).toHaveBeenCalledWith('Отправить клиенту запрос на отвязку автомобиля? Связь останется до его решения.');
    expect(bridge.paths().some((p) => p.includes('unlink-request'))).toBe(false);
  });

  it('with an open unlink request for a linked vehicle shows the pending note and the cancel button', async () => {
    renderCard({
      [`GET ${BASE}`]: { status: 200, body: card() },
      [`GET ${BASE}/link-audit`]: {
        status: 200,
        body: {
          requests: [{ vehicleId: 'v2' }],
          events: [{ id: 'e1', createdAt: '2026-12-01T10:00:00.000+03:00', vehicleId: 'v2', action: 'UNLINK_REQUESTED', actorRole: 'SERVICE' }],
        },
      },
      [`DELETE ${BASE}/vehicles/v2/unlink-request`]: { status: 404, body: { error: 'UNLINK_REQUEST_NOT_FOUND' } },
    });
    expect(await screen.findByText('Ожидается решение клиента по отвязке')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Запросить отвязку' })).toBeNull();
    expect(screen.getByText(/Chery Tiggo · СТО запросило отвязку · СТО/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Отменить запрос' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Не удалось изменить запрос. Проверьте привязку и попробуйте снова.',
    );
  });
});
