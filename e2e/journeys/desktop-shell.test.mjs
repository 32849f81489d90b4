// The desktop shell through the real binary: embedded page, bridge, close-to-tray, single
// instance, tray refresh and quit with the stored session kept.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  PAGE,
  clientExitCode,
  credentials,
  decodeJson,
  keepScreenshot,
  launchAgain,
  startClient,
  withClient,
} from '../lib/client.mjs';

const isVisible = async (session) => (await session.invoke('automation:window_state')).value.visible;

test('the page loads from the embedded assets', (t) =>
  withClient(t, async (session) => {
    assert.equal(await session.currentUrl(), PAGE);
    const page = await session.executeAsync(
      `const done = arguments[0];
       fetch('/index.html').then(async (r) => done({
         protocol: location.protocol, secure: isSecureContext, type: r.headers.get('content-type'),
         status: r.status, html: (await r.text()).slice(0, 200), bridge: typeof window.__KCRM__.invoke }));`,
    );
    assert.equal(page.protocol, 'kalderovin:');
    assert.equal(page.secure, true);
    assert.equal(page.status, 200);
    assert.match(page.type, /^text\/html/);
    assert.match(page.html, /<html/i);
    assert.equal(page.bridge, 'function');
  }));

test('a deep route reload serves the page', (t) =>
  withClient(t, async (session) => {
    const index = await session.executeAsync(`const done = arguments[0]; fetch('/index.html').then((r) => r.text()).then(done);`);
    await session.navigate('kalderovin://localhost/partner/native-crm/orders/17');
    await session.waitFor(`return document.readyState === 'complete' && !!window.__KCRM__;`);
    const deep = await session.executeAsync(
      `const done = arguments[0];
       Promise.all(['/partner/native-crm/orders/17', '/images/brand/missing-picture.png'].map((p) => fetch(p).then((r) => r.text()))).then(done);`,
    );
    assert.deepEqual(deep, [index, index]);
    // The hash route survives a reload of the page.
    await session.navigate(PAGE + '#/orders/17?tab=payments');
    await session.execute('location.reload();');
    await session.waitFor(`return document.readyState === 'complete' && !!window.__KCRM__ && location.hash === '#/orders/17?tab=payments';`);
  }));

test('the bridge answers own commands and refuses the rest', (t) =>
  withClient(t, async (session) => {
    const answer = await session.invoke('crm_api_request', { request: { path: '/auth/session', method: 'GET' } });
    assert.equal(answer.ok, true, answer.message);
    assert.equal(typeof answer.value.status, 'number');
    assert.ok(answer.value.status >= 200 && answer.value.status < 500, `status ${answer.value.status}`);
    assert.match(answer.value.contentType, /json/);
    assert.equal(typeof decodeJson(answer.value.dataBase64), 'object');

    for (const command of ['plugin:window|close', 'plugin:window|set_size', 'plugin:updater|check', 'no_such_command']) {
      const refused = await session.invoke(command, { label: 'main' });
      assert.equal(refused.ok, false, command);
      assert.equal(refused.isError, true, command);
      assert.match(refused.message, /not allowed/, command);
    }
    const file = await session.invoke('plugin:opener|open_url', { url: 'file:///etc/passwd' });
    assert.equal(file.ok, false);
    assert.equal((await session.invoke('plugin:notification|is_permission_granted')).value, true);
    assert.equal((await session.invoke('plugin:window|show', { label: 'main' })).ok, true);
    // The page's own notification interface is granted and shows through the host.
    const permission = await session.execute(`return Notification.permission;`);
    assert.equal(permission, 'granted');
  }));

test('closing the window hides it and a second launch shows it again', (t) =>
  withClient(t, async (session) => {
    await session.execute(`window.__kcrmMarker = 'still the same page';`);
    assert.equal((await session.invoke('automation:close_window')).ok, true);
    await waitUntil(async () => !(await isVisible(session)), 'the window to hide');

    const second = await launchAgain();
    assert.equal(second.code, 0, second.stderr);
    await waitUntil(() => isVisible(session), 'the window to show again');
    assert.deepEqual((await session.windowHandles()).length, 1);
    assert.equal(await session.execute(`return window.__kcrmMarker;`), 'still the same page');
  }));

test("the tray's refresh delivers exactly one crm:refresh event", (t) =>
  withClient(t, async (session) => {
    await session.execute(`window.__kcrmRefreshes = 0; window.addEventListener('crm:refresh', () => { window.__kcrmRefreshes += 1; });`);
    await session.invoke('automation:close_window');
    await waitUntil(async () => !(await isVisible(session)), 'the window to hide');
    assert.equal((await session.invoke('automation:tray_item', { id: 'refresh' })).ok, true);
    await session.waitFor(`return window.__kcrmRefreshes > 0;`);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await session.execute(`return window.__kcrmRefreshes;`), 1);
    assert.equal(await isVisible(session), true);
  }));

test('quitting from the tray ends with code 0 and the next start keeps the session', async (t) => {
  const owner = credentials().owner;
  let session = await startClient();
  try {
    const login = await session.invoke('crm_api_request', {
      request: {
        path: '/auth/password/login',
        method: 'POST',
        contentType: 'application/json',
        body: JSON.stringify({ phone: owner.phone, password: owner.password }),
      },
    });
    assert.equal(login.ok, true, login.message);
    assert.equal(login.value.status, 200, JSON.stringify(decodeJson(login.value.dataBase64)));
    const signedIn = await session.invoke('crm_api_request', { request: { path: '/auth/session', method: 'GET' } });
    assert.equal(decodeJson(signedIn.value.dataBase64).authenticated, true);
    // The quit ends the page before the hook can answer: only the exit code counts.
    await session.invoke('automation:tray_item', { id: 'quit' }, 3000).catch(() => {});
    assert.equal(await clientExitCode(), 0);
  } catch (error) {
    await keepScreenshot(session, t.name);
    throw error;
  } finally {
    await session.delete();
  }

  session = await startClient();
  try {
    const again = await session.invoke('crm_api_request', { request: { path: '/auth/session', method: 'GET' } });
    assert.equal(again.ok, true, again.message);
    assert.equal(again.value.status, 200);
    const body = decodeJson(again.value.dataBase64);
    assert.equal(body.authenticated, true, JSON.stringify(body));
    assert.equal(body.user.name, owner.name);
    await session.invoke('crm_clear_session');
  } catch (error) {
    await keepScreenshot(session, `${t.name} (restart)`);
    throw error;
  } finally {
    await session.delete();
  }
});

async function waitUntil(check, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}
