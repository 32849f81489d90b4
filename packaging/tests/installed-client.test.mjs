// The client as a package installs it: started from the unpacked root with the system's
// libraries, it shows the sign-in screen and names itself and its platform.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { env, openAt, withClient } from '../../e2e/lib/client.mjs';

test('the installed client starts and shows the sign-in screen', (t) =>
  withClient(t, async (session) => {
    assert.match(env.client, /\/usr\/bin\/kalderovin-crm$/);
    assert.equal((await session.invoke('crm_clear_session')).ok, true);
    await openAt(session, '/');
    await session.waitFor(
      `const heading = [...document.querySelectorAll('h1')].find((h) => h.textContent === 'Вход в CRM');
       return !!heading && !!document.querySelector('#desktop-phone') && !!document.querySelector('#desktop-password');`,
      [],
      { timeoutMs: 20000 },
    );
    const page = await session.execute(
      `return { kicker: document.querySelector('.desktop-auth-kicker').textContent, lang: document.documentElement.lang,
                language: navigator.language };`,
    );
    assert.deepEqual(page, { kicker: 'КАЛДЕРОВИН · LINUX', lang: 'ru', language: 'ru-RU' });
  }));
