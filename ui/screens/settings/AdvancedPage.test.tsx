import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ApiRequest } from '../../core';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import AdvancedPage from './AdvancedPage';

const ORDER = '0f8b6c1e-1111-4a2b-9c3d-0123456789ab';

function base(routes: Record<string, FakeRoute> = {}) {
  return installBridge({
    'GET /partner/native-crm': { status: 200, body: { config: null, externalBlocked: false, externalProvider: null, resources: [] } },
    'GET /partner/native-crm/branches': { status: 200, body: { branches: [] } },
    'GET /partner/native-crm/advanced': { status: 200, body: { items: [] } },
    'GET /partner/native-crm/orders': {
      status: 200,
      body: [
        { id: ORDER, number: 12, status: 'OPEN' },
        { id: 'closed-1', number: 7, status: 'CLOSED' },
      ],
    },
    'GET /partner/native-crm/customers': { status: 200, body: [{ id: 'c1', name: 'Иванов', phone: '' }] },
    'GET /partner/native-crm/stock': { status: 500, body: { error: 'BROKEN' } },
    'GET /partner/native-crm/leads': { status: 404, body: { error: 'NOT_FOUND' } },
    ...routes,
  });
}

const bodyOf = (request: ApiRequest | undefined) => JSON.parse(String(request?.body ?? 'null'));

afterEach(() => vi.restoreAllMocks());

