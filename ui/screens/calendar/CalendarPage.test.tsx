import { configure, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { moscowToday } from '../../shared/moscowTime';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import CalendarPage from './CalendarPage';
import { addDays, loadedRange } from './calendarMath';

const today = moscowToday();
const tomorrow = addDays(today, 1);
const { from, to } = loadedRange(today);
const RANGE = `GET /partner/native-crm/appointments-calendar?from=${from}&to=${to}`;
const LEAD_ID = '0f8b6c1e-1111-4a2b-9c3d-0123456789ab';

function appointment(id: string, client: string, patch: Record<string, unknown> = {}) {
  return {
    id,
    startsAt: `${today}T10:00:00+03:00`,
    endsAt: `${today}T11:30:00+03:00`,
    status: 'CONFIRMED',
    clientName: client,
    phone: '+79990001122',
    carLabel: 'Kia Rio',
    workLabel: 'Замена масла',
    notes: '',
    resourceId: 'bay1',
    masterId: null,
    customerId: null,
    vehicleId: null,
    requestId: null,
    origin: 'CRM',
    priceRub: null,
    imagePath: '',
    ...patch,
  };
}

const resources = [
  { id: 'bay1', name: 'Пост 1', kind: 'POST', active: true, branchId: 'br1' },
  { id: 'bay2', name: 'Пост 2', kind: 'POST', active: true, branchId: 'br1' },
  { id: 'm1', name: 'Иван Петров', kind: 'MASTER', active: true, branchId: 'br1' },
];

function snapshot(enabled = true, weekDays = '1,2,3,4,5,6,7') {
  return {
    center: { id: 'station-1', name: 'Мотор-Сити' },
    config: { enabled, weekDays, opensMinute: 540, closesMinute: 1200, stepMinutes: 60, durationMin: 60, horizonDays: 21 },
    appointments: [],
    resources,
    durations: [],
    externalBlocked: false,
    externalProvider: null,
  };
}

function setup(routes: Record<string, FakeRoute> = {}, path = '/partner/calendar', enabled = true) {
  const bridge = installBridge({
    'GET /partner/native-crm': { status: 200, body: snapshot(enabled) },
    [RANGE]: {
      status: 200,
      body: {
        appointments: [appointment('a1', 'Смирнов'), appointment('a2', 'Отменённый', { status: 'CANCELLED', resourceId: 'bay2' })],
        branches: [{ id: 'br1', name: 'Мотор-Сити' }],
        truncated: false,
      },
    },
    'GET /partner/native-crm/appointments-waiting': { status: 200, body: { items: [], count: 0 } },
    'GET /partner/native-crm/customers': { status: 200, body: { items: [] } },
    'GET /partner/service-prices': { status: 200, body: [] },
    ...routes,
  });
  renderAt(path, <CalendarPage />);
  return bridge;
}

const writes = (bridge: ReturnType<typeof installBridge>) => bridge.requests().filter((r) => r.method !== 'GET');

// Whole pages on a shared machine: generous waits.
configure({ asyncUtilTimeout: 4000 });

describe('CalendarPage', { timeout: 20_000 }, () => {
  it('draws the day over the bays without cancelled appointments', async () => {
    setup();
    const appt = await screen.findByTitle('Смирнов · Замена масла');
    expect(appt).toHaveTextContent('10:00 – 11:30');
    expect(screen.queryByTitle('Отменённый · Замена масла')).not.toBeInTheDocument();
    expect(screen.getByText('1 записей в выбранном периоде · 2 активных постов')).toBeInTheDocument();
    expect(screen.getAllByRole('button', { name: /^Создать запись Пост 1 / })).toHaveLength(11);
  });

  it('moves an appointment to a slot of a day chosen across the horizon and reports a taken one', async () => {
    const nextWeek = addDays(today, 8);
    const base = 'GET /native-crm/slots?serviceId=station-1&durationMin=90&appointmentId=a1';
    const days = [
      { day: tomorrow, count: 1 },
      { day: nextWeek, count: 2 },
    ];
    const first = { id: 'bay2~1', startsAt: `${tomorrow}T12:00:00+03:00`, resourceName: 'Пост 2' };
    const later = [
      { id: 'bay1~2', startsAt: `${nextWeek}T09:00:00+03:00`, resourceName: 'Пост 1' },
      { id: 'bay2~3', startsAt: `${nextWeek}T15:00:00+03:00`, resourceName: 'Пост 2' },
    ];
    let answer = { status: 409, body: { error: 'SLOT_TAKEN_OR_CHANGED' } };
    const bridge = setup({
      [base]: { status: 200, body: { day: tomorrow, days, items: [first] } },
      [`${base}&day=${nextWeek}`]: { status: 200, body: { day: nextWeek, days, items: later } },
      'POST /partner/native-crm/appointments/a1/move': () => answer,
    });
    await userEvent.click(await screen.findByTitle('Смирнов · Замена масла'));
    expect(screen.getByText('Длительность 90 мин')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Перенести запись' }));
    const daySelect = screen.getByRole('combobox', { name: 'День переноса' });
    const slotSelect = screen.getByRole('combobox', { name: 'Свободное время' });
    await waitFor(() => expect(within(slotSelect).getAllByRole('option')).toHaveLength(2));
    expect(within(daySelect).getAllByRole('option').map((o) => o.textContent)).toEqual([
      expect.stringMatching(/ · свободно: 1$/),
      expect.stringMatching(/ · свободно: 2$/),
    ]);

    await userEvent.selectOptions(daySelect, nextWeek);
    await waitFor(() => expect(within(slotSelect).getAllByRole('option')).toHaveLength(3));
    const weekday = new Intl.DateTimeFormat('ru-RU', { timeZone: 'Europe/Moscow', weekday: 'long' }).format(
      new Date(`${nextWeek}T12:00:00+03:00`),
    );
    const option = within(slotSelect).getByRole('option', { name: /15:00 · Пост 2$/ });
    expect(option.textContent?.startsWith(`${weekday}, `)).toBe(true);
    await userEvent.selectOptions(slotSelect, 'bay2~3');
    await userEvent.click(screen.getByRole('button', { name: 'Подтвердить перенос' }));
    expect(await screen.findByText('Это время уже занято')).toBeInTheDocument();
    expect(JSON.parse(writes(bridge)[0].body ?? '')).toEqual({ slotId: 'bay2~3', expectedStartsAt: later[1].startsAt });
    answer = { status: 200, body: { error: '' } };
    await userEvent.click(screen.getByRole('button', { name: 'Подтвердить перенос' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Подтвердить перенос' })).not.toBeInTheDocument());
  }, 40_000);

  it('refills the side card when a reload brings other status, notes or master', async () => {
    let stored = appointment('a1', 'Смирнов');
    setup({
      [RANGE]: () => ({ status: 200, body: { appointments: [stored], branches: [], truncated: false } }),
    });
    await userEvent.click(await screen.findByTitle('Смирнов · Замена масла'));
    expect(screen.getByRole('combobox', { name: 'Статус записи' })).toHaveValue('CONFIRMED');
    stored = appointment('a1', 'Смирнов', { status: 'ARRIVED', notes: 'Ждёт в зале', masterId: 'm1' });
    await userEvent.click(within(document.querySelector('.sto-cal-foot') as HTMLElement).getByRole('button', { name: /Обновить/ }));
    await waitFor(() => expect(screen.getByRole('combobox', { name: 'Статус записи' })).toHaveValue('ARRIVED'));
    const card = within(document.querySelector('.sto-cal-card') as HTMLElement);
    expect(card.getByLabelText('Примечания')).toHaveValue('Ждёт в зале');
    expect(card.getByLabelText('Мастер')).toHaveValue('m1');
  });

  it.each([
    ['a taken bay or master', { status: 409, body: { error: 'SLOT_TAKEN' } }, 'Пост или мастер занят в это время'],
    ['an unknown code as it is', { status: 409, body: { error: 'MASTER_ON_LEAVE' } }, 'MASTER_ON_LEAVE'],
    ['a refusal without a code', { status: 500, body: null }, 'Не удалось сохранить запись'],
    ['the relay failing without a message', new Error(''), 'Ошибка обновления'],
    ['the relay failing with its message', new Error('Нет связи с CRM API'), 'Нет связи с CRM API'],
  ])('says when a side-card update fails: %s', async (_name, answer, text) => {
    const bridge = setup({ 'PATCH /partner/native-crm/appointments/a1': answer as FakeRoute });
    await userEvent.click(await screen.findByTitle('Смирнов · Замена масла'));
    const card = within(document.querySelector('.sto-cal-card') as HTMLElement);
    await userEvent.selectOptions(card.getByRole('combobox', { name: 'Статус записи' }), 'ARRIVED');
    await userEvent.click(card.getByRole('button', { name: /Сохранить изменения/ }));
    expect(await card.findByRole('alert')).toHaveTextContent(text);
    expect(JSON.parse(writes(bridge)[0].body ?? '')).toMatchObject({ status: 'ARRIVED' });
    expect(card.getByRole('combobox', { name: 'Статус записи' })).toHaveValue('ARRIVED');
  });

  it('offers no free hours on a day off', async () => {
    setup({ 'GET /partner/native-crm': { status: 200, body: snapshot(true, '1,2,3,4,5,6') } });
    await screen.findByTitle('Смирнов · Замена масла');
    const sunday = addDays(today, 6 - ((new Date(`${today}T12:00:00+03:00`).getUTCDay() + 6) % 7));
    fireEvent.change(screen.getByLabelText('Выбранная дата'), { target: { value: sunday } });
    await waitFor(() => expect(screen.queryAllByRole('button', { name: /^Создать запись Пост 1 / })).toHaveLength(0));
    fireEvent.change(screen.getByLabelText('Выбранная дата'), { target: { value: addDays(sunday, 1) } });
    expect(await screen.findAllByRole('button', { name: /^Создать запись Пост 1 / })).toHaveLength(11);
  });

  it('books from a free hour and sends Moscow time, no price when empty', async () => {
    const bridge = setup({ 'POST /partner/native-crm/appointments': { status: 201, body: { id: 'new' } } });
    await screen.findByTitle('Смирнов · Замена масла');
    await userEvent.click(screen.getByRole('button', { name: 'Следующий период' }));
    await userEvent.click(screen.getByRole('button', { name: 'Создать запись Пост 2 14:00' }));
    const form = screen.getByRole('region', { name: 'Новая запись клиента' });
    const book = within(form).getByRole('button', { name: 'Записать в календарь' });
    expect(book).toBeDisabled();
    await userEvent.type(within(form).getByPlaceholderText('Имя клиента'), 'Олег');
    await userEvent.type(within(form).getByPlaceholderText('Замена масла'), 'Диагностика');
    await userEvent.click(book);
    await waitFor(() => expect(writes(bridge)).toHaveLength(1));
    expect(JSON.parse(writes(bridge)[0].body ?? '')).toEqual({
      resourceId: 'bay2',
      masterId: null,
      startsAt: new Date(`${tomorrow}T14:00:00+03:00`).toISOString(),
      durationMin: 60,
      clientName: 'Олег',
      phone: '',
      carLabel: '',
      workLabel: 'Диагностика',
      notes: '',
    });
    expect(await screen.findByText('Сохранено')).toHaveAttribute('role', 'status');
  });

  it('keeps booking off while the calendar is switched off', async () => {
    setup({}, '/partner/calendar', false);
    const form = await screen.findByRole('region', { name: 'Новая запись клиента' });
    await userEvent.type(within(form).getByPlaceholderText('Имя клиента'), 'Олег');
    await userEvent.type(within(form).getByPlaceholderText('Замена масла'), 'Диагностика');
    await userEvent.type(within(form).getByLabelText(/Дата и время/), `${tomorrow}T14:00`);
    await userEvent.selectOptions(within(form).getByLabelText(/Пост/), 'bay1');
    expect(within(form).getByRole('button', { name: 'Записать в календарь' })).toBeDisabled();
    await userEvent.click(screen.getByLabelText('Включить собственную CRM и онлайн-запись'));
    expect(within(form).getByRole('button', { name: 'Записать в календарь' })).toBeEnabled();
  });

  it('prefills from a lead deep link and maps the server refusals', async () => {
    const bridge = setup(
      {
        [`GET /partner/native-crm/leads/${LEAD_ID}`]: {
          status: 200,
          body: { id: LEAD_ID, name: 'Пётр', phone: '+79990002233', carLabel: 'Lada', subject: 'Развал', notes: null,
            customerId: null, vehicleId: null, appointmentId: null, stage: 'NEW' },
        },
        'POST /partner/native-crm/appointments': { status: 409, body: { error: 'LEAD_PHONE_MISMATCH' } },
      },
      `/partner/calendar?leadId=${LEAD_ID}`,
    );
    const form = await screen.findByRole('region', { name: 'Новая запись клиента' });
    await waitFor(() => expect(within(form).getByPlaceholderText('Имя клиента')).toHaveValue('Пётр'));
    expect(within(form).getByText(/Запись из обращения CRM/)).toBeInTheDocument();
    await userEvent.type(within(form).getByLabelText(/Дата и время/), `${tomorrow}T10:00`);
    await userEvent.selectOptions(within(form).getByLabelText(/Пост/), 'bay1');
    await userEvent.click(within(form).getByRole('button', { name: 'Записать в календарь' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Телефон записи не совпадает с обращением.');
    expect(JSON.parse(writes(bridge)[0].body ?? '').leadId).toBe(LEAD_ID);
  });

  it.each([
    ['OUTSIDE_WORKING_HOURS', 'Время вне рабочего графика СТО. Выберите рабочий день и часы.'],
    ['CALENDAR_DISABLED', 'Календарь выключен: включите собственную CRM и онлайн-запись в настройке графика.'],
    ['VALIDATION_ERROR', 'Проверьте заполненные поля.'],
  ])('shows the booking refusal %s in Russian', async (code, text) => {
    setup({ 'POST /partner/native-crm/appointments': { status: 409, body: { error: code } } });
    const form = await screen.findByRole('region', { name: 'Новая запись клиента' });
    await userEvent.type(within(form).getByPlaceholderText('Имя клиента'), 'Олег');
    await userEvent.type(within(form).getByPlaceholderText('Замена масла'), 'Диагностика');
    await userEvent.type(within(form).getByLabelText(/Дата и время/), `${tomorrow}T07:00`);
    await userEvent.selectOptions(within(form).getByLabelText(/Пост/), 'bay1');
    await userEvent.click(within(form).getByRole('button', { name: 'Записать в календарь' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
  });

  it('says when the register holds only the nearest upcoming appointments', async () => {
    setup({ 'GET /partner/native-crm': { status: 200, body: { ...snapshot(), appointmentsTruncated: true, appointmentsLimit: 3000 } } });
    expect(
      await screen.findByText('Загружены ближайшие 3000 будущих записей; более поздние смотрите в календаре выше.'),
    ).toBeInTheDocument();
  });

  it('refuses a deep-linked lead that is already booked', async () => {
    setup(
      {
        [`GET /partner/native-crm/leads/${LEAD_ID}`]: {
          status: 200,
          body: { id: LEAD_ID, name: 'Пётр', phone: '', carLabel: null, subject: 'Развал', notes: null,
            customerId: null, vehicleId: null, appointmentId: 'a1', stage: 'BOOKED' },
        },
      },
      `/partner/calendar?leadId=${LEAD_ID}`,
    );
    expect(await screen.findByRole('alert')).toHaveTextContent('Обращение уже связано с записью');
  });

  it('keeps a bay with future bookings switched on', async () => {
    setup({ 'PATCH /partner/native-crm/resources/bay1': { status: 409, body: { error: 'RESOURCE_HAS_BOOKINGS' } } });
    await screen.findByTitle('Смирнов · Замена масла');
    await userEvent.click(screen.getAllByRole('button', { name: 'Отключить' })[0]);
    expect(await screen.findByRole('alert')).toHaveTextContent('На этом посту/у мастера есть будущие записи.');
  });
});
