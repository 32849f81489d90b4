import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { deferred, installBridge, type FakeAnswer, type FakeRoute } from '../../test/fakeBridge';
import { App } from '../App';

const CLEAR = 'crm_clear_session';
const session = (role: string, name = 'Пользователь'): FakeAnswer => ({
  status: 200,
  body: { authenticated: true, user: { role, name } },
});
const signedOut: FakeAnswer = { status: 401, body: { error: 'UNAUTHORIZED' } };
const approved: FakeAnswer = { status: 200, body: { approved: true } };
// The administration screen's own check of the account.
const adminMe: FakeAnswer = { status: 200, body: { id: 'a1', role: 'ADMIN', name: 'Администратор' } };

function start(routes: Record<string, FakeRoute>) {
  const bridge = installBridge(routes);
  render(<App />);
  return bridge;
}

// The workspace module loads lazily; its first transform can take a while on a busy machine.
const workspaceShown = () => screen.findByText(/^Windows · /, undefined, { timeout: 5000 });
const signInShown = () => screen.findByRole('heading', { name: 'Вход в CRM' });

describe('start-up access check', () => {
  it.each<[string, Record<string, FakeRoute>, 'workspace' | 'sign-in', boolean]>([
    ['no session', { 'GET /auth/session': signedOut }, 'sign-in', false],
    ['authenticated false', { 'GET /auth/session': { status: 200, body: { authenticated: false } } }, 'sign-in', false],
    ['approved station', { 'GET /auth/session': session('SERVICE'), 'GET /crm/access': approved }, 'workspace', false],
    [
      'station awaiting approval',
      { 'GET /auth/session': session('SERVICE'), 'GET /crm/access': { status: 200, body: { approved: false } } },
      'sign-in',
      false,
    ],
    [
      'access without approved',
      { 'GET /auth/session': session('SERVICE'), 'GET /crm/access': { status: 200, body: {} } },
      'sign-in',
      false,
    ],
    ['refused access call', { 'GET /auth/session': session('SERVICE'), 'GET /crm/access': { status: 500, body: {} } }, 'sign-in', false],
    [
      'invited employee',
      {
        'GET /auth/session': session('CLIENT'),
        'GET /crm/access': approved,
        'GET /partner/native-crm/staff/me': { status: 200, body: { role: 'MECHANIC' } },
      },
      'workspace',
      false,
    ],
    [
      'employee without a staff record',
      { 'GET /auth/session': session('CLIENT'), 'GET /crm/access': approved, 'GET /partner/native-crm/staff/me': { status: 404, body: {} } },
      'sign-in',
      true,
    ],
    ['administrator', { 'GET /auth/session': session('ADMIN'), 'GET /me': adminMe }, 'workspace', false],
    ['another role', { 'GET /auth/session': session('PARTNER'), 'GET /crm/access': approved }, 'sign-in', true],
  ])('%s: %s, native session cleared: %s', async (_name, routes, shown, cleared) => {
    const bridge = start(routes);
    if (shown === 'workspace') await workspaceShown();
    else await signInShown();
    expect(bridge.count(CLEAR) > 0).toBe(cleared);
  });

  it('looks up no staff record for a station account', async () => {
    const bridge = start({ 'GET /auth/session': session('SERVICE'), 'GET /crm/access': approved });
    await workspaceShown();
    expect(bridge.paths()).not.toContain('GET /partner/native-crm/staff/me');
  });

  it.each(['ADMIN', 'PARTNER'])('does not ask for access approval for the role %s', async (role) => {
    const bridge = start({ 'GET /auth/session': session(role), 'GET /me': adminMe });
    if (role === 'ADMIN') await workspaceShown();
    else await signInShown();
    expect(bridge.paths()).not.toContain('GET /crm/access');
  });

  it.each(['#/', '#/orders', '#/staff', '#/admin'])('holds an administrator opening %s on /admin', async (hash) => {
    window.location.hash = hash;
    start({ 'GET /auth/session': session('ADMIN'), 'GET /me': adminMe });
    await workspaceShown();
    await waitFor(() => expect(window.location.hash).toBe('#/admin'));
  });

  it('confines an employee to /staff', async () => {
    window.location.hash = '#/orders';
    start({
      'GET /auth/session': session('CLIENT'),
      'GET /crm/access': approved,
      'GET /partner/native-crm/staff/me': { status: 200, body: { role: 'DISPATCHER' } },
    });
    await workspaceShown();
    await waitFor(() => expect(window.location.hash).toBe('#/staff'));
  });

  it('shows the connecting block until the check ends', async () => {
    const answer = deferred<FakeAnswer>();
    start({ 'GET /auth/session': () => answer.promise });
    expect(screen.getByText('Подключаемся к серверу…').parentElement).toHaveClass('desktop-page-loading');
    answer.resolve(signedOut);
    await signInShown();
  });

  it('tells a lost connection from a signed-out user and clears nothing', async () => {
    const bridge = start({ 'GET /auth/session': new Error('Нет связи с CRM API') });
    const box = await screen.findByText('Нет связи с CRM API: Нет связи с CRM API');
    expect(box.closest('.desktop-connection-error')).not.toBeNull();
    expect(bridge.count(CLEAR)).toBe(0);
    bridge.routes['GET /auth/session'] = session('SERVICE');
    bridge.routes['GET /crm/access'] = approved;
    await userEvent.click(screen.getByRole('button', { name: 'Повторить' }));
    await workspaceShown();
  });

  it('ends with an error when the access answer is no JSON', async () => {
    start({ 'GET /auth/session': session('SERVICE'), 'GET /crm/access': { status: 200, body: '<html>' } });
    expect(await screen.findByText(/^Нет связи с CRM API: /)).toBeInTheDocument();
  });
});

