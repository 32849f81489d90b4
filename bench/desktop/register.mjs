// The register of work orders under load, run through e2e/run.sh against a demo station seeded with
// thousands of past orders (KCRM_E2E_SEED_ARGS="--history-orders 5000"), in the real client:
// - first render of /orders: from the in-app navigation (and from a page reload) to the painted table,
//   and the share of it taken by the list's API call (through the bridge, then decoded);
// - the "Все" tab: from the click to the painted table of every order;
// - search: from each key pressed in the search field (real key events through WebDriver) to the
//   painted table, typing a word letter by letter and then erasing it.
// Prints one JSON line of figures and writes them to KCRM_BENCH_OUT.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { test } from 'node:test';
import { openAt, withClient } from '../../e2e/lib/client.mjs';
import { CLICK_TEXT, signInOwner } from '../../e2e/lib/page.mjs';

const RUNS = Number(process.env.KCRM_BENCH_RUNS || 5);
const MIN_ORDERS = Number(process.env.KCRM_BENCH_MIN_ORDERS || 5000);
const WORD = 'camry';
const BACKSPACE = '\uE003';

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => sorted(values)[Math.floor(values.length / 2)];
const round = (ms) => Math.round(ms * 10) / 10;

// In-page: resolves, once the register shows "Найдено <n> из <all>" with all ≥ MIN_ORDERS and the
// frame after it has been painted, with the time since `t0` (performance.now()).
const PAINTED_REGISTER = `
  const registerShown = (minimum) => {
    const line = [...document.querySelectorAll('.sto-orders-list p.sto-muted')].find((p) => p.textContent.startsWith('Найдено'));
    const match = line && /Найдено (\\d+) из (\\d+)/.exec(line.textContent);
    return match && Number(match[2]) >= minimum && document.querySelector('.sto-data-table tbody tr') ? Number(match[1]) : null;
  };
  const whenPainted = (t0, minimum, accept) => new Promise((resolve) => {
    const check = () => {
      const shown = registerShown(minimum);
      if (shown === null || !accept(shown)) return false;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => resolve({ ms: performance.now() - t0, shown }), 0));
      return true;
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    check();
  });`;

async function inAppFirstRender(session) {
  await session.execute(`location.hash = '#/';`);
  await session.waitFor(`return !document.querySelector('.sto-orders-list');`, [], { timeoutMs: 20000 });
  return session.executeAsync(
    `const [minimum, done] = arguments;
     ${PAINTED_REGISTER}
     const t0 = performance.now();
     location.hash = '#/orders';
     whenPainted(t0, minimum, () => true).then(done);`,
    [MIN_ORDERS],
    60000,
  );
}

async function reloadFirstRender(session) {
  await openAt(session, '/orders');
  return session.executeAsync(
    `const [minimum, done] = arguments;
     ${PAINTED_REGISTER}
     whenPainted(0, minimum, () => true).then(done);`,
    [MIN_ORDERS],
    60000,
  );
}

