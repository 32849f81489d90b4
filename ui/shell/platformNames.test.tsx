// The texts that name the desktop platform: the Windows client's wording letter for letter, and a
// Linux host's own wording, which names neither Windows nor its credential store.
import { render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { installBridge } from '../test/fakeBridge';
import { platformTexts } from '../shared/platformTexts';
import { App } from './App';

function start(platform: string | undefined, signedIn: boolean) {
  installBridge(
    signedIn
      ? {
          'GET /auth/session': { status: 200, body: { authenticated: true, user: { role: 'SERVICE', name: 'Иван Петров' } } },
          'GET /crm/access': { status: 200, body: { approved: true } },
        }
      : { 'GET /auth/session': { status: 401, body: { error: 'UNAUTHORIZED' } } },
  );
  if (platform !== undefined) window.__KCRM__ = { ...window.__KCRM__!, platform };
  render(<App />);
}

const WINDOWS = {
  kicker: 'КАЛДЕРОВИН · WINDOWS',
  lead: 'Заказы, автомобили, склад, записи и финансы — в локальном приложении Windows.',
  footnote: 'Вход по телефону и паролю. Сессия защищена хранилищем учётных данных Windows.',
  pill: 'Windows · Иван Петров',
};
const LINUX = {
  kicker: 'КАЛДЕРОВИН · LINUX',
  lead: 'Заказы, автомобили, склад, записи и финансы — в локальном приложении для Linux.',
  footnote: 'Вход по телефону и паролю. Сессия защищена связкой ключей рабочего стола (Secret Service).',
  pill: 'Linux · Иван Петров',
};

afterEach(() => {
  delete window.__KCRM__;
});

describe('platform names', () => {
  it.each([
    ['no platform handed (tests, a plain browser)', undefined, WINDOWS],
    ['a Windows host', 'windows', WINDOWS],
    ['a Linux host', 'linux', LINUX],
    ['a platform the page does not know', 'macos', WINDOWS],
  ])('%s: sign-in card', async (_name, platform, texts) => {
    start(platform, false);
    expect(await screen.findByText(texts.kicker)).toHaveClass('desktop-auth-kicker');
    expect(screen.getByText(texts.lead)).toBeInTheDocument();
    expect(screen.getByText(texts.footnote)).toHaveClass('desktop-auth-footnote');
    if (texts === LINUX) expect(document.body.textContent).not.toMatch(/windows/i);
  });

  it.each([
    ['windows', WINDOWS, 'Обновление Windows CRM'],
    ['linux', LINUX, 'Обновление CRM для Linux'],
  ])('%s: status pill, update panel and bell of the workspace', async (platform, texts, updatePanel) => {
    start(platform, true);
    expect(await screen.findByText(texts.pill, undefined, { timeout: 5000 })).toHaveClass('desktop-app-label');
    expect(screen.getByRole('complementary', { name: updatePanel })).toBeInTheDocument();
    const bell = document.querySelector(`[title="${platformTexts().notificationsOff}"], [title="${platformTexts().notificationsOn}"]`);
    expect(bell).not.toBeNull();
  });

  it('gives every Linux text its own wording, none naming Windows', () => {
    window.__KCRM__ = { invoke: () => Promise.resolve(null), platform: 'linux' };
    for (const text of Object.values(platformTexts())) expect(text).not.toMatch(/windows/i);
    delete window.__KCRM__;
    for (const text of Object.values(platformTexts())) expect(text).toMatch(/windows/i);
  });
});
