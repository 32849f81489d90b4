// Notifications through the real binary: a lead created on the server shows on the bell after the
// refresh button, and the centre opens it in-app.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';
import { api, signInOwner } from '../lib/page.mjs';

// The unread count on the bell of the action bar (0 without a badge).
const COUNT = `const b = document.querySelector('.desktop-actions .desktop-notice-actions .desktop-unread');
               return b ? Number(b.textContent) : 0;`;
const countIs = (n) => `return (() => { ${COUNT} })() === ${n};`;

test('a new lead shows on the bell after a refresh and opens from the centre', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    try {
      await openAt(session, '/orders');
      await session.waitFor(`return !!document.querySelector('.desktop-notice-actions .desktop-unread');`, [], {
        timeoutMs: 20000,
      });
      const before = await session.execute(COUNT);
      assert.ok(before > 0, `the demo notifications show: ${before}`);

      const lead = await api(session, 'POST', '/partner/native-crm/leads', {
        name: 'Сергей Волков',
        subject: 'Стук в подвеске',
      });
      assert.equal(lead.status, 201, JSON.stringify(lead.body));

      // Well inside the 60-second rhythm: only the refresh button can have polled.
      await session.execute(`document.querySelector('.desktop-actions [title="Обновить CRM"]').click();`);
      await session.waitFor(countIs(before + 1), [], { timeoutMs: 10000 });

      await session.execute(`document.querySelector('.desktop-notice-actions button').click();`);
      await session.waitFor(`return location.hash === '#/notifications' && !!document.querySelector('.desktop-notice-center article');`);
      const first = await session.execute(`return document.querySelector('.desktop-notice-center article').textContent;`);
      assert.match(first, /Новая заявка/);
      assert.match(first, /Сергей Волков — Стук в подвеске/);

      await session.execute(`document.querySelector('.desktop-notice-center article button').click();`);
      await session.waitFor(`return location.hash === ${JSON.stringify(`#/leads?leadId=${lead.body.id}`)};`);
      await openAt(session, '/orders');
      // Opening marked it read on the server: the next poll counts one less.
      await session.waitFor(countIs(before), [], { timeoutMs: 20000 });
    } finally {
      await api(session, 'POST', '/auth/logout');
      await session.invoke('crm_clear_session');
    }
  }));
