import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, installBridge, type FakeAnswer, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import AdminPage from './AdminPage';
import { lastBody, ok, openPanel, panelRoutes, refused, STATION } from './adminFixture';
import { replaceDocumentAddress } from './documentAddress';

vi.mock('./documentAddress', () => ({ replaceDocumentAddress: vi.fn() }));
const leftFor = vi.mocked(replaceDocumentAddress);

const spaces = (text: string | null) => (text ?? '').replace(/[\u00a0\u202f]/g, ' ');
const section = (name: string) => screen.getByRole('region', { name });
const panelLine = () => screen.getByRole('main').lastElementChild as HTMLElement;

/** Answers prompts in turn; a missing answer cancels. */
function answerPrompts(...answers: (string | null)[]) {
  const queue = [...answers];
  return vi.spyOn(window, 'prompt').mockImplementation(() => (queue.length > 0 ? (queue.shift() as string | null) : null));
}

beforeEach(() => leftFor.mockClear());
afterEach(() => vi.restoreAllMocks());

describe('AdminPage guard', { timeout: 20_000 }, () => {
  it.each<[string, FakeRoute, string]>([
    ['a refused check', refused(401, 'UNAUTHORIZED'), '/login'],
    ['a failed check', new Error('Нет связи с CRM API'), '/login'],
    ['a station owner', ok({ role: 'SERVICE' }), '/partner'],
    ['an employee', ok({ role: 'CLIENT' }), '/dashboard'],
    ['another role', ok({ role: 'PARTNER' }), '/dashboard'],
  ])('%s leaves the document for %s and draws nothing', async (_who, me, address) => {
    const bridge = installBridge(panelRoutes({ 'GET /me': me }));
    const { container } = renderAt('/admin', <AdminPage />);
    await waitFor(() => expect(leftFor).toHaveBeenCalledWith(address));
    expect(container.querySelector('.dashboard')).toBeNull();
    expect(bridge.paths()).toEqual(['GET /me']);
  });

  it('lets an administrator stay and loads the panel', async () => {
    const bridge = await openPanel();
    expect(leftFor).not.toHaveBeenCalled();
    const figures = () => [...document.querySelectorAll('.metric')].map((figure) => figure.textContent);
    await waitFor(() => expect(figures()).toEqual(['Пользователи1204', 'Автосервисы37', 'Открытые заявки9']));
    expect(bridge.paths()).toEqual(
      expect.arrayContaining([
        'GET /admin/stats',
        'GET /admin/services',
        'GET /admin/popular-services',
        'GET /admin/blog-posts',
        'GET /admin/homepage-reviews',
        'GET /admin/partner-contracts',
        'GET /admin/settings/yandex',
        'GET /catalog/makes',
        'GET /service-amenities',
        'GET /admin/site-pages',
      ]),
    );
    expect(screen.getByRole('link', { name: 'КАЛДЕРОВИН' })).toHaveAttribute('href', '/');
    expect(screen.getByRole('link', { name: 'Каталог' })).toHaveAttribute('href', '/services');
    expect(screen.getByRole('link', { name: 'Автосервисы' })).toHaveAttribute('href', '#service-moderation');
    expect(document.getElementById('support-admin')).not.toBeNull();
  });
});

