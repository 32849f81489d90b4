// The answer form "Ответ админа": the text and, when opened, one link button.
import { type FormEvent, useState } from 'react';
import { replySupportThread } from '../../../core';
import { LinkIcon, SendIcon } from '../../../shared/icons';
import { buildActionMessage } from './actionMessage';
import { safeSupportLink } from './safeLink';
import type { ThreadId } from './threads';
import type { ExclusiveWrite } from './useExclusiveWrite';

export const REPLY_FAILED = 'Не удалось отправить ответ.';
export const BUTTON_INCOMPLETE = 'Введите текст кнопки и корректную ссылку.';

interface ReplyFormProps {
  threadId: ThreadId;
  write: ExclusiveWrite;
  onAnswered: (thread: unknown) => void;
}

/** The text to send, or the error that keeps anything from being sent (null: nothing to send). */
export function replyText(text: string, button: { open: boolean; label: string; url: string }): { send: string } | { error: string } | null {
  if (button.open) {
    const link = safeSupportLink(button.url);
    if (button.label.trim() === '' || link === '') return { error: BUTTON_INCOMPLETE };
    return { send: buildActionMessage(text, button.label, link) };
  }
  const trimmed = text.trim();
  return trimmed === '' ? null : { send: trimmed };
}

export function ReplyForm({ threadId, write, onAnswered }: ReplyFormProps) {
  const [text, setText] = useState('');
  const [buttonOpen, setButtonOpen] = useState(false);
  const [label, setLabel] = useState('');
  const [url, setUrl] = useState('');
  const [error, setError] = useState('');

  const toggleButton = () => {
    setButtonOpen((open) => !open);
    setError('');
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const outcome = replyText(text, { open: buttonOpen, label, url });
    if (outcome === null) return;
    if ('error' in outcome) {
      setError(outcome.error);
      return;
    }
    void write.run(async () => {
      setError('');
      try {
        onAnswered(await replySupportThread(threadId, outcome.send));
        setText('');
        setLabel('');
        setUrl('');
        setButtonOpen(false);
      } catch {
        setError(REPLY_FAILED);
      }
    });
  };

  return (
    <form className="support-admin-reply" aria-label="Ответ админа" onSubmit={submit}>
      {error !== '' && (
        <p className="support-error" role="alert">
          {error}
        </p>
      )}
      <textarea
        aria-label="Ответ"
        placeholder="Напишите ответ пользователю..."
        rows={3}
        value={text}
        onChange={(event) => setText(event.target.value)}
      />
      {buttonOpen && (
        <div className="support-admin-reply-button">
          <input aria-label="Текст кнопки" placeholder="Текст кнопки" value={label} onChange={(event) => setLabel(event.target.value)} />
          <input
            aria-label="Ссылка кнопки"
            placeholder="https://... или /страница"
            value={url}
            onChange={(event) => setUrl(event.target.value)}
          />
        </div>
      )}
      <div className="support-admin-reply-actions">
        <button
          type="button"
          className={buttonOpen ? 'support-admin-link-toggle active' : 'support-admin-link-toggle'}
          aria-pressed={buttonOpen}
          onClick={toggleButton}
        >
          <LinkIcon size={16} />
          {buttonOpen ? 'Убрать кнопку' : 'Кнопка-ссылка'}
        </button>
        <button type="submit" className="primary" disabled={write.busy}>
          <SendIcon size={16} /> Отправить
        </button>
      </div>
    </form>
  );
}
