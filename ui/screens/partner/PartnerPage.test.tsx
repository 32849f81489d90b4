import { configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { currentLocation, renderAt } from '../../test/render';
import PartnerPage from './PartnerPage';

configure({ asyncUtilTimeout: 4000 });

const account = {
  name: 'Мотор-Сити',
  city: 'Москва',
  address: 'Варшавское шоссе, 125',
  description: '',
  phone: '',
  lat: 55.6,
  lng: 37.6,
  serviceIds: ['s1'],
  makeSlugs: ['kia'],
  amenityKeys: [],
  workSchedule: null,
  status: 'ACTIVE',
  contractStatus: 'SIGNED',
  slug: 'motor-city',
  rating: 4.5,
  reviewCount: 2,
  verified: true,
  entityType: 'IP',
  ogrn: '304770000000000',
};
const services = [
  { id: 's1', title: 'ТО', price: 'от 2 500 ₽', subcategories: [{ id: 'oil', title: 'Замена масла' }] },
  { id: 's2', title: 'Тормоза', price: 'от 1 800 ₽', subcategories: [{ id: 'pads', title: 'Колодки' }] },
];
const booked = { id: 'req-booked-1', title: 'Диагностика', status: 'BOOKED', city: 'Москва', car: { make: 'Kia', model: 'Rio' }, offers: [{ status: 'ACCEPTED' }] };
const open = { id: 'req-open-1', title: 'Замена масла', status: 'OPEN', city: 'Москва', user: { name: 'Сергей' }, car: { make: 'Kia', model: 'Rio' }, offers: [] };

function owner(extra: Record<string, FakeRoute> = {}) {
  return installBridge({
    'GET /me': { status: 200, body: { role: 'SERVICE', name: 'Владелец' } },
    'GET /partner/account': { status: 200, body: account },
    'GET /requests': { status: 200, body: [open, booked] },
    'GET /popular-services': { status: 200, body: services },
    'GET /catalog/makes': { status: 200, body: [{ id: 1, slug: 'kia', name: 'Kia', logoPath: null }] },
    'GET /service-amenities': { status: 200, body: [] },
    'GET /partner/service-prices': { status: 200, body: [{ subcategoryId: 'oil', priceRub: 1500 }] },
    'GET /partner/analytics?days=30': { status: 200, body: { offersSent: 0, acceptedOffers: 0, conversion: 0, completedRepairs: 0, revenue: 0, averageCheck: 0, avgResponseMinutes: 90, series: [], topWorks: [] } },
    'GET /partner/reviews': { status: 200, body: [] },
    'GET /partner/promotions': { status: 200, body: [] },
    'GET /partner/billing': { status: 200, body: { rate: 10, accruedRub: 220, paidRub: 0, dueRub: 220, accruals: [] } },
    'GET /partner/crm': { status: 200, body: { connection: null, exports: [] } },
    'GET /partner/crm/1c/status': { status: 200, body: { provider: null, agentOnline: false, connectionStatus: null, crmSlotCount: 0 } },
    ...extra,
  });
}

const main = () => screen.getByRole('main');
const writes = (bridge: ReturnType<typeof installBridge>) => bridge.requests().filter((r) => r.method !== 'GET');

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('PartnerPage views', { timeout: 30_000 }, () => {
  it.each([
    ['404', { status: 404, body: { error: 'NOT_FOUND' } }],
    ['403', { status: 403, body: { error: 'ROLE_FORBIDDEN' } }],
    ['nothing', { status: 200, body: 'null', contentType: 'application/json' }],
  ])('gives a station whose account answers %s the manager view', async (_what, reply) => {
    owner({
      'GET /partner/account': reply as FakeRoute,
      'GET /partner/native-crm/dashboard?days=14': { status: 200, body: { service: { name: 'Мотор' }, kpis: { openLeads: 3, activeOrders: 1, paidTodayRub: 5400, tomorrowAppointments: 2 } } },
    });
    renderAt('/partner', <PartnerPage />);
    expect(await screen.findByRole('heading', { name: 'Мотор' })).toBeInTheDocument();
    expect(main()).toHaveClass('sto-partner-manager');
    expect(await screen.findByText('5 400 ₽')).toBeInTheDocument();
  });

  it('sends other staff to their task list', async () => {
    installBridge({
      'GET /me': { status: 200, body: { role: 'CLIENT', name: 'Иван' } },
      'GET /partner/native-crm/staff/me': { status: 200, body: { role: 'MECHANIC' } },
    });
    renderAt('/partner', <PartnerPage />);
    await waitFor(() => expect(currentLocation()).toEqual({ path: '/staff', navigation: 'REPLACE' }));
  });

  it.each([
    [403, 'Нет разрешения на просмотр CRM этого СТО'],
    [404, 'СТО не найдено'],
    [500, 'Не удалось загрузить данные СТО'],
  ])('names a refused manager dashboard (%i) and offers a retry', async (status, text) => {
    installBridge({
      'GET /me': { status: 200, body: { role: 'CLIENT', name: 'Ольга' } },
      'GET /partner/native-crm/staff/me': { status: 200, body: { role: 'TEST_MANAGER' } },
      'GET /partner/native-crm/dashboard?days=14': { status, body: {} },
    });
    renderAt('/partner', <PartnerPage />);
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.getByRole('button', { name: 'Повторить' })).toBeInTheDocument();
  });
});