describe('AdminPage loads', { timeout: 20_000 }, () => {
  it('shows "—" until the figures arrive', async () => {
    const stats = deferred<FakeAnswer>();
    installBridge(panelRoutes({ 'GET /admin/stats': () => stats.promise }));
    renderAt('/admin', <AdminPage />);
    const users = await screen.findByText('Пользователи');
    expect(users.closest('.metric')?.querySelector('strong')).toHaveTextContent('—');
    stats.resolve(ok({ users: 3, services: 1, openRequests: 0 }));
    await waitFor(() => expect(users.closest('.metric')?.querySelector('strong')).toHaveTextContent('3'));
  });

  it('keeps the earlier data when a reload is refused, and names the missing rights', async () => {
    const bridge = await openPanel({ 'PATCH /admin/services/s1/verify': ok({ ok: true }) });
    const moderation = section('Модерация автосервисов');
    await within(moderation).findByText('СТО Север');
    bridge.routes['GET /admin/services'] = refused(500, 'INTERNAL');
    bridge.routes['GET /admin/stats'] = refused(403);
    await userEvent.click(within(moderation).getByRole('button', { name: 'Подтвердить' }));
    await waitFor(() => expect(panelLine()).toHaveTextContent('Нужен аккаунт администратора'));
    expect(panelLine()).toHaveAttribute('role', 'alert');
    expect(within(moderation).getByText('СТО Север')).toBeInTheDocument();
    expect(screen.getByText('Пользователи').closest('.metric')).toHaveTextContent('1204');
  });

  it('says the API is unavailable when a load fails outright', async () => {
    await openPanel({ 'GET /admin/blog-posts': new Error('Нет связи с CRM API') });
    await waitFor(() => expect(panelLine()).toHaveTextContent('API недоступен'));
  });
});

describe('AdminPage commission', { timeout: 20_000 }, () => {
  const globalField = () => within(section('Комиссия за работы')).getByLabelText('Общая ставка, %');
  const stationField = () => within(section('Комиссия за работы')).getByLabelText(/^Индивидуально, %/);

  it('shows the rates and the statement of each station', async () => {
    await openPanel();
    await waitFor(() => expect(globalField()).toHaveValue(10));
    expect(stationField()).toHaveValue(null);
    expect(stationField()).toHaveAttribute('placeholder', 'Общая 10%');
    const card = stationField().closest('.admin-card') as HTMLElement;
    expect(spaces(card.querySelector('.admin-statement')?.textContent ?? '')).toBe('Начислено: 125 000 ₽ · Получено: 25 000 ₽ · Долг: 100 000 ₽');
    expect(spaces(card.querySelector('.admin-statement b')?.textContent ?? '')).toBe('100 000');
  });

  it('shows 0 for a refused statement and an empty field for a refused station rate', async () => {
    await openPanel({
      'GET /admin/billing/statement/s1': refused(500, 'INTERNAL'),
      'GET /admin/billing/commission?serviceId=s1': refused(500, 'INTERNAL'),
    });
    await waitFor(() => expect(globalField()).toHaveValue(10));
    const card = stationField().closest('.admin-card') as HTMLElement;
    expect(spaces(card.querySelector('.admin-statement')?.textContent ?? '')).toBe('Начислено: 0 ₽ · Получено: 0 ₽ · Долг: 0 ₽');
    expect(stationField()).toHaveValue(null);
  });

  it.each<[string, 'global' | 'station', string, unknown]>([
    ['an empty global rate', 'global', '', null],
    ['a global rate above 100', 'global', '101', null],
    ['a global rate', 'global', '12.5', { rate: 12.5 }],
    ['an empty station rate', 'station', '', { serviceId: 's1', rate: null }],
    ['a station rate', 'station', '7.25', { serviceId: 's1', rate: 7.25 }],
    ['a station rate above 100', 'station', '150', null],
  ])('%s', async (_case, which, typed, body) => {
    const bridge = await openPanel({ 'PUT /admin/billing/commission': ok({ ok: true }) });
    await waitFor(() => expect(globalField()).toHaveValue(10));
    const field = which === 'global' ? globalField() : stationField();
    fireEvent.change(field, { target: { value: typed } });
    const commission = section('Комиссия за работы');
    await userEvent.click(within(commission).getByRole('button', { name: which === 'global' ? 'Сохранить общую ставку' : 'Сохранить' }));
    if (body === null) {
      expect(panelLine()).toHaveTextContent('Введите процент от 0 до 100');
      expect(bridge.paths()).not.toContain('PUT /admin/billing/commission');
    } else {
      await waitFor(() => expect(panelLine()).toHaveTextContent('Комиссия сохранена'));
      expect(lastBody(bridge, 'PUT /admin/billing/commission')).toEqual(body);
    }
  });

  it('reports a refused rate', async () => {
    await openPanel({ 'PUT /admin/billing/commission': refused(400, 'BAD_RATE') });
    await waitFor(() => expect(globalField()).toHaveValue(10));
    await userEvent.click(screen.getByRole('button', { name: 'Сохранить общую ставку' }));
    await waitFor(() => expect(panelLine()).toHaveTextContent('Не удалось сохранить комиссию'));
  });
});

