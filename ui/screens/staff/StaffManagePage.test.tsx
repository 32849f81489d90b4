import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes } from 'react-router-dom';
import { describe, expect, it, vi } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import StaffManagePage from './StaffManagePage';

const SCHEDULES = 'GET /partner/native-crm/master-schedules';
const STAFF = 'GET /partner/native-crm/staff';

const schedules = {
  masters: [
    { id: 'm1', name: 'Иван Петров', active: true },
    { id: 'm2', name: 'Сергей Кузнецов', active: true },
  ],
  shifts: [{ masterId: 'm2', weekDays: '1,3,5', opensMinute: 600, closesMinute: 1140, breakStartMinute: 780, breakEndMinute: 840 }],
  daysOff: [{ id: 'd1', masterId: 'm2', day: '2026-12-31', note: 'Отпуск' }],
};

function renderManage(routes: Record<string, FakeRoute>) {
  const bridge = installBridge({ [SCHEDULES]: { status: 200, body: schedules }, [STAFF]: { status: 200, body: [] }, ...routes });
  renderAt('/staff/manage', <Routes><Route path="/staff/manage" element={<StaffManagePage />} /></Routes>);
  return bridge;
}

const bodyOf = (bridge: ReturnType<typeof installBridge>, path: string) =>
  JSON.parse(String(bridge.requests().find((r) => r.path === path)?.body));

describe('staff management', () => {
  it('invites a dispatcher with masterId null and shows the code once, copyable', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    const bridge = renderManage({ 'POST /partner/native-crm/staff/invite': { status: 201, body: { code: 'K7Q2M9XA' } } });
    expect(await screen.findByText('Сотрудников пока нет.')).toBeTruthy();
    const create = screen.getByRole('button', { name: 'Создать приглашение' }) as HTMLButtonElement;
    fireEvent.change(screen.getByPlaceholderText('+7 978 …'), { target: { value: '+7 978 111-22-33' } });
    expect(create.disabled).toBe(true);
    fireEvent.change(screen.getByRole('combobox', { name: 'Роль' }), { target: { value: 'DISPATCHER' } });
    expect(screen.queryByRole('combobox', { name: 'Мастер в календаре' })).toBeNull();
    expect(create.disabled).toBe(false);
    fireEvent.click(create);
    expect(await screen.findByText('K7Q2M9XA')).toBeTruthy();
    expect(bodyOf(bridge, '/partner/native-crm/staff/invite')).toEqual({ phone: '+7 978 111-22-33', role: 'DISPATCHER', masterId: null });
    expect((screen.getByPlaceholderText('+7 978 …') as HTMLInputElement).value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'Скопировать код' }));
    await waitFor(() => expect(writeText).toHaveBeenCalledWith('K7Q2M9XA'));
  });

  it('loads a master’s shift, applies the lunch rule and saves it; a refusal shows its text', async () => {
    const bridge = renderManage({
      'PUT /partner/native-crm/master-schedules/m1': (request) =>
        JSON.parse(String(request.body)).breakStartMinute === 780
          ? { status: 200, body: {} }
          : { status: 409, body: { error: 'FUTURE_BOOKINGS' } },
    });
    const chooser = await screen.findByRole('combobox', { name: 'Мастер' });
    fireEvent.change(chooser, { target: { value: 'm2' } });
    expect((screen.getByRole('checkbox', { name: 'Ср' }) as HTMLInputElement).checked).toBe(true);
    expect((screen.getByRole('checkbox', { name: 'Вт' }) as HTMLInputElement).checked).toBe(false);
    expect(screen.getByText('31.12.2026 · Отпуск')).toBeTruthy();

    fireEvent.change(chooser, { target: { value: 'm1' } });
    expect((screen.getByLabelText('Начало') as HTMLInputElement).value).toBe('09:00');
    fireEvent.change(screen.getByLabelText('Обед с'), { target: { value: '13:00' } });
    expect((screen.getByLabelText('Обед до') as HTMLInputElement).value).toBe('14:00');
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить смены' }));
    expect((await screen.findByText('Сохранено')).getAttribute('role')).toBe('status');
    expect(bodyOf(bridge, '/partner/native-crm/master-schedules/m1')).toEqual({
      weekDays: [1, 2, 3, 4, 5, 6],
      opensMinute: 540,
      closesMinute: 1080,
      breakStartMinute: 780,
      breakEndMinute: 840,
    });

    fireEvent.change(screen.getByLabelText('Обед до'), { target: { value: '' } });
    expect((screen.getByLabelText('Обед с') as HTMLInputElement).value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить смены' }));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', 'У мастера уже есть записи в это время. Сначала перенесите их.');

    for (const day of ['Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб']) fireEvent.click(screen.getByRole('checkbox', { name: day }));
    expect((screen.getByRole('button', { name: 'Сохранить смены' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('lists employees and disables only active ones', async () => {
    renderManage({
      [STAFF]: {
        status: 200,
        body: [
          { id: 's1', phone: '+79990001111', role: 'MECHANIC', active: true, user: { name: 'Иван' }, master: { name: 'Иван Петров' } },
          { id: 's2', phone: '+79990002222', role: 'DISPATCHER', active: false, user: null, master: null },
        ],
      },
    });
    const first = (await screen.findByText('Иван · Мастер')).closest('li')!;
    expect(within(first).getByText('Иван Петров · Активен')).toBeTruthy();
    expect((within(first).getByRole('button', { name: 'Отключить' }) as HTMLButtonElement).disabled).toBe(false);
    const second = screen.getByText('+79990002222 · Диспетчер').closest('li')!;
    expect(within(second).getByText('+79990002222 · Не активирован')).toBeTruthy();
    expect((within(second).getByRole('button', { name: 'Отключить' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