describe('sign-in', () => {
  const loginAs = (role: string, extra: Record<string, FakeRoute> = {}) => {
    let signedIn = false;
    return {
      'GET /auth/session': () => (signedIn ? session(role, 'Ольга') : signedOut),
      'POST /auth/password/login': () => {
        signedIn = true;
        return { status: 200, body: { ok: true } };
      },
      'GET /crm/access': approved,
      ...extra,
    } as Record<string, FakeRoute>;
  };

  async function submit(routes: Record<string, FakeRoute>, phone = '9781234567', password = 'secret') {
    const bridge = start(routes);
    await signInShown();
    bridge.calls.length = 0;
    await userEvent.type(screen.getByLabelText('Номер телефона'), phone);
    await userEvent.type(screen.getByLabelText('Пароль'), password);
    await userEvent.click(screen.getByRole('button', { name: 'Войти в CRM' }));
    return bridge;
  }

  it.each<[string, Record<string, FakeRoute>, string, boolean]>([
    [
      'wrong password',
      { 'GET /auth/session': signedOut, 'POST /auth/password/login': { status: 401, body: { error: 'INVALID_CREDENTIALS' } } },
      'Неверный телефон или пароль',
      false,
    ],
    [
      'too many attempts',
      { 'GET /auth/session': signedOut, 'POST /auth/password/login': { status: 429, body: { error: 'RATE_LIMITED' } } },
      'Слишком много попыток. Попробуйте позже.',
      false,
    ],
    [
      'other refusal',
      { 'GET /auth/session': signedOut, 'POST /auth/password/login': { status: 500, body: 'oops' } },
      'Не удалось выполнить вход',
      false,
    ],
    [
      'relay failure',
      { 'GET /auth/session': signedOut, 'POST /auth/password/login': new Error('Нет связи с CRM API') },
      'Нет связи с CRM API',
      false,
    ],
    [
      'session not confirmed',
      { 'GET /auth/session': signedOut, 'POST /auth/password/login': { status: 200, body: {} } },
      'Сервер принял пароль, но сеанс не подтвердился. Проверьте подключение или повторите вход.',
      true,
    ],
    [
      'access answers 401',
      loginAs('SERVICE', { 'GET /crm/access': { status: 401, body: {} } }),
      'Сеанс авторизации не распознан сервером (HTTP 401). Повторите вход.',
      false,
    ],
    [
      'access answers 500',
      loginAs('SERVICE', { 'GET /crm/access': { status: 500, body: {} } }),
      'Не удалось проверить разрешение на доступ к CRM (HTTP 500).',
      false,
    ],
    [
      'suspended',
      loginAs('SERVICE', { 'GET /crm/access': { status: 200, body: { approved: false, reason: 'CRM_SUSPENDED' } } }),
      'Доступ к CRM приостановлен администратором',
      true,
    ],
    [
      'awaiting approval',
      loginAs('SERVICE', { 'GET /crm/access': { status: 200, body: { approved: false, reason: 'PENDING' } } }),
      'СТО ожидает одобрения администратора. Вход пока закрыт.',
      true,
    ],
    [
      'not invited',
      loginAs('CLIENT', { 'GET /partner/native-crm/staff/me': { status: 404, body: { error: 'NOT_FOUND' } } }),
      'Этот аккаунт ещё не приглашён в CRM автосервиса',
      true,
    ],
    ['other role', loginAs('PARTNER'), 'У аккаунта нет доступа к CRM автосервиса', true],
  ])('%s', async (_name, routes, message, cleared) => {
    const bridge = await submit(routes);
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(screen.getByRole('alert')).toHaveClass('desktop-auth-error');
    expect(bridge.count(CLEAR) > 0).toBe(cleared);
    expect(screen.getByRole('button', { name: 'Войти в CRM' })).toBeEnabled();
  });

  it('sends the normalised phone and enters the workspace', async () => {
    const bridge = await submit(loginAs('SERVICE'));
    await workspaceShown();
    const login = bridge.requests().find((r) => r.path === '/auth/password/login');
    expect(login?.method).toBe('POST');
    expect(JSON.parse(login?.body ?? '{}')).toEqual({ phone: '+79781234567', password: 'secret' });
    expect(bridge.count(CLEAR)).toBe(0);
  });

  it('gives an employee the same staff role as a restart would', async () => {
    window.location.hash = '#/orders';
    await submit(loginAs('CLIENT', { 'GET /partner/native-crm/staff/me': { status: 200, body: { role: 'MECHANIC' } } }));
    await workspaceShown();
    await waitFor(() => expect(window.location.hash).toBe('#/staff'));
  });

  it('lands an administrator on /admin without asking for station access', async () => {
    const bridge = await submit(loginAs('ADMIN', { 'GET /me': adminMe }));
    await workspaceShown();
    await waitFor(() => expect(window.location.hash).toBe('#/admin'));
    expect(bridge.paths()).not.toContain('GET /crm/access');
    expect(bridge.count(CLEAR)).toBe(0);
  });

  it('sends an incomplete number as typed', async () => {
    const bridge = await submit(
      { 'GET /auth/session': signedOut, 'POST /auth/password/login': { status: 401, body: { error: 'INVALID_CREDENTIALS' } } },
      '97812',
    );
    await screen.findByRole('alert');
    expect(screen.getByLabelText('Номер телефона')).toHaveValue('+7 (978) 12');
    const login = bridge.requests().find((r) => r.path === '/auth/password/login');
    expect(JSON.parse(login?.body ?? '{}').phone).toBe('+7 (978) 12');
  });

  it('masks the field and keeps at least "+7"', async () => {
    start({ 'GET /auth/session': signedOut });
    await signInShown();
    const field = screen.getByLabelText('Номер телефона');
    expect(field).toHaveValue('+7');
    expect(field).toHaveAttribute('placeholder', '+7 (___) ___-__-__');
    fireEvent.change(field, { target: { value: '89781234567' } });
    expect(field).toHaveValue('+7 (978) 123-45-67');
    fireEvent.change(field, { target: { value: '' } });
    expect(field).toHaveValue('+7');
  });

  it('disables the form while the sign-in runs', async () => {
    const answer = deferred<FakeAnswer>();
    const bridge = start({ 'GET /auth/session': signedOut, 'POST /auth/password/login': () => answer.promise });
    await signInShown();
    await userEvent.type(screen.getByLabelText('Номер телефона'), '9781234567');
    await userEvent.type(screen.getByLabelText('Пароль'), 'x');
    await userEvent.click(screen.getByRole('button', { name: 'Войти в CRM' }));
    expect(screen.getByLabelText('Номер телефона')).toBeDisabled();
    expect(screen.getByLabelText('Пароль')).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Войти в CRM' })).toBeDisabled();
    answer.resolve({ status: 401, body: { error: 'INVALID_CREDENTIALS' } });
    expect(await screen.findByRole('alert')).toHaveTextContent('Неверный телефон или пароль');
    expect(screen.getByLabelText('Пароль')).toBeEnabled();
    expect(bridge.paths().filter((p) => p === 'POST /auth/password/login')).toHaveLength(1);
  });
});

describe('sign-out', () => {
  it.each([
    ['logout answered', { status: 204 } as FakeRoute],
    ['logout failed', new Error('Нет связи с CRM API') as FakeRoute],
  ])('%s: clears the native session and shows the sign-in screen', async (_name, logout) => {
    const bridge = start({
      'GET /auth/session': session('SERVICE', 'Ольга'),
      'GET /crm/access': approved,
      'POST /auth/logout': logout,
    });
    await workspaceShown();
    await userEvent.click(screen.getByTitle('Выход из учётной записи'));
    await signInShown();
    const order = bridge.calls
      .map((c) => (c.cmd === 'crm_api_request' ? (c.args.request as { path: string }).path : c.cmd))
      .filter((c) => c === CLEAR || c === '/auth/logout');
    expect(order).toEqual(['/auth/logout', CLEAR]);
  });
});