describe('AdminPage payments', { timeout: 20_000 }, () => {
  const pay = () => userEvent.click(within(section('Комиссия за работы')).getByRole('button', { name: 'Подтвердить оплату' }));

  it.each(['1500.50', '-3', '0', '', 'abc'])('refuses the amount %j', async (amount) => {
    const bridge = await openPanel();
    const prompt = answerPrompts(amount, 'PP-1', '');
    await pay();
    expect(panelLine()).toHaveTextContent('Некорректная сумма');
    expect(prompt).toHaveBeenCalledTimes(1);
    expect(bridge.paths()).not.toContain('POST /admin/billing/payments');
  });

  it('registers a confirmed payment with the trimmed reference', async () => {
    const bridge = await openPanel({ 'POST /admin/billing/payments': ok({ id: 'pay1' }) });
    const prompt = answerPrompts(' 1500 ', ' PP-77 ', '');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    await pay();
    await waitFor(() => expect(panelLine()).toHaveTextContent('Платёж зарегистрирован'));
    expect(prompt.mock.calls.map((call) => call[0])).toEqual([
      'Сумма фактически полученного платежа в рублях (целое число):',
      'Уникальный номер платежа из банковской выписки:',
      'Комментарий (необязательно):',
    ]);
    expect(spaces(confirm.mock.calls[0][0] ?? '')).toBe('Подтвердить получение 1 500 ₽? Убедитесь, что деньги поступили на счёт.');
    const body = lastBody(bridge, 'POST /admin/billing/payments') as Record<string, unknown>;
    expect(body).toEqual({ serviceId: 's1', amountRub: 1500, externalRef: 'PP-77', paidAt: expect.any(String) });
    expect(Number.isNaN(Date.parse(String(body.paidAt)))).toBe(false);
  });

  it.each<[string, (string | null)[], boolean]>([
    ['a cancelled amount', [null], false],
    ['a reference shorter than 3 characters', ['1500', ' ab '], false],
    ['a refused confirmation', ['1500', 'PP-1', 'x'], false],
  ])('ends silently on %s', async (_case, answers) => {
    const bridge = await openPanel();
    answerPrompts(...answers);
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    await pay();
    expect(bridge.paths()).not.toContain('POST /admin/billing/payments');
    expect(panelLine()).not.toHaveTextContent('Некорректная сумма');
    expect(confirm.mock.calls.length).toBe(answers.length === 3 ? 1 : 0);
  });

  it.each([
    [409, 'PAYMENT_DUPLICATE', 'Этот платёж уже зарегистрирован'],
    [400, 'BAD_AMOUNT', 'Не удалось зарегистрировать платёж'],
  ])('a payment answered %s says %s', async (status, code, message) => {
    await openPanel({ 'POST /admin/billing/payments': refused(status, code) });
    answerPrompts('1500', 'PP-1', 'за ноябрь');
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await pay();
    await waitFor(() => expect(panelLine()).toHaveTextContent(message));
    expect(panelLine()).toHaveAttribute('role', 'alert');
  });
});

