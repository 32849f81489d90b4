// The right column: the shown thread's header, its messages and the answer form.
import { useEffect, useRef } from 'react';
import { closeSupportThread } from '../../../core';
import { CheckIcon, MessageIcon } from '../../../shared/icons';
import { MessageBubble } from './MessageBubble';
import { ReplyForm } from './ReplyForm';
import { avatarOf, isClosed, type SupportThread } from './threads';
import type { ExclusiveWrite } from './useExclusiveWrite';

interface ThreadChatProps {
  thread: SupportThread | null;
  write: ExclusiveWrite;
  onAnswered: (thread: unknown) => void;
}

export function ThreadChat({ thread, write, onAnswered }: ThreadChatProps) {
  const messages = useRef<HTMLDivElement>(null);
  const count = thread?.messages.length ?? 0;
  const id = thread?.id;

  useEffect(() => {
    const area = messages.current;
    if (area && typeof area.scrollTo === 'function') area.scrollTo({ top: area.scrollHeight, behavior: 'smooth' });
  }, [id, count]);

  if (!thread) {
    return (
      <div className="support-admin-chat">
        <div className="support-no-thread">
          <MessageIcon size={40} />
          <strong>Выберите диалог</strong>
          <span>Обращения появятся слева.</span>
        </div>
      </div>
    );
  }

  const close = () => {
    void write.run(async () => {
      try {
        onAnswered(await closeSupportThread(thread.id));
      } catch {
        // A failed close shows nothing; the thread stays as it was.
      }
    });
  };

  return (
    <div className="support-admin-chat">
      <header className="support-admin-chat-head">
        <span className="support-avatar large">{avatarOf(thread)}</span>
        <div className="support-admin-chat-who">
          <strong>{thread.userName}</strong>
          <span className="muted">
            {thread.userPhone || 'Телефон не указан'}
            {' · '}
            {thread.userEmail || 'Email не указан'}
          </span>
          <span className="support-admin-chat-status">{isClosed(thread) ? 'Диалог закрыт' : 'Диалог активен'}</span>
        </div>
        <button type="button" className="support-admin-close" disabled={write.busy} onClick={close}>
          <CheckIcon size={16} /> Закрыть
        </button>
      </header>
      <div className="support-admin-messages" ref={messages}>
        {thread.messages.map((message) => (
          <MessageBubble key={String(message.id)} message={message} userName={thread.userName} />
        ))}
      </div>
      <ReplyForm threadId={thread.id} write={write} onAnswered={onAnswered} />
    </div>
  );
}
