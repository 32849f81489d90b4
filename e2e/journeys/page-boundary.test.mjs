// The host answers only its own page: foreign frames get no answer from the bridge, and neither
// the window nor a frame navigates away from the embedded page.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { PAGE, withClient } from '../lib/client.mjs';

// Sent from inside a sandboxed frame (an origin of its own): straight to the shell's message
// handler, and through the parent's bridge.
const FOREIGN_FRAME = `<script>
  const report = (kind, outcome) => parent.postMessage({ kind, ...outcome }, '*');
  const request = { request: { path: '/auth/session', method: 'GET' } };
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kcrm;
  if (!handler) {
    report('direct', { ok: false, message: 'no handler' });
  } else {
    handler.postMessage(JSON.stringify({ cmd: 'crm_api_request', args: request })).then(
      (value) => report('direct', { ok: true, value: JSON.stringify(value) }),
      (error) => report('direct', { ok: false, message: String(error && error.message) }));
  }
  try {
    parent.__KCRM__.invoke('crm_api_request', request).then(
      (value) => report('parent', { ok: true, value: JSON.stringify(value) }),
      (error) => report('parent', { ok: false, message: String(error && error.message) }));
  } catch (error) {
    report('parent', { ok: false, message: error.name });
  }
</script>`;

test('a foreign frame gets no answer from the bridge', (t) =>
  withClient(t, async (session) => {
    const outcomes = await session.executeAsync(
      `const [html, done] = arguments;
       const outcomes = {};
       window.addEventListener('message', (event) => {
         outcomes[event.data.kind] = event.data;
         if (outcomes.direct && outcomes.parent) done(outcomes);
       });
       const frame = document.createElement('iframe');
       frame.setAttribute('sandbox', 'allow-scripts');
       frame.srcdoc = html;
       document.body.appendChild(frame);`,
      [FOREIGN_FRAME],
      15000,
    );
    assert.equal(outcomes.direct.ok, false, JSON.stringify(outcomes.direct));
    if (outcomes.direct.message !== 'no handler') {
      assert.match(outcomes.direct.message, /not available to this page/);
    }
    assert.equal(outcomes.parent.ok, false, JSON.stringify(outcomes.parent));
    assert.equal(outcomes.parent.message, 'SecurityError');

    // A message without the own page's key, even from the page itself, is refused too.
    const unkeyed = await session.executeAsync(
      `const done = arguments[0];
       window.webkit.messageHandlers.kcrm
         .postMessage(JSON.stringify({ cmd: 'crm_api_request', args: { request: { path: '/auth/session', method: 'GET' } } }))
         .then(() => done('answered'), (error) => done(error.message));`,
    );
    assert.match(unkeyed, /not available to this page/);

    const own = await session.invoke('crm_api_request', { request: { path: '/auth/session', method: 'GET' } });
    assert.equal(own.ok, true, own.message);
  }));

test('neither the window nor a frame leaves the embedded page', (t) =>
  withClient(t, async (session) => {
    await session.execute(`window.__kcrmMarker = 'still the same page';`);
    for (const target of ['https://localhost:8443/auth/session', 'file:///etc/passwd', 'data:text/html,<p>x</p>']) {
      await session.execute(`location.href = arguments[0];`, [target]);
    }
    // A frame pointed at another origin stays the blank document its element made.
    await session.execute(
      `for (const src of ['https://localhost:8443/auth/session', 'data:text/html,<p>x</p>']) {
         const frame = document.createElement('iframe');
         frame.className = 'kcrm-foreign-frame';
         frame.src = src;
         document.body.appendChild(frame);
       }`,
    );
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(await session.currentUrl(), PAGE);
    assert.equal(await session.execute(`return window.__kcrmMarker;`), 'still the same page');
    const frames = await session.execute(
      `return [...document.querySelectorAll('iframe.kcrm-foreign-frame')].map((frame) => {
         try {
           return frame.contentWindow.location.href;
         } catch (error) {
           return 'loaded elsewhere: ' + error.name;
         }
       });`,
    );
    assert.deepEqual(frames, ['about:blank', 'about:blank']);

    const own = await session.invoke('crm_api_request', { request: { path: '/auth/session', method: 'GET' } });
    assert.equal(own.ok, true, own.message);
  }));