describe('AdminPage passwords', { timeout: 20_000 }, () => {
  const user = (n: number) => ({ id: `u${n}`, name: `Пользователь ${n}`, phone: `+7999000${n}`, role: 'CLIENT', hasPassword: n % 2 === 0 });
  const pageOf = (page: number) => ok({ items: [user(page * 50 - 49), user(page * 50 - 48)], total: 120 });

  it('pages 50 users at a time and closes "Вперёд" on the last page of 120', async () => {
    const bridge = await openPanel({
      'GET /admin/users/passwords?q=&page=1': pageOf(1),
      'GET /admin/users/passwords?q=&page=2': pageOf(2),
      'GET /admin/users/passwords?q=&page=3': pageOf(3),
    });
    const passwords = section('Пароли пользователей');
    await within(passwords).findByText('Всего пользователей: 120');
    expect(within(passwords).getByRole('button', { name: 'Назад' })).toBeDisabled();
    await userEvent.click(within(passwords).getByRole('button', { name: 'Вперёд' }));
    await within(passwords).findByText('Пользователь 51');
    await userEvent.click(within(passwords).getByRole('button', { name: 'Вперёд' }));
    await within(passwords).findByText('Пользователь 101');
    expect(within(passwords).getByRole('button', { name: 'Вперёд' })).toBeDisabled();
    expect(within(passwords).getByRole('button', { name: 'Назад' })).toBeEnabled();
    expect(bridge.paths()).toContain('GET /admin/users/passwords?q=&page=3');
    expect(within(passwords).getByText('Пользователь 102').nextElementSibling).toHaveTextContent('+7999000102 · CLIENT · Пароль задан');
  });

  it('searches from page 1 with the query encoded', async () => {
    const query = 'Иван +7&page=9';
    const path = `GET /admin/users/passwords?q=${encodeURIComponent(query)}&page=1`;
    const bridge = await openPanel({ [path]: ok({ items: [user(7)], total: 1 }) });
    const passwords = section('Пароли пользователей');
    await userEvent.type(within(passwords).getByPlaceholderText('Имя или телефон'), query);
    await userEvent.click(within(passwords).getByRole('button', { name: 'Найти' }));
    await within(passwords).findByText('Пользователь 7');
    expect(bridge.paths()).toContain(path);
  });

  it('says so when the users cannot be loaded', async () => {
    await openPanel({ 'GET /admin/users/passwords?q=&page=1': refused(403) });
    expect(
      await within(section('Пароли пользователей')).findByText('Не удалось загрузить пользователей. Проверьте права администратора.'),
    ).toBeInTheDocument();
  });

  async function changePassword(answer: FakeRoute, password = 'new-secret-1') {
    const bridge = await openPanel({
      'GET /admin/users/passwords?q=&page=1': ok({ items: [user(4)], total: 1 }),
      'PATCH /admin/users/u4/password': answer,
    });
    const passwords = section('Пароли пользователей');
    await userEvent.click(await within(passwords).findByRole('button', { name: 'Сменить пароль' }));
    expect(within(passwords).getByText('Новый пароль: Пользователь 4')).toBeInTheDocument();
    fireEvent.change(within(passwords).getByLabelText(/^Новый пароль/), { target: { value: password } });
    fireEvent.change(within(passwords).getByLabelText(/^Ваш пароль администратора/), { target: { value: 'admin-secret' } });
    fireEvent.submit(within(passwords).getByRole('button', { name: 'Сохранить пароль' }).closest('form') as HTMLFormElement);
    return { bridge, passwords };
  }

  it('changes a password with the administrator password, closes the form and reloads the list', async () => {
    const { bridge, passwords } = await changePassword(ok({ ok: true }));
    expect(await within(passwords).findByRole('status')).toHaveTextContent('Пароль пользователя изменён. Старые сеансы завершены.');
    expect(lastBody(bridge, 'PATCH /admin/users/u4/password')).toEqual({ password: 'new-secret-1', adminPassword: 'admin-secret' });
    expect(within(passwords).queryByRole('button', { name: 'Сохранить пароль' })).toBeNull();
    await waitFor(() => expect(bridge.paths().filter((p) => p === 'GET /admin/users/passwords?q=&page=1')).toHaveLength(2));
  });

  it.each<[string, FakeRoute, string]>([
    ['a refusal with a code', refused(403, 'ADMIN_PASSWORD_INVALID'), 'ADMIN_PASSWORD_INVALID'],
    ['a refusal without a code', { status: 500, body: 'oops' }, 'PASSWORD_UPDATE_FAILED'],
  ])('shows %s in its own line', async (_case, answer, message) => {
    const { passwords } = await changePassword(answer);
    expect(await within(passwords).findByRole('alert')).toHaveTextContent(message);
    expect(within(passwords).getByRole('button', { name: 'Сохранить пароль' })).toBeEnabled();
  });

  it.each(['short', 'x'.repeat(129)])('does not send a password of %#', async (password) => {
    const { bridge } = await changePassword(ok({ ok: true }), password);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(bridge.paths()).not.toContain('PATCH /admin/users/u4/password');
  });
});

