// The administration panel through the real client: an owner who opens /admin leaves the page for
// /partner and lands on the dashboard after the start-up check, and the panel's API refuses him;
// the demo administrator signs in, lands on /admin, sees the platform figures and verifies a station.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ELEMENT_KEY } from '../lib/webdriver.mjs';
import { credentials, openAt, withClient } from '../lib/client.mjs';
import { CLICK_TEXT, api, signInOwner } from '../lib/page.mjs';

const hashPath = `return location.hash.replace(/^#/, '').split('?')[0] || '/';`;

async function type(session, selector, text) {
  const id = (await session.request('POST', '/element', { using: 'css selector', value: selector }))[ELEMENT_KEY];
  await session.request('POST', `/element/${id}/clear`, {});
  await session.request('POST', `/element/${id}/value`, { text });
}

test('an owner opening /admin ends on the dashboard and is refused the figures', (t) =>
  withClient(t, async (session) => {
    await session.invoke('crm_clear_session');
    await signInOwner(session);
    await openAt(session, '/admin');
    // The guard replaces the document address; the asset scheme answers it with the start page,
    // whose start-up check opens the dashboard in the frame.
    await session.waitFor(
      `return location.pathname === '/partner' && document.readyState === 'complete' && !!document.querySelector('.sto-shell');`,
      [],
      { timeoutMs: 20000 },
    );
    assert.equal(await session.execute(hashPath), '/');
    assert.equal(await session.execute(`return !!document.querySelector('.dashboard .dash-main');`), false);

    const stats = await api(session, 'GET', '/admin/stats');
    assert.equal(stats.status, 403, JSON.stringify(stats.body));
    assert.equal(stats.body?.error, 'ADMIN_ONLY');
  }));

test('the demo administrator signs in, lands on /admin, sees the figures and verifies a station', (t) =>
  withClient(t, async (session) => {
    const admin = credentials().admin;
    assert.ok(admin, 'the demo has an administrator');
    await session.invoke('crm_clear_session');
    await openAt(session, '/');
    await session.waitFor(`return !!document.querySelector('form.desktop-auth-card');`, [], { timeoutMs: 20000 });
    await type(session, 'form.desktop-auth-card input[type="tel"]', admin.phone.replace(/^\+7/, ''));
    await type(session, 'form.desktop-auth-card input[type="password"]', admin.password);
    await session.waitFor(CLICK_TEXT, ['form.desktop-auth-card button[type="submit"]', 'Войти в CRM'], { timeoutMs: 20000 });

    await session.waitFor(`return location.hash === '#/admin' && !!document.querySelector('.dashboard .dash-main');`, [], {
      timeoutMs: 20000,
    });
    assert.equal(await session.execute(`return !!document.querySelector('.sto-shell');`), false);

    // The figure cards show what the API counts.
    const stats = await api(session, 'GET', '/admin/stats');
    assert.equal(stats.status, 200, JSON.stringify(stats.body));
    const expected = [stats.body.users, stats.body.services, stats.body.openRequests].map(String);
    await session.waitFor(
      `return JSON.stringify([...document.querySelectorAll('.dashboard .metric strong')].map((e) => e.textContent)) === arguments[0];`,
      [JSON.stringify(expected)],
      { timeoutMs: 20000 },
    );

    // A station of the moderation list is verified (its mark taken off first if it has one).
    const rows = `[...document.querySelectorAll('#service-moderation article')]`;
    await session.waitFor(`return ${rows}.length > 0;`, [], { timeoutMs: 20000 });
    const name = await session.execute(`return ${rows}[0].querySelector('b').textContent;`);
    const row = `${rows}.find((r) => r.querySelector('b').textContent === arguments[0])`;
    const pressInRow = `const r = ${row}; const b = r && [...r.querySelectorAll('button')].find((x) => x.textContent === arguments[1] && !x.disabled);
      if (!b) return false; b.click(); return true;`;
    const status = `return document.querySelector('.dash-main > [role="status"]')?.textContent === arguments[0];`;
    if (await session.execute(`return ${row}.textContent.includes('✓ Проверен');`, [name])) {
      await session.waitFor(pressInRow, [name, 'Снять проверку'], { timeoutMs: 20000 });
      await session.waitFor(status, ['Подтверждение снято'], { timeoutMs: 20000 });
      await session.waitFor(`return ${row}.textContent.includes('Не подтверждён');`, [name], { timeoutMs: 20000 });
    }
    await session.waitFor(pressInRow, [name, 'Подтвердить'], { timeoutMs: 20000 });
    await session.waitFor(status, ['Сервис подтверждён'], { timeoutMs: 20000 });
    await session.waitFor(`return ${row}.textContent.includes('✓ Проверен');`, [name], { timeoutMs: 20000 });

    const services = await api(session, 'GET', '/admin/services');
    assert.equal(services.status, 200);
    assert.equal(services.body.find((s) => s.name === name)?.verified, true);
    // The next journey's client must not start with the administrator's stored session.
    await session.invoke('crm_clear_session');
  }));