describe('PartnerPage owner view', { timeout: 30_000 }, () => {
  it('labels a sole trader and reads the response time in hours', async () => {
    owner();
    renderAt('/partner', <PartnerPage />);
    expect(await screen.findByText('ОГРНИП')).toBeInTheDocument();
    expect(await screen.findByText('1.5 ч')).toBeInTheDocument();
  });

  it('sends no offer without a price', async () => {
    const bridge = owner();
    renderAt('/partner', <PartnerPage />);
    const card = await screen.findByRole('article', { name: 'Замена масла' });
    await userEvent.click(within(card).getByRole('button', { name: 'Отправить цену' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Укажите цену предложения');
    expect(writes(bridge)).toEqual([]);
  });

  it('cancels with the default reason when the prompt is dismissed', async () => {
    vi.spyOn(window, 'prompt').mockReturnValue(null);
    const bridge = owner({ 'PATCH /requests/req-booked-1/status': { status: 200, body: booked } });
    renderAt('/partner', <PartnerPage />);
    const card = await screen.findByRole('article', { name: 'Диагностика' });
    expect(within(card).queryByRole('button', { name: 'Завершить' })).toBeNull();
    await userEvent.click(within(card).getByRole('button', { name: 'Отменить' }));
    await waitFor(() => expect(within(main()).getByRole('status')).toHaveTextContent('Заявка отменена'));
    expect(JSON.parse(String(writes(bridge)[0].body))).toEqual({ status: 'CANCELLED', reason: 'Отменено СТО' });
  });

  it('asks for a suggestion again after the address is typed over', async () => {
    const bridge = owner();
    renderAt('/partner', <PartnerPage />);
    const address = await screen.findByDisplayValue('Варшавское шоссе, 125');
    await userEvent.type(address, 'А');
    await userEvent.click(screen.getByRole('button', { name: 'Сохранить профиль' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Выберите точный адрес из подсказок Яндекса');
    expect(writes(bridge)).toEqual([]);
  });

  it('never sends the price of a service that was unchosen, and keeps profile edits over a promotion save', async () => {
    const bridge = owner({
      'PUT /partner/service-prices': { status: 200, body: [] },
      'POST /partner/promotions': { status: 201, body: { id: 'p1' } },
    });
    renderAt('/partner', <PartnerPage />);
    await userEvent.click(await screen.findByRole('button', { name: /Тормоза/ }));
    await userEvent.type(await screen.findByRole('textbox', { name: 'Колодки' }), '1 50 0р');
    expect(screen.getByRole('textbox', { name: 'Колодки' })).toHaveValue('1500');
    await userEvent.click(screen.getByRole('button', { name: /Тормоза/ }));
    await userEvent.click(screen.getByRole('button', { name: 'Сохранить цены' }));
    await waitFor(() => expect(writes(bridge)).toHaveLength(1));
    expect(JSON.parse(String(writes(bridge)[0].body))).toEqual({ items: [{ subcategoryId: 'oil', priceRub: 1500 }] });

    const name = screen.getByDisplayValue('Мотор-Сити');
    await userEvent.clear(name);
    await userEvent.type(name, 'Мотор-Сити Юг');
    await userEvent.type(screen.getByRole('textbox', { name: 'Название акции' }), 'Скидка');
    await userEvent.click(screen.getByRole('button', { name: 'Добавить акцию' }));
    await waitFor(() => expect(within(main()).getByRole('status')).toHaveTextContent('Акция опубликована'));
    expect(screen.getByDisplayValue('Мотор-Сити Юг')).toBeInTheDocument();
  });

  it('keeps a refused promotion form and names the date range', async () => {
    owner({ 'POST /partner/promotions': { status: 400, body: { error: 'BAD_DATE_RANGE' } } });
    renderAt('/partner', <PartnerPage />);
    await userEvent.type(await screen.findByRole('textbox', { name: 'Название акции' }), 'Скидка');
    await userEvent.click(screen.getByRole('button', { name: 'Добавить акцию' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Дата окончания должна быть позже начала');
    expect(screen.getByRole('textbox', { name: 'Название акции' })).toHaveValue('Скидка');
  });
});

describe('external CRM section', { timeout: 30_000 }, () => {
  it('sends the domain without scheme and slash, in lower case, and forgets the key', async () => {
    const bridge = owner({ 'PUT /partner/crm': { status: 200, body: { connection: null, exports: [] } } });
    renderAt('/partner', <PartnerPage />);
    await userEvent.type(await screen.findByPlaceholderText('motor.stocrm.local'), 'https://Motor.STOCRM.local/');
    await userEvent.type(screen.getByPlaceholderText('123'), '7');
    await userEvent.type(screen.getByPlaceholderText('Ключ SID'), ' sid-1 ');
    await userEvent.click(screen.getByRole('button', { name: 'Подключить STOCRM' }));
    await waitFor(() => expect(writes(bridge)).toHaveLength(1));
    expect(JSON.parse(String(writes(bridge)[0].body))).toEqual({ provider: 'STOCRM', tenantHost: 'motor.stocrm.local', boardId: 7, sid: 'sid-1' });
    expect(screen.getByPlaceholderText('Ключ SID')).toHaveValue('');
  });

  it.each([
    ['DISABLE_NATIVE_CRM_FIRST', 'Сначала выключите встроенную CRM — одновременная запись запрещена.'],
    ['BAD_STOCRM_DOMAIN', 'Укажите поддомен вашего СТО в STOCRM, например motor.stocrm.local'],
    ['VALIDATION_ERROR', 'Не удалось сохранить подключение. Проверьте настройки.'],
  ])('a STOCRM connection refused with %s says why', async (code, text) => {
    owner({ 'PUT /partner/crm': { status: 409, body: { error: code } } });
    renderAt('/partner', <PartnerPage />);
    await userEvent.type(await screen.findByPlaceholderText('motor.stocrm.local'), 'motor.stocrm.local');
    await userEvent.type(screen.getByPlaceholderText('123'), '7');
    await userEvent.type(screen.getByPlaceholderText('Ключ SID'), 'sid-1');
    await userEvent.click(screen.getByRole('button', { name: 'Подключить STOCRM' }));
    expect(await within(main()).findByRole('alert')).toHaveTextContent(text);
  });

  it('a pairing code refused while built-in booking is on says to switch booking off first', async () => {
    owner({ 'POST /partner/crm/1c/quick-start': { status: 409, body: { error: 'DISABLE_NATIVE_CRM_FIRST' } } });
    renderAt('/partner', <PartnerPage />);
    await userEvent.click(await screen.findByRole('button', { name: '1С:Автосервис' }));
    await userEvent.click(screen.getByRole('button', { name: 'Получить код подключения' }));
    expect(await screen.findByText('Сначала выключите встроенную CRM — одновременная запись запрещена.')).toBeInTheDocument();
    expect(screen.queryByText(/Код одноразовый/)).toBeNull();
  });

  it('empties the cloud password after a failed check', async () => {
    owner({ 'POST /partner/crm/1c/cloud-probe': { status: 502, body: { error: 'ONEC_CLOUD_UNREACHABLE' } } });
    renderAt('/partner', <PartnerPage />);
    await userEvent.click(await screen.findByRole('button', { name: '1С:Альфа-Авто' }));
    await userEvent.click(screen.getByRole('button', { name: '1С:Фреш' }));
    await userEvent.type(screen.getByRole('textbox', { name: 'Ссылка на OData 1С:Фреш' }), 'https://x/odata/standard.odata');
    await userEvent.type(screen.getByRole('textbox', { name: 'Логин 1С' }), 'admin');
    await userEvent.type(screen.getByLabelText('Пароль 1С'), 'secret');
    await userEvent.click(screen.getByRole('button', { name: 'Проверить базу' }));
    expect(await screen.findByText('База 1С недоступна.')).toBeInTheDocument();
    expect(screen.getByLabelText('Пароль 1С')).toHaveValue('');
  });

  it('declining the provider replacement shows no code', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(false);
    const bridge = owner({ 'POST /partner/crm/1c/quick-start': { status: 409, body: { error: 'CONFIRM_PROVIDER_REPLACE' } } });
    renderAt('/partner', <PartnerPage />);
    await userEvent.click(await screen.findByRole('button', { name: '1С:Автосервис' }));
    await userEvent.click(screen.getByRole('button', { name: 'Получить код подключения' }));
    await waitFor(() => expect(window.confirm).toHaveBeenCalledWith('Заменить текущую CRM? Старые записи останутся в истории и потребуют сверки.'));
    expect(writes(bridge).filter((r) => r.path === '/partner/crm/1c/quick-start')).toHaveLength(1);
    expect(screen.queryByText(/Код одноразовый/)).toBeNull();
  });

  it('polls the 1C status every 20 seconds only while its panel is shown', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const bridge = owner();
    renderAt('/partner', <PartnerPage />);
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    await user.click(await screen.findByRole('button', { name: '1С:Альфа-Авто' }));
    const polls = () => bridge.paths().filter((p) => p === 'GET /partner/crm/1c/status').length;
    await waitFor(() => expect(polls()).toBe(1));
    await vi.advanceTimersByTimeAsync(20_000);
    await waitFor(() => expect(polls()).toBe(2));
    await user.click(screen.getByRole('button', { name: 'STOCRM' }));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(polls()).toBe(2);
  });
});