describe('AdminPage map keys', { timeout: 20_000 }, () => {
  it('sends nothing without a new key', async () => {
    const bridge = await openPanel();
    await userEvent.click(screen.getByRole('button', { name: 'Сохранить изменённые ключи' }));
    expect(panelLine()).toHaveTextContent('Введите хотя бы один новый ключ');
    expect(bridge.paths()).not.toContain('PUT /admin/settings/yandex');
  });

  it('sends only the typed key, clears it and counts it as configured', async () => {
    const bridge = await openPanel({ 'PUT /admin/settings/yandex': ok({ geocoderConfigured: true, mapsBrowserConfigured: true }) });
    const keys = section('Интеграции');
    const maps = within(keys).getByLabelText('Browser-ключ Яндекс Maps JS');
    await waitFor(() => expect(within(keys).getByLabelText('Серверный ключ Яндекс Геокодера')).toHaveAttribute('placeholder', 'Настроен — введите только для замены'));
    expect(maps).toHaveAttribute('placeholder', 'Ключ с ограничением по домену');
    expect(within(keys).getByText('Maps JS:').querySelector('.hint')).toHaveTextContent('не настроен');
    await userEvent.type(maps, '  maps-key-1 ');
    await userEvent.click(within(keys).getByRole('button', { name: 'Сохранить изменённые ключи' }));
    await waitFor(() => expect(panelLine()).toHaveTextContent('Ключи Яндекса обновлены'));
    expect(lastBody(bridge, 'PUT /admin/settings/yandex')).toEqual({ mapsBrowserKey: 'maps-key-1' });
    expect(maps).toHaveValue('');
    expect(maps).toHaveAttribute('placeholder', 'Настроен — введите только для замены');
    expect(within(keys).getByText('Maps JS:').querySelector('.badge')).toHaveTextContent('настроен');
  });
});

