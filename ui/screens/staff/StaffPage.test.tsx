import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import StaffPage from './StaffPage';
import type { StaffAppointment } from './staffModel';

const ME = 'GET /partner/native-crm/staff/me';
const LIST = 'GET /partner/native-crm/staff/appointments';
const MASTERS = 'GET /partner/native-crm/staff/masters';

function todayAt(hour: number): string {
  const moscow = new Date(Date.now() + 3 * 3600 * 1000).toISOString().slice(0, 10);
  return `${moscow}T${String(hour).padStart(2, '0')}:00:00+03:00`;
}

function appointment(overrides: Partial<StaffAppointment>): StaffAppointment {
  return {
    id: 'a1',
    startsAt: todayAt(10),
    clientName: 'Смирнов Олег',
    carLabel: 'Kia Rio',
    workLabel: 'Замена масла',
    status: 'CONFIRMED',
    masterId: null,
    requestId: null,
    ...overrides,
  };
}

function renderStaff(routes: Record<string, FakeRoute>) {
  const bridge = installBridge(routes);
  renderAt('/staff', <Routes><Route path="/staff" element={<StaffPage />} /></Routes>);
  return bridge;
}

afterEach(() => {
  vi.useRealTimers();
});

describe('staff list', () => {
  it.each([
    ['CONFIRMED', 'Клиент приехал', 'ARRIVED'],
    ['ARRIVED', 'Начать работу', 'IN_PROGRESS'],
    ['IN_PROGRESS', 'Завершить работу', 'DONE'],
  ])('a %s appointment offers only "%s", which sends %s', async (status, label, next) => {
    const bridge = renderStaff({
      [ME]: { status: 200, body: { role: 'MECHANIC', serviceName: 'Мотор-Сити', masterName: 'Иван Петров' } },
      [LIST]: { status: 200, body: [appointment({ status })] },
      'PATCH /partner/native-crm/staff/appointments/a1/status': { status: 200, body: {} },
    });
    const card = await screen.findByRole('article');
    expect(screen.getByText('Мотор-Сити · Мастер Иван Петров')).toBeTruthy();
    const buttons = within(card).getAllByRole('button').map((b) => b.textContent);
    expect(buttons).toEqual([label]);
    fireEvent.click(within(card).getByRole('button', { name: label }));
    expect((await screen.findByText('Обновлено')).getAttribute('role')).toBe('status');
    const sent = bridge.requests().find((r) => r.method === 'PATCH');
    expect(JSON.parse(String(sent?.body))).toEqual({ status: next });
  });

  it('gives done and marketplace appointments no status button', async () => {
    renderStaff({
      [ME]: { status: 200, body: { role: 'MECHANIC', serviceName: 'С', masterName: 'И' } },
      [LIST]: { status: 200, body: [appointment({ id: 'a1', status: 'DONE' }), appointment({ id: 'a2', startsAt: todayAt(12), requestId: 'r1' })] },
    });
    const cards = await screen.findAllByRole('article');
    expect(within(cards[0]).queryAllByRole('button')).toHaveLength(0);
    expect(within(cards[1]).queryAllByRole('button')).toHaveLength(0);
    expect(within(cards[1]).getByText('Запись из маркетплейса: смена статуса через владельца СТО')).toBeTruthy();
  });

  it('lets a dispatcher choose "Без мастера", which sends null, and shows the refusal text', async () => {
    const bridge = renderStaff({
      [ME]: { status: 200, body: { role: 'DISPATCHER', serviceName: 'Мотор-Сити', masterName: null } },
      [LIST]: { status: 200, body: [appointment({ masterId: 'm1' })] },
      [MASTERS]: { status: 200, body: [{ id: 'm1', name: 'Иван', active: true }, { id: 'm2', name: 'Пётр', active: false }] },
      'PATCH /partner/native-crm/staff/appointments/a1/assign': (request) =>
        JSON.parse(String(request.body)).masterId === null ? { status: 200, body: {} } : { status: 409, body: { error: 'MASTER_BUSY' } },
    });
    expect(await screen.findByText('Мотор-Сити · Диспетчер СТО')).toBeTruthy();
    const select = await screen.findByRole('combobox');
    await waitFor(() => expect(within(select).getAllByRole('option').map((o) => o.textContent)).toEqual(['Без мастера', 'Иван']));
    fireEvent.change(select, { target: { value: '' } });
    expect((await screen.findByText('Обновлено')).getAttribute('role')).toBe('status');
    const assign = bridge.requests().filter((r) => r.path.endsWith('/assign'));
    expect(JSON.parse(String(assign[0].body))).toEqual({ masterId: null });
    fireEvent.change(select, { target: { value: 'm1' } });
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Мастер занят.');
  });

  it('shows a failed first load, but a failed poll leaves the list silent', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let listStatus = 200;
    renderStaff({
      [ME]: { status: 200, body: { role: 'MECHANIC', serviceName: 'С', masterName: 'И' } },
      [LIST]: () => (listStatus === 200 ? { status: 200, body: [appointment({})] } : { status: 500, body: { error: 'BOOM' } }),
    });
    await screen.findByRole('article');
    listStatus = 500;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(45_000);
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(100);
    });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('article')).toBeTruthy();
  });

  it('fails the first load with the no-access text', async () => {
    renderStaff({ [ME]: { status: 404, body: { error: 'STAFF_NOT_FOUND' } }, [LIST]: { status: 200, body: [] } });
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'Нет доступа к рабочему кабинету сотрудника');
    expect(screen.queryByText('Назначенных записей нет.')).toBeNull();
  });
});
