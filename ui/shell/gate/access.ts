// The start-up access check and sign-in: who may enter the CRM workspace.
import { clearNativeSession, crmFetch, loadSession, type CrmUser } from '../../core';
import { normalizePhone } from '../../shared/phone';
import { jsonBody, readJson } from '../../shared/useCrm';

export const SignInText = {
  invalidCredentials: 'Неверный телефон или пароль',
  rateLimited: 'Слишком много попыток. Попробуйте позже.',
  loginFailed: 'Не удалось выполнить вход',
  sessionNotConfirmed:
    'Сервер принял пароль, но сеанс не подтвердился. Проверьте подключение или повторите вход.',
  sessionNotRecognised: 'Сеанс авторизации не распознан сервером (HTTP 401). Повторите вход.',
  suspended: 'Доступ к CRM приостановлен администратором',
  awaitingApproval: 'СТО ожидает одобрения администратора. Вход пока закрыт.',
  notInvited: 'Этот аккаунт ещё не приглашён в CRM автосервиса',
  noAccess: 'У аккаунта нет доступа к CRM автосервиса',
  generic: 'Ошибка входа в CRM',
} as const;

export const accessCheckFailed = (status: number) =>
  `Не удалось проверить разрешение на доступ к CRM (HTTP ${status}).`;

interface AccessAnswer {
  approved?: unknown;
  reason?: unknown;
}

/** The employee's staff role: null when the staff record is refused, "" when it names none. */
async function staffRole(): Promise<string | null> {
  const response = await crmFetch('/partner/native-crm/staff/me');
  if (!response.ok) return null;
  const body = await readJson(response);
  const role = body && typeof body === 'object' ? (body as { role?: unknown }).role : undefined;
  return role === undefined || role === null ? '' : String(role);
}

/**
 * The start-up check: the user who may enter, or null for signed out. A marketplace administrator
 * enters too; the workspace confines him to the administration screen. A failed call (lost
 * connection, an access answer that is no JSON) rejects.
 */
export async function checkAccess(): Promise<CrmUser | null> {
  const user = await loadSession();
  if (!user) return null;
  if (user.role === 'ADMIN') return user;
  if (user.role === 'SERVICE' || user.role === 'CLIENT') {
    const response = await crmFetch('/crm/access');
    if (!response.ok) return null;
    const access = (await response.json()) as AccessAnswer | null;
    if (!access?.approved) return null;
    if (user.role === 'SERVICE') return user;
    const role = await staffRole();
    if (role !== null) return { ...user, staffRole: role };
  }
  await clearNativeSession();
  return null;
}

/** Signs in with the phone field's text and the password; rejects with the message to show. */
export async function signIn(phoneText: string, password: string): Promise<CrmUser> {
  const login = await crmFetch('/auth/password/login', jsonBody({ phone: normalizePhone(phoneText), password }));
  if (!login.ok) {
    const body = await readJson(login);
    const code = body && typeof body === 'object' ? (body as { error?: unknown }).error : undefined;
    if (code === 'INVALID_CREDENTIALS') throw new Error(SignInText.invalidCredentials);
    if (code === 'RATE_LIMITED') throw new Error(SignInText.rateLimited);
    throw new Error(SignInText.loginFailed);
  }

  const user = await loadSession();
  if (!user) {
    await clearNativeSession();
    throw new Error(SignInText.sessionNotConfirmed);
  }
  // A marketplace administrator has no station: the workspace holds him on the administration screen.
  if (user.role === 'ADMIN') return user;

  const accessResponse = await crmFetch('/crm/access');
  if (!accessResponse.ok) {
    throw new Error(accessResponse.status === 401 ? SignInText.sessionNotRecognised : accessCheckFailed(accessResponse.status));
  }
  const access = (await accessResponse.json()) as AccessAnswer | null;
  if (!access?.approved) {
    await clearNativeSession();
    throw new Error(access?.reason === 'CRM_SUSPENDED' ? SignInText.suspended : SignInText.awaitingApproval);
  }

  if (user.role === 'CLIENT') {
    const role = await staffRole();
    if (role === null) {
      await clearNativeSession();
      throw new Error(SignInText.notInvited);
    }
    return { ...user, staffRole: role };
  }
  if (user.role !== 'SERVICE') {
    await clearNativeSession();
    throw new Error(SignInText.noAccess);
  }
  return user;
}

/** Sign-out: the server's logout (its failure ignored), then the native session. */
export async function signOut(): Promise<void> {
  try {
    await crmFetch('/auth/logout', { method: 'POST' });
  } catch {
    // the native session is cleared in any case
  }
  await clearNativeSession();
}