describe('AdminPage contracts and stations', { timeout: 20_000 }, () => {
  it('shows an application with its names looked up', async () => {
    await openPanel();
    const contracts = section('Договоры автосервисов');
    await within(contracts).findByText('СТО Юг');
    expect(within(contracts).getByText('1 ожидают проверки')).toHaveClass('badge');
    expect(within(contracts).getByText('PENDING')).toHaveClass('contract-status', 'status-pending');
    expect(within(contracts).getByText('Тверь · —')).toBeInTheDocument();
    const value = (label: string) => within(contracts).getByText(label, { selector: 'dt' }).nextElementSibling?.textContent;
    expect(value('Юр. лицо')).toBe('ИП · Иванов Иван Иванович');
    expect(value('ОГРНИП')).toBe('312345678901234');
    expect(within(contracts).queryByText('КПП')).toBeNull();
    expect(value('Адрес СТО и координаты')).toBe('Тверь · 56.859611, 0.000000');
    expect(value('Банк')).toBe('Банк · БИК 044525225');
    expect(value('Расчётный счёт')).toBe('40802810000000000001 · Корр. счёт 30101810400000000225');
    expect(value('Услуги')).toBe('Шиномонтажunknown-service');
    expect(value('Обслуживаемые марки')).toBe('Kia');
    expect(value('Удобства')).toBe('Wi-Fi');
    expect(value('Расписание')).toBe('Пн: 09:00–18:00Вс: выходной');
  });

  it('signs a contract with the number asked for', async () => {
    const bridge = await openPanel({ 'PATCH /admin/partner-contracts/c1': ok({ ok: true }) });
    const prompt = answerPrompts(' Д-17 ');
    await userEvent.click(await within(section('Договоры автосервисов')).findByRole('button', { name: 'Договор подписан' }));
    await waitFor(() => expect(panelLine()).toHaveTextContent('Статус договора обновлён'));
    expect(prompt).toHaveBeenCalledWith('Номер договора');
    expect(lastBody(bridge, 'PATCH /admin/partner-contracts/c1')).toEqual({
      contractStatus: 'SIGNED',
      contractNumber: 'Д-17',
      contractSignedAt: expect.any(String),
    });
  });

  it('verifies a station and suspends it with a reason', async () => {
    const bridge = await openPanel({
      'PATCH /admin/services/s1/verify': ok({ ok: true }),
      'PATCH /admin/services/s1/status': ok({ ok: true }),
    });
    const moderation = section('Модерация автосервисов');
    const row = (await within(moderation).findByText('СТО Север')).closest('article') as HTMLElement;
    expect(spaces(row.textContent)).toContain('Владелец: Олег · +79990001122 · oleg@example.ru');
    expect(spaces(row.textContent)).toContain('Договор: PENDING · ★ 4.6 · 12 отзывов');
    expect(within(row).getByText('Не подтверждён')).toHaveClass('hint');
    await userEvent.click(within(row).getByRole('button', { name: 'Подтвердить' }));
    await waitFor(() => expect(panelLine()).toHaveTextContent('Сервис подтверждён'));
    expect(lastBody(bridge, 'PATCH /admin/services/s1/verify')).toEqual({ verified: true });

    answerPrompts(' долг по комиссии ');
    await userEvent.click(within(row).getByRole('button', { name: 'Приостановить' }));
    await waitFor(() => expect(panelLine()).toHaveTextContent('СТО приостановлено'));
    expect(lastBody(bridge, 'PATCH /admin/services/s1/status')).toEqual({ action: 'SUSPEND', reason: 'долг по комиссии' });
  });

  it('restores a suspended station and sends no reason', async () => {
    const bridge = await openPanel({
      'GET /admin/services': ok([{ ...STATION, status: 'SUSPENDED', verified: true }]),
      'PATCH /admin/services/s1/status': ok({ ok: true }),
    });
    const prompt = vi.spyOn(window, 'prompt');
    const moderation = section('Модерация автосервисов');
    expect(await within(moderation).findByText('✓ Проверен')).toHaveClass('badge');
    await userEvent.click(within(moderation).getByRole('button', { name: 'Восстановить' }));
    await waitFor(() => expect(panelLine()).toHaveTextContent('Статус СТО восстановлен'));
    expect(lastBody(bridge, 'PATCH /admin/services/s1/status')).toEqual({ action: 'RESTORE' });
    expect(prompt).not.toHaveBeenCalled();
  });

  it('loads an uploaded picture through the relay and shows another address as it is', async () => {
    const bridge = await openPanel({
      'GET /admin/services': ok([STATION, { ...STATION, id: 's2', name: 'СТО Запад', imagePath: 'https://cdn.example.ru/w.jpg' }]),
      'GET /admin/billing/commission?serviceId=s2': ok({ individualRate: 3 }),
    });
    await screen.findByText('СТО Запад');
    expect(bridge.paths()).toContain('GET /uploads/s1.jpg');
    expect(screen.getByRole('img', { name: 'СТО Запад' })).toHaveAttribute('src', 'https://cdn.example.ru/w.jpg');
  });
});
