// One message of a thread: its text, its link button, the author and the time.
import { ExternalLinkIcon } from '../../../shared/icons';
import { formatMoscowDayMonthTime } from '../../../shared/moscowTime';
import { readSupportMessage } from './actionMessage';
import { opensNewWindow } from './safeLink';
import type { SupportMessage } from './threads';

export function MessageBubble({ message, userName }: { message: SupportMessage; userName: string }) {
  const fromAdmin = message.author === 'admin';
  const view = readSupportMessage(message.text);
  const external = opensNewWindow(view.url);
  return (
    <div className={`support-admin-message ${fromAdmin ? 'admin' : 'user'}`}>
      {view.text !== '' && <p className="support-admin-message-text">{view.text}</p>}
      {view.url !== '' && view.buttonLabel !== '' && (
        <a
          className="support-admin-message-button"
          href={view.url}
          {...(external ? { target: '_blank', rel: 'noopener noreferrer' } : {})}
        >
          {view.buttonLabel}
          {external && <ExternalLinkIcon size={14} />}
        </a>
      )}
      <span className="support-admin-message-meta">
        {fromAdmin ? 'Администратор' : userName}
        {' · '}
        {formatMoscowDayMonthTime(message.createdAt)}
      </span>
    </div>
  );
}
