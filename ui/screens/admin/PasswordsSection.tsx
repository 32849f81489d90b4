// Users' passwords: search, pages of 50, and a new password confirmed with the administrator's own.
import { useState, type FormEvent } from 'react';
import { CrmRequestError, useCrmQuery } from '../../shared/useCrm';
import { AdminSection } from './adminPieces';
import type { PasswordUser, PasswordUsersPage } from './adminTypes';
import type { AdminPanel } from './useAdminPanel';
import { MessageLine } from './MessageLine';

export const PAGE_SIZE = 50;
const USERS_FAILED = 'Не удалось загрузить пользователей. Проверьте права администратора.';

/** A refused change names the server's code; a thrown error its message; anything else a fixed text. */
export function passwordFailure(failure: unknown): string {
  if (failure instanceof CrmRequestError) return failure.code || 'PASSWORD_UPDATE_FAILED';
  if (failure instanceof Error) return failure.message || 'PASSWORD_UPDATE_FAILED';
  return 'Ошибка смены пароля';
}

/** "Вперёд" is closed once the pages so far hold the whole total. */
export function hasNextPage(page: number, total: number): boolean {
  return page * PAGE_SIZE < total;
}

export function PasswordsSection({ panel }: { panel: AdminPanel }) {
  const [field, setField] = useState('');
  const [search, setSearch] = useState({ q: '', page: 1 });
  const users = useCrmQuery<PasswordUsersPage>(`/admin/users/passwords?q=${encodeURIComponent(search.q)}&page=${search.page}`, {
    keepPrevious: true,
    describe: () => USERS_FAILED,
  });
  const [chosen, setChosen] = useState<PasswordUser | null>(null);
  const [password, setPassword] = useState('');
  const [adminPassword, setAdminPassword] = useState('');
  const [saving, setSaving] = useState(false);

  const items = Array.isArray(users.data?.items) ? users.data.items : [];
  const total = Number(users.data?.total ?? 0) || 0;
  const own = panel.message.line === 'passwords';

  const choose = (user: PasswordUser | null) => {
    setChosen(user);
    setPassword('');
    setAdminPassword('');
    panel.say('', 'passwords');
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!chosen || password.length < 10 || password.length > 128) return;
    setSaving(true);
    const done = await panel.change({
      path: `/admin/users/${encodeURIComponent(chosen.id)}/password`,
      method: 'PATCH',
      body: { password, adminPassword },
      success: 'Пароль пользователя изменён. Старые сеансы завершены.',
      failure: passwordFailure,
      line: 'passwords',
    });
    setSaving(false);
    if (!done) return;
    setChosen(null);
    setPassword('');
    setAdminPassword('');
    void users.reload();
  };

  return (
    <AdminSection
      id="user-passwords"
      title="Пароли пользователей"
      note="Выберите пользователя. Для изменения нужен ваш пароль администратора. После смены все его сеансы будут закрыты."
    >
      <form
        className="admin-row"
        onSubmit={(event) => {
          event.preventDefault();
          setSearch({ q: field, page: 1 });
        }}
      >
        <input type="search" placeholder="Имя или телефон" aria-label="Имя или телефон" value={field} onChange={(event) => setField(event.target.value)} />
        <button type="submit">Найти</button>
      </form>
      <ul className="admin-users">
        {items.map((user) => (
          <li key={user.id}>
            <div>
              <b>{user.name ?? ''}</b>
              <div className="muted">
                {user.phone ?? ''} · {user.role ?? ''} · {user.hasPassword ? 'Пароль задан' : 'Пароль ещё не задан'}
              </div>
            </div>
            <button type="button" onClick={() => choose(user)}>
              Сменить пароль
            </button>
          </li>
        ))}
      </ul>
      <div className="admin-row">
        <span>Всего пользователей: {total}</span>
        <button type="button" disabled={search.page <= 1} onClick={() => setSearch((s) => ({ ...s, page: s.page - 1 }))}>
          Назад
        </button>
        <button type="button" disabled={!hasNextPage(search.page, total)} onClick={() => setSearch((s) => ({ ...s, page: s.page + 1 }))}>
          Вперёд
        </button>
      </div>
      {chosen ? (
        <form className="admin-card admin-password-form" onSubmit={submit}>
          <b>Новый пароль: {chosen.name ?? ''}</b>
          <label className="admin-field">
            Новый пароль{' '}
            <input
              type="password"
              autoComplete="new-password"
              minLength={10}
              maxLength={128}
              required
              value={password}
              onChange={(event) => setPassword(event.target.value)}
            />
          </label>
          <label className="admin-field">
            Ваш пароль администратора{' '}
            <input
              type="password"
              autoComplete="current-password"
              required
              value={adminPassword}
              onChange={(event) => setAdminPassword(event.target.value)}
            />
          </label>
          <div className="admin-row">
            <button type="submit" className="primary" disabled={saving || panel.busy}>
              {saving ? 'Сохраняем…' : 'Сохранить пароль'}
            </button>
            <button type="button" onClick={() => choose(null)}>
              Отмена
            </button>
          </div>
        </form>
      ) : null}
      <MessageLine error={own ? panel.message.error || users.error : users.error} notice={own ? panel.message.notice : ''} />
    </AdminSection>
  );
}
