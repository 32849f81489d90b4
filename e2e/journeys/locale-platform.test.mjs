// The Linux client speaks Russian whatever the machine's locale, and names its own platform:
// the sign-in card, the page's language, its number and date formats.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';

async function signedOutAt(session, route) {
  assert.equal((await session.invoke('crm_clear_session')).ok, true);
  await openAt(session, route);
}

test('the sign-in card names Linux and its keyring, in a Russian page', (t) =>
  withClient(t, async (session) => {
    await signedOutAt(session, '/');
    await session.waitFor(`return !!document.querySelector('.desktop-auth-kicker');`, [], { timeoutMs: 20000 });
    const page = await session.execute(
      `return {
         kicker: document.querySelector('.desktop-auth-kicker').textContent,
         footnote: document.querySelector('.desktop-auth-footnote').textContent,
         text: document.body.textContent,
         lang: document.documentElement.lang,
         title: document.title,
         platform: window.__KCRM__.platform,
       };`,
    );
    assert.equal(page.platform, 'linux');
    assert.equal(page.kicker, 'КАЛДЕРОВИН · LINUX');
    assert.equal(page.footnote, 'Вход по телефону и паролю. Сессия защищена связкой ключей рабочего стола (Secret Service).');
    assert.doesNotMatch(page.text, /windows/i);
    assert.equal(page.lang, 'ru');
    assert.equal(page.title, 'КАЛДЕРОВИН CRM — Linux');
  }));

test('languages, numbers and dates follow Russian whatever the machine locale', (t) =>
  withClient(t, async (session) => {
    const formats = await session.execute(
      `return {
         language: navigator.language,
         languages: navigator.languages,
         intl: new Intl.DateTimeFormat().resolvedOptions().locale,
         number: (1234567.5).toLocaleString(),
         date: new Date(Date.UTC(2026, 11, 31, 12)).toLocaleDateString(undefined, { timeZone: 'UTC' }),
       };`,
    );
    assert.equal(formats.language, 'ru-RU');
    assert.equal(formats.languages[0], 'ru-RU');
    assert.match(formats.intl, /^ru/);
    assert.equal(formats.number, '1\u00a0234\u00a0567,5');
    assert.equal(formats.date, '31.12.2026');
  }));
