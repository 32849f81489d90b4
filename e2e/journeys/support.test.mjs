// The support desk through the real client: the demo administrator opens /admin, a guest of the public
// chat (a socket.io client in this process, as the site's chat is) writes, the message arrives in the
// desk live over the desk's own realtime channel, the administrator answers and the guest hears it.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { credentials, openAt, withClient } from '../lib/client.mjs';
import { CLICK_TEXT, api, fillField } from '../lib/page.mjs';

// The web UI's own pinned client library.
const { io } = createRequire(new URL('../../ui/package.json', import.meta.url))('socket.io-client');

const WAIT = { timeoutMs: 20000 };

// A guest of the public chat on the "/support" channel: joins with a name and keeps every thread
// the server sends for it.
function openGuest({ crmApiOrigin, webCrmOrigin, name }) {
  const socket = io(`${crmApiOrigin}/support`, {
    transports: ['websocket'],
    ca: readFileSync(process.env.KCRM_E2E_CA),
    extraHeaders: { Origin: webCrmOrigin },
    reconnectionDelay: 900,
    reconnectionDelayMax: 5000,
  });
  const threads = [];
  const errors = [];
  socket.on('connect', () => socket.emit('support:join', { name }));
  socket.on('support:thread', (thread) => thread && threads.push(thread));
  socket.on('support:error', (error) => errors.push(error));
  return {
    socket,
    threads,
    errors,
    say: (text) => socket.emit('support:message', { text }),
    close: () => socket.close(),
  };
}

// Waits until `check()` is true, calling `meanwhile()` every `everyMs` while it is not.
async function until(check, { timeoutMs, everyMs = 4000, meanwhile = () => {} }) {
  const deadline = Date.now() + timeoutMs;
  let next = 0;
  while (Date.now() < deadline) {
    if (await check()) return;
    if (Date.now() >= next) {
      meanwhile();
      next = Date.now() + everyMs;
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.fail('the condition did not hold in time');
}

test('the administrator sees a guest\'s message arrive live and answers it', (t) =>
  withClient(t, async (session) => {
    const admin = credentials().admin;
    assert.ok(admin, 'the demo has an administrator');
    await session.invoke('crm_clear_session');
    const login = await api(session, 'POST', '/auth/password/login', { phone: admin.phone, password: admin.password });
    assert.equal(login.status, 200, JSON.stringify(login.body));
    await openAt(session, '/admin');
    await session.waitFor(`return !!document.querySelector('.support-admin-wrap .support-thread-list');`, [], WAIT);
    const origins = await session.execute('return window.__KCRM__.origins;');

    const name = `Гость ${Date.now()}`;
    const question = `Есть запись на завтра? ${Date.now()}`;
    const guest = openGuest({ crmApiOrigin: origins.crmApi, webCrmOrigin: origins.webCrm, name });
    t.after(() => guest.close());

    // The desk loaded its list before the guest wrote: the thread can reach it only through the
    // realtime feed. Until the desk's channel has joined, a message finds no listener, so the guest
    // writes again (every message changes the thread and sends the list anew).
    let sent = 0;
    await until(
      () =>
        session.execute(
          `return [...document.querySelectorAll('.support-thread strong')].some((e) => e.textContent === arguments[0]);`,
          [name],
        ),
      {
        ...WAIT,
        meanwhile: () => {
          if (guest.socket.connected) guest.say(sent++ === 0 ? question : `${question} (${sent})`);
        },
      },
    );
    assert.deepEqual(guest.errors, []);

    // The thread that gained an unread message is selected and read.
    await session.waitFor(
      `const chat = document.querySelector('.support-admin-chat');
       return !!chat && chat.querySelector('.support-admin-chat-who strong')?.textContent === arguments[0] &&
         [...chat.querySelectorAll('.support-admin-message.user')].some((m) => m.textContent.includes(arguments[1]));`,
      [name, question],
      WAIT,
    );

    const answer = `Да, приезжайте к 10:00 ${Date.now()}`;
    await fillField(session, '.support-admin-reply textarea', answer);
    assert.ok(await session.execute(CLICK_TEXT, ['.support-admin-reply button[type="submit"]', 'Отправить']));
    await session.waitFor(
      `return [...document.querySelectorAll('.support-admin-message.admin')].some((m) => m.textContent.includes(arguments[0]));`,
      [answer],
      WAIT,
    );
    assert.equal(await session.execute(`return document.querySelector('.support-admin-reply textarea').value;`), '');

    await until(
      () => guest.threads.some((thread) => thread.messages?.some((m) => m.author === 'admin' && m.text === answer)),
      WAIT,
    );
    await session.invoke('crm_clear_session');
  }));
