// The greeting that the server sends on a user's first message, with its optional button.
import { type FormEvent, useEffect, useState } from 'react';
import { getSupportSettings, saveSupportSettings } from '../../../core';
import type { ExclusiveWrite } from './useExclusiveWrite';

export const DEFAULT_GREETING = 'Здравствуйте! Чем я могу вам помочь?';

interface Greeting {
  firstMessage: string;
  buttonLabel: string;
  buttonUrl: string;
}

const textOf = (value: unknown, fallback = '') => (typeof value === 'string' ? value : fallback);

export function GreetingBlock({ write }: { write: ExclusiveWrite }) {
  const [greeting, setGreeting] = useState<Greeting>({ firstMessage: DEFAULT_GREETING, buttonLabel: '', buttonUrl: '' });
  const [result, setResult] = useState<'saved' | 'failed' | null>(null);

  useEffect(() => {
    let live = true;
    getSupportSettings<Record<string, unknown> | null>()
      .then((loaded) => {
        if (!live || !loaded || typeof loaded !== 'object') return;
        setGreeting({
          firstMessage: textOf(loaded.firstMessage, DEFAULT_GREETING),
          buttonLabel: textOf(loaded.buttonLabel),
          buttonUrl: textOf(loaded.buttonUrl),
        });
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  const change = (field: keyof Greeting) => (value: string) => setGreeting((current) => ({ ...current, [field]: value }));

  const save = (event: FormEvent) => {
    event.preventDefault();
    void write.run(async () => {
      setResult(null);
      try {
        await saveSupportSettings(greeting);
        setResult('saved');
      } catch {
        setResult('failed');
      }
    });
  };

  return (
    <form className="support-admin-settings" aria-labelledby="support-greeting-heading" onSubmit={save}>
      <h3 id="support-greeting-heading">Первое сообщение</h3>
      <p className="muted">Отправляется автоматически при первом обращении. К нему можно добавить кнопку.</p>
      <textarea
        aria-label="Первое сообщение"
        rows={3}
        value={greeting.firstMessage}
        onChange={(event) => change('firstMessage')(event.target.value)}
      />
      <div className="support-admin-settings-button">
        <input
          aria-label="Текст кнопки приветствия"
          placeholder="Текст кнопки — необязательно"
          value={greeting.buttonLabel}
          onChange={(event) => change('buttonLabel')(event.target.value)}
        />
        <input
          aria-label="Ссылка кнопки приветствия"
          placeholder="https://... или /страница"
          value={greeting.buttonUrl}
          onChange={(event) => change('buttonUrl')(event.target.value)}
        />
      </div>
      <div className="support-admin-settings-actions">
        <button type="submit" className="primary" disabled={write.busy}>
          Сохранить приветствие
        </button>
        {result === 'saved' && <span role="status">Сохранено</span>}
        {result === 'failed' && (
          <span role="alert" className="support-error">
            Ошибка сохранения
          </span>
        )}
      </div>
    </form>
  );
}