describe('settings screen', () => {
  it('shows the schedule template while none is saved and saves the ticked days as numbers', async () => {
    const bridge = base({ 'PUT /partner/native-crm/settings': { status: 200, body: {} } });
    renderAt('/advanced', <AdvancedPage />);
    expect(await screen.findByText(/Расписание СТО ещё не сохранено/)).toBeTruthy();
    expect((screen.getByLabelText('Начало работы') as HTMLInputElement).value).toBe('09:00');
    expect((screen.getByLabelText('Окончание работы') as HTMLInputElement).value).toBe('18:00');
    expect((screen.getByLabelText('Шаг записи, минут') as HTMLInputElement).value).toBe('30');
    expect((screen.getByLabelText('Горизонт записи, дней') as HTMLInputElement).value).toBe('14');
    expect((screen.getByLabelText('Встроенная запись включена') as HTMLInputElement).checked).toBe(false);
    const ticked = ['Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб', 'Вс'].map((d) => (screen.getByLabelText(d) as HTMLInputElement).checked);
    expect(ticked).toEqual([true, true, true, true, true, true, false]);

    fireEvent.click(screen.getByLabelText('Сб'));
    fireEvent.click(screen.getByLabelText('Вс'));
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить рабочее расписание' }));
    expect(await screen.findByText('Настройки работы СТО сохранены')).toBeTruthy();
    const sent = bridge.requests().find((r) => r.method === 'PUT');
    expect(bodyOf(sent)).toEqual({ enabled: false, weekDays: [1, 2, 3, 4, 5, 7], opensMinute: 540, closesMinute: 1080, stepMinutes: 30, durationMin: 60, horizonDays: 14 });
  });

  it.each([
    ['EXTERNAL_CRM_ACTIVE', 'Подключена сторонняя CRM: нельзя включить встроенную запись.'],
    ['FUTURE_BOOKINGS_EXIST', 'Нельзя выключить календарь, пока есть будущие записи.'],
    ['VALIDATION_ERROR', 'VALIDATION_ERROR'],
  ])('maps a save refused with %s and keeps the form', async (code, text) => {
    base({ 'PUT /partner/native-crm/settings': { status: 409, body: { error: code } } });
    renderAt('/advanced', <AdvancedPage />);
    fireEvent.click(await screen.findByLabelText('Вс'));
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить рабочее расписание' }));
    expect(await screen.findByText(text)).toBeTruthy();
    expect((screen.getByLabelText('Вс') as HTMLInputElement).checked).toBe(true);
  });

  it('enables "Добавить филиал" only for a name and city of 2 and an address of 5 characters', async () => {
    base();
    renderAt('/advanced', <AdvancedPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Филиалы и посты' }));
    const add = screen.getByRole('button', { name: 'Добавить филиал' }) as HTMLButtonElement;
    fireEvent.change(screen.getByPlaceholderText('Название'), { target: { value: 'Север' } });
    fireEvent.change(screen.getByPlaceholderText('Город'), { target: { value: 'Казань' } });
    fireEvent.change(screen.getByPlaceholderText('Адрес'), { target: { value: 'Лен4' } });
    expect(add.disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('Адрес'), { target: { value: 'Ленина 5' } });
    expect(add.disabled).toBe(false);
  });

  it('with an external CRM active keeps built-in booking off and names the provider', async () => {
    base({
      'GET /partner/native-crm': {
        status: 200,
        body: { config: { enabled: false, weekDays: '1,2,3,4,5' }, externalBlocked: true, externalProvider: 'STOCRM', resources: [] },
      },
    });
    renderAt('/advanced', <AdvancedPage />);
    expect(await screen.findByText('Сторонняя CRM (STOCRM) активна. Включение встроенной записи заблокировано сервером.')).toBeTruthy();
    expect((screen.getByLabelText('Встроенная запись включена') as HTMLInputElement).disabled).toBe(true);
  });

  it('refuses an external CRM while built-in booking is on, and shows a 1С key once', async () => {
    const crm = { connection: null, providers: [{ id: 'STOCRM', name: 'STOCRM' }, { id: 'ONEC_AUTOSERVICE', name: '1С:Автосервис' }], exports: [] };
    const answers = [
      { status: 409, body: { error: 'DISABLE_NATIVE_CRM_FIRST' } },
      { status: 200, body: { ...crm, oneCToken: 'station-1.key-once' } },
    ];
    base({ 'GET /partner/crm': { status: 200, body: crm }, 'PUT /partner/crm': () => answers.shift() ?? { status: 500, body: {} } });
    renderAt('/advanced', <AdvancedPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Внешняя CRM' }));
    fireEvent.change(await screen.findByLabelText('Провайдер'), { target: { value: 'ONEC_AUTOSERVICE' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить подключение' }));
    expect(await screen.findByText('Сначала выключите встроенную CRM — одновременная запись запрещена.')).toBeTruthy();
    expect(screen.queryByLabelText('Одноразовый ключ 1С:')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Сохранить подключение' }));
    expect(((await screen.findByLabelText('Одноразовый ключ 1С:')) as HTMLInputElement).value).toBe('station-1.key-once');
  });

  it('keeps a new webhook secret through a status refresh and drops it on another tab', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    base({
      'GET /partner/native-crm/telephony': { status: 200, body: { connected: false, enabled: false, endpoint: 'https://crm/hook' } },
      'POST /partner/native-crm/telephony/rotate': { status: 200, body: { signingSecret: 'whsec-123' } },
    });
    renderAt('/advanced', <AdvancedPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Телефония' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Создать webhook и ключ' }));
    const secret = (await screen.findByLabelText('Секрет подписи (отображается только один раз)')) as HTMLInputElement;
    expect(secret.value).toBe('whsec-123');
    expect(screen.getByText('Новый ключ создан. Скопируйте его сейчас.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Обновить статус' }));
    expect(screen.getByLabelText('Секрет подписи (отображается только один раз)')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Общие настройки' }));
    fireEvent.click(screen.getByRole('button', { name: 'Телефония' }));
    await screen.findByRole('button', { name: 'Создать webhook и ключ' });
    expect(screen.queryByLabelText('Секрет подписи (отображается только один раз)')).toBeNull();
  });
});

describe('supplier connections tab', () => {
  const connection = {
    id: 'conn-1', provider: 'ROSSKO', active: true, supplier: { id: 's1', name: 'Росско Казань' }, supplierId: 's1',
    deliveryId: '7', addressId: null, paymentId: null, requisiteId: null, contactName: null, contactPhone: null,
    updatedAt: '2026-05-01T10:00:00+03:00', lastPriceAt: null,
  };
  const routes = {
    'GET /partner/native-crm/stock/supplier-api': { status: 200, body: { connections: [connection], orders: [] } },
    'GET /partner/native-crm/stock/procurement': { status: 200, body: { suppliers: [{ id: 's1', name: 'Росско Казань' }, { id: 's2', name: 'Автотрейд' }] } },
  };

  it('warns about a supplier that already has a connection and keeps saving off; АвтоТО needs a client number above 0', async () => {
    base(routes);
    renderAt('/advanced', <AdvancedPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Поставщики API' }));
    await screen.findByText('Новое подключение');
    fireEvent.change(screen.getByLabelText('Поставщик в базе'), { target: { value: 's1' } });
    fireEvent.change(screen.getByLabelText('KEY1'), { target: { value: 'a' } });
    fireEvent.change(screen.getByLabelText('KEY2'), { target: { value: 'b' } });
    expect(screen.getByText('Для выбранного поставщика уже сохранено подключение ROSSKO. Откройте его для редактирования.')).toBeTruthy();
    const save = screen.getByRole('button', { name: 'Сохранить подключение' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);

    fireEvent.change(screen.getByLabelText('Поставщик в базе'), { target: { value: 's2' } });
    fireEvent.change(screen.getByLabelText('API-провайдер'), { target: { value: 'AVTOTO' } });
    fireEvent.change(screen.getByLabelText('Номер клиента'), { target: { value: '0' } });
    fireEvent.change(screen.getByLabelText('Логин'), { target: { value: 'login' } });
    fireEvent.change(screen.getByLabelText('Пароль'), { target: { value: 'pass' } });
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Номер клиента'), { target: { value: '12' } });
    expect(save.disabled).toBe(false);
    for (const label of ['Логин', 'Пароль']) expect(screen.getByLabelText(label).getAttribute('autocomplete')).toBe('new-password');
  });

  it('shows a check result, and a refused switch-off question still says the change was cancelled', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    const bridge = base({
      ...routes,
      'POST /partner/native-crm/stock/supplier-api/connections/conn-1/check': { status: 200, body: { checkedAt: '2026-05-01T12:30:00+03:00', offersFound: 4 } },
      'PATCH /partner/native-crm/stock/supplier-api/connections/conn-1': { status: 200, body: { connection: { ...connection, active: false } } },
    });
    renderAt('/advanced', <AdvancedPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Поставщики API' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Росско Казань · Включён' }));
    expect(screen.getByText('Редактирование подключения')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Артикул для безопасной проверки'), { target: { value: ' 333114 ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Проверить соединение' }));
    expect(await screen.findByText('Поставщик ответил. Предложений: 4. Заказ не создавался.')).toBeTruthy();
    expect(screen.getByText(/Проверено, предложений: 4 · 01\.05\.2026, 12:30/)).toBeTruthy();
    expect(bodyOf(bridge.requests().find((r) => r.path.endsWith('/check')))).toEqual({ q: '333114' });

    fireEvent.click(screen.getByRole('button', { name: 'Отключить' }));
    expect(confirm).toHaveBeenCalledWith('Отключить подключение Росско Казань? Отключение приостановит поиск и синхронизацию заказов этого поставщика.');
    expect(screen.getByText('Изменения отменены')).toBeTruthy();
    expect(bridge.paths()).not.toContain('PATCH /partner/native-crm/stock/supplier-api/connections/conn-1');

    confirm.mockReturnValue(true);
    fireEvent.click(screen.getByRole('button', { name: 'Отключить' }));
    expect(await screen.findByText('Соединение отключено. Ключи сохранены.')).toBeTruthy();
    expect(screen.queryByText(/Проверено, предложений/)).toBeNull();
  });
});

describe('registers', () => {
  it('opens on the route kind with its work order, offers only closed orders for warranty, and an unknown kind keeps VIN / OEM', async () => {
    base();
    const { unmount } = renderAt(`/advanced?kind=DIAGNOSTIC&orderId=${ORDER}`, <AdvancedPage />);
    const group = await screen.findByRole('group', { name: 'Модули' });
    expect(within(group).getByRole('button', { name: 'Диагностика' }).getAttribute('aria-pressed')).toBe('true');
    await waitFor(() => expect((screen.getByLabelText('Заказ-наряд *') as HTMLSelectElement).value).toBe(ORDER));
    fireEvent.click(within(group).getByRole('button', { name: 'Гарантии' }));
    const options = within(screen.getByLabelText('Закрытый заказ-наряд *')).getAllByRole('option').map((o) => o.textContent);
    expect(options).toEqual(['Выберите…', '№ 7 · CLOSED']);
    unmount();

    renderAt('/advanced?kind=BOGUS', <AdvancedPage />);
    const other = await screen.findByRole('group', { name: 'Модули' });
    expect(within(other).getByRole('button', { name: 'VIN / OEM' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('stops at the first empty required field, sends loyalty with its token and renews the token only after a save', async () => {
    let tokens: string[] = [];
    const bridge = base({
      'POST /partner/native-crm/advanced': (request) => {
        const body = JSON.parse(String(request.body));
        tokens.push(body.token);
        return tokens.length === 1 ? { status: 409, body: { error: 'LOYALTY_BALANCE_TOO_LOW' } } : { status: 201, body: { item: {} } };
      },
      'GET /partner/native-crm/advanced/loyalty/balance/c1': { status: 200, body: { balance: 20 } },
    });
    renderAt('/advanced?kind=LOYALTY', <AdvancedPage />);
    const save = await screen.findByRole('button', { name: 'Провести операцию по бонусам' });
    await waitFor(() => expect(within(screen.getByLabelText('Клиент *')).getAllByRole('option')).toHaveLength(2));
    fireEvent.change(screen.getByLabelText('Клиент *'), { target: { value: 'c1' } });
    fireEvent.click(save);
    expect(await screen.findByText('Заполните поле «Тип операции»')).toBeTruthy();
    expect(bridge.paths()).not.toContain('POST /partner/native-crm/advanced');
    expect(await screen.findByText('20 баллов')).toBeTruthy();

    fireEvent.change(screen.getByLabelText('Тип операции *'), { target: { value: 'REDEEM' } });
    fireEvent.change(screen.getByLabelText('Количество баллов *'), { target: { value: '30' } });
    fireEvent.change(screen.getByLabelText('Основание операции *'), { target: { value: 'Подарок' } });
    fireEvent.click(save);
    expect(await screen.findByText('Недостаточно баллов: баланс не может стать отрицательным')).toBeTruthy();
    expect((screen.getByLabelText('Количество баллов *') as HTMLInputElement).value).toBe('30');
    fireEvent.click(save);
    expect(await screen.findByText('Запись сохранена во внутренней CRM. Внешние операции не выполнялись.')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Клиент *'), { target: { value: 'c1' } });
    fireEvent.change(screen.getByLabelText('Тип операции *'), { target: { value: 'ACCRUAL' } });
    fireEvent.change(screen.getByLabelText('Количество баллов *'), { target: { value: '5' } });
    fireEvent.change(screen.getByLabelText('Основание операции *'), { target: { value: 'Акция' } });
    fireEvent.click(save);
    await waitFor(() => expect(tokens).toHaveLength(3));
    expect(tokens[0]).toBe(tokens[1]);
    expect(tokens[2]).not.toBe(tokens[1]);
    tokens = [];
  });

  it('offers the status buttons of each record and disables the one already reached', async () => {
    base({
      'GET /partner/native-crm/advanced': {
        status: 200,
        body: {
          items: [
            { id: 'd1', kind: 'DIAGNOSTIC', title: 'Тормоза', status: 'RESOLVED', createdAt: '2026-05-01T10:00:00+03:00', payload: { kind: 'DIAGNOSTIC', category: 'Тормоза' } },
            { id: 'w1', kind: 'WARRANTY', title: 'Рекламация', status: 'IN_REVIEW', createdAt: '2026-05-01T10:00:00+03:00', payload: { kind: 'WARRANTY' } },
          ],
        },
      },
    });
    renderAt('/advanced?kind=DIAGNOSTIC', <AdvancedPage />);
    expect(((await screen.findByRole('button', { name: 'Закрыть замечание' })) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Журнал · 1')).toBeTruthy();
    expect(screen.getByText('category: Тормоза')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Гарантии' }));
    expect(screen.getByRole('button', { name: 'Удовлетворить' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Отказать' })).toBeTruthy();
  });
});