test('the register of thousands of work orders: first render, the "Все" tab and search keystrokes', (t) =>
  withClient(t, async (session) => {
    const figures = {};
    await signInOwner(session);
    await openAt(session, '/orders');
    const first = await reloadFirstRender(session);
    figures.register_orders = await session.execute(
      `return Number(/из (\\d+)/.exec([...document.querySelectorAll('.sto-orders-list p.sto-muted')]
         .find((p) => p.textContent.startsWith('Найдено')).textContent)[1]);`,
    );
    assert.ok(figures.register_orders >= MIN_ORDERS, `the register holds ${figures.register_orders} orders`);
    assert.ok(first.shown > 0);

    const reloads = [];
    const navigations = [];
    for (let i = 0; i < RUNS; i += 1) {
      reloads.push((await reloadFirstRender(session)).ms);
      navigations.push((await inAppFirstRender(session)).ms);
    }
    figures.first_render_in_app_ms = round(median(navigations));
    figures.first_render_reload_ms = round(median(reloads));

    // The share of the API call: the whole list through the bridge, then decoded and parsed the way
    // crmFetch and useCrmQuery do it.
    const calls = [];
    for (let i = 0; i < RUNS; i += 1) {
      calls.push(
        await session.executeAsync(
          `const done = arguments[0];
           const t0 = performance.now();
           window.__KCRM__.invoke('crm_api_request', { request: { path: '/partner/native-crm/orders', method: 'GET' } })
             .then(async (answer) => {
               const t1 = performance.now();
               const binary = atob(answer.dataBase64);
               const bytes = new Uint8Array(binary.length);
               for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
               const list = await new Response(bytes).json();
               done({ bridge: t1 - t0, decode: performance.now() - t1, bytes: Math.floor(answer.dataBase64.length * 3 / 4), orders: list.length });
             }, (error) => done({ error: String(error) }));`,
          [],
          60000,
        ),
      );
    }
    assert.ok(calls.every((call) => call.orders >= MIN_ORDERS), JSON.stringify(calls));
    figures.list_bytes = calls[0].bytes;
    figures.list_bridge_ms = round(median(calls.map((call) => call.bridge)));
    figures.list_decode_ms = round(median(calls.map((call) => call.decode)));

    const allTab = await session.executeAsync(
      `const [minimum, label, done] = arguments;
       ${PAINTED_REGISTER}
       const tab = [...document.querySelectorAll('[aria-label="Фильтр по статусам"] button')].find((b) => b.textContent.startsWith(label));
       const t0 = performance.now();
       tab.click();
       whenPainted(t0, minimum, (shown) => shown >= minimum).then(done);`,
      [MIN_ORDERS, 'Все'],
      60000,
    );
    figures.all_tab_ms = round(allTab.ms);
    figures.all_tab_rows = allTab.shown;

    // Every key press stamps its time; the first frame painted after the field's input event closes it.
    await session.execute(
      `window.__kcrmKeystrokes = [];
       document.addEventListener('keydown', () => { window.__kcrmKeyAt = performance.now(); }, true);
       document.addEventListener('input', () => {
         const t0 = window.__kcrmKeyAt;
         requestAnimationFrame(() => setTimeout(() => window.__kcrmKeystrokes.push(performance.now() - t0), 0));
       });`,
    );
    const field = await session.findElement('.sto-orders-list input[type="search"]');
    const keys = [...WORD, ...WORD.split('').map(() => BACKSPACE)];
    const rows = [];
    for (let i = 0; i < keys.length; i += 1) {
      await session.sendKeys(field, keys[i]);
      await session.waitFor(`return window.__kcrmKeystrokes.length > arguments[0];`, [i], { timeoutMs: 30000, intervalMs: 20 });
      rows.push(await session.execute(`return Number(/Найдено (\\d+)/.exec(document.body.textContent)[1]);`));
    }
    const times = await session.execute(`return window.__kcrmKeystrokes;`);
    assert.equal(await session.execute(`return document.querySelector('.sto-orders-list input[type="search"]').value;`), '');
    assert.ok(rows[WORD.length - 1] > 0 && rows[WORD.length - 1] < allTab.shown, `"${WORD}" narrows the table: ${rows}`);
    assert.equal(rows[rows.length - 1], allTab.shown);

    const typing = times.slice(0, WORD.length);
    const erasing = times.slice(WORD.length);
    figures.keystroke_rows = rows;
    figures.keystroke_typing_ms = typing.map(round);
    figures.keystroke_erasing_ms = erasing.map(round);
    figures.keystroke_median_ms = round(median(times));
    figures.keystroke_max_ms = round(sorted(times)[times.length - 1]);

    assert.ok(await session.execute(CLICK_TEXT, ['[aria-label="Фильтр по статусам"] button', 'Активные']));
    console.log('register bench: ' + JSON.stringify(figures));
    if (process.env.KCRM_BENCH_OUT) writeFileSync(process.env.KCRM_BENCH_OUT, JSON.stringify(figures, null, 2) + '\n');
  }));
