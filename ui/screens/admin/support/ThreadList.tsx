// The left column: heading, search and the thread buttons.
import { formatMoscowDayMonthTime } from '../../../shared/moscowTime';
import { HeadsetIcon } from '../../../shared/icons';
import { avatarOf, isClosed, isSameThread, lastMessagePreview, type SupportThread, type ThreadId } from './threads';

interface ThreadListProps {
  threads: SupportThread[];
  shownId: ThreadId | null;
  query: string;
  onQuery: (query: string) => void;
  onSelect: (id: ThreadId) => void;
}

export function ThreadList({ threads, shownId, query, onQuery, onSelect }: ThreadListProps) {
  return (
    <div className="support-admin-side">
      <div className="support-admin-side-head">
        <div>
          <h2>Техподдержка</h2>
          <p className="muted">Входящие обращения пользователей и гостей.</p>
        </div>
        <HeadsetIcon size={28} />
      </div>
      <input
        type="search"
        className="support-admin-search"
        aria-label="Поиск обращений"
        placeholder="Имя, телефон или email"
        value={query}
        onChange={(event) => onQuery(event.target.value)}
      />
      <div className="support-thread-list">
        {threads.length === 0 && <p className="support-empty">Обращений пока нет.</p>}
        {threads.map((thread) => (
          <button
            type="button"
            key={String(thread.id)}
            className={isSameThread(thread.id, shownId) ? 'support-thread active' : 'support-thread'}
            aria-pressed={isSameThread(thread.id, shownId)}
            onClick={() => onSelect(thread.id)}
          >
            <span className="support-avatar">{avatarOf(thread)}</span>
            <span className="support-thread-text">
              <strong>{thread.userName}</strong>
              <span className="support-thread-preview">{lastMessagePreview(thread)}</span>
              <span className="support-thread-meta">
                {isClosed(thread) ? 'Закрыт' : 'Открыт'}
                {' · '}
                {formatMoscowDayMonthTime(thread.updatedAt)}
              </span>
            </span>
            {thread.unreadByAdmin > 0 && <span className="support-thread-badge">+{thread.unreadByAdmin}</span>}
          </button>
        ))}
      </div>
    </div>
  );
}
