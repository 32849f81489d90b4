// The notification centre (route /notifications, drawn without the frame): the hook's list to read and open.
import { useNavigate } from 'react-router-dom';
import { formatMoscowDateTimeSeconds } from '../../shared/moscowTime';
import { ChecksIcon, RefreshIcon } from '../../shared/icons';
import { crmJson } from '../../shared/useCrm';
import { isSafeRoute, isUnread, type CrmNotice } from './notices';
import { useNotificationsContext } from './useNotifications';
import './notifications.css';

/** Sends a mark without waiting for it, then polls whatever the answer. */
function sendMark(path: string, poll: () => void): void {
  crmJson(path, { method: 'PATCH' })
    .catch(() => undefined)
    .then(poll);
}

export function NotificationCentre() {
  const notifications = useNotificationsContext();
  const navigate = useNavigate();
  const items = notifications?.items ?? [];
  const refresh = notifications?.refresh ?? (() => undefined);

  const open = (item: CrmNotice) => {
    if (isUnread(item)) sendMark(`/notifications/${encodeURIComponent(item.id)}/read`, refresh);
    if (isSafeRoute(item.href)) navigate(item.href);
  };

  return (
    <main className="desktop-notice-center">
      <div className="desktop-notice-head">
        <h1>Уведомления</h1>
        <button type="button" onClick={() => sendMark('/notifications/read-all', refresh)}>
          <ChecksIcon size={17} />
          Прочитать все
        </button>
      </div>
      {items.length === 0 ? (
        <p className="desktop-notice-empty">Новых уведомлений пока нет.</p>
      ) : (
        items.map((item) => (
          <article key={item.id} className={isUnread(item) ? 'unread' : undefined}>
            <b>{item.title}</b>
            <p>{item.text}</p>
            <time dateTime={item.createdAt}>{formatMoscowDateTimeSeconds(item.createdAt)}</time>
            <button type="button" onClick={() => open(item)}>
              Открыть
            </button>
          </article>
        ))
      )}
      <div className="desktop-notice-foot">
        <button type="button" onClick={refresh}>
          <RefreshIcon size={17} /> Обновить
        </button>
      </div>
    </main>
  );
}
