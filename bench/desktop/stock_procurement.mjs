// Procurement management under load, run through e2e/run.sh against a demo station seeded with
// thousands of items and purchase orders (KCRM_E2E_SEED_ARGS="--stock-items 20000 --purchase-orders 5000"),
// in the real client:
// - the two list calls of the screen (procurement answer, full item list): through the bridge, then
//   decoded, and their sizes;
// - first render of /stock/procurement/manage: from the in-app navigation to the painted screen whose
//   count select offers every item and whose batch list shows its first batch;
// - a keystroke in the count search: from the typed letter to the painted, narrowed item select.
// Prints one JSON line of figures and writes them to KCRM_BENCH_OUT.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { test } from 'node:test';
import { openAt, withClient } from '../../e2e/lib/client.mjs';
import { signInOwner } from '../../e2e/lib/page.mjs';

const RUNS = Number(process.env.KCRM_BENCH_RUNS || 5);
const MIN_ITEMS = Number(process.env.KCRM_BENCH_MIN_ITEMS || 20000);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const round = (ms) => Math.round(ms * 10) / 10;

// In-page: the count panel's item select (the one after "Найти по артикулу / штрихкоду").
const COUNT_PARTS = `
  const countForm = () => [...document.querySelectorAll('form')].find((f) => f.querySelector('h2')?.textContent === 'Инвентаризация');
  const countOptions = () => countForm()?.querySelector('select')?.options.length ?? 0;`;

async function bridgeCall(session, path) {
  return session.executeAsync(
    `const [path, done] = arguments;
     const t0 = performance.now();
     window.__KCRM__.invoke('crm_api_request', { request: { path, method: 'GET' } })
       .then(async (answer) => {
         const t1 = performance.now();
         const binary = atob(answer.dataBase64);
         const bytes = new Uint8Array(binary.length);
         for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
         await new Response(bytes).json();
         done({ status: answer.status, bridge: t1 - t0, decode: performance.now() - t1, bytes: bytes.length });
       }, (error) => done({ error: String(error) }));`,
    [path],
    120000,
  );
}

test('procurement management of twenty thousand items and batches: list calls, first render, count search', (t) =>
  withClient(t, async (session) => {
    const figures = {};
    await signInOwner(session);
    await openAt(session, '/stock');

    for (const [name, path] of [['procurement', '/partner/native-crm/stock/procurement'], ['items', '/partner/native-crm/stock']]) {
      const calls = [];
      for (let i = 0; i < RUNS; i += 1) calls.push(await bridgeCall(session, path));
      assert.ok(calls.every((call) => call.status === 200), JSON.stringify(calls));
      figures[`${name}_bytes`] = calls[0].bytes;
      figures[`${name}_bridge_ms`] = round(median(calls.map((call) => call.bridge)));
      figures[`${name}_decode_ms`] = round(median(calls.map((call) => call.decode)));
    }

    const renders = [];
    for (let i = 0; i < RUNS; i += 1) {
      await session.execute(`location.hash = '#/stock';`);
      await session.waitFor(`return !document.querySelector('.sto-pm-page');`, [], { timeoutMs: 20000 });
      renders.push(
        await session.executeAsync(
          `const [minimum, done] = arguments;
           ${COUNT_PARTS}
           const t0 = performance.now();
           const check = () => {
             if (countOptions() < minimum + 1 || !document.querySelector('article.sto-pm-batch')) return;
             observer.disconnect();
             requestAnimationFrame(() => setTimeout(() => done({ ms: performance.now() - t0, options: countOptions() - 1 }), 0));
           };
           const observer = new MutationObserver(check);
           observer.observe(document.body, { childList: true, subtree: true });
           location.hash = '#/stock/procurement/manage';`,
          [MIN_ITEMS],
          120000,
        ),
      );
    }
    figures.items = renders[0].options;
    figures.first_render_ms = round(median(renders.map((r) => r.ms)));

    // Each keystroke adds a letter of a SKU and waits for the narrowed select to be painted.
    const keystrokes = await session.executeAsync(
      `const done = arguments[0];
       ${COUNT_PARTS}
       const input = countForm().querySelector('input');
       const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
       const word = 'bulk-1';
       const times = [];
       const type = (i) => {
         if (i > word.length) {
           done(times);
           return;
         }
         const text = word.slice(0, i);
         const t0 = performance.now();
         setter.call(input, text);
         input.dispatchEvent(new Event('input', { bubbles: true }));
         // React commits a typed letter before the next frame; the time runs to the frame after it.
         requestAnimationFrame(() => setTimeout(() => {
           times.push({ text, ms: performance.now() - t0, options: countOptions() - 1 });
           type(i + 1);
         }, 0));
       };
       type(1);`,
      [],
      120000,
    );
    figures.count_search_keystrokes = keystrokes.map((k) => ({ text: k.text, ms: round(k.ms), options: k.options }));
    figures.count_search_worst_keystroke_ms = round(Math.max(...keystrokes.map((k) => k.ms)));

    console.log('stock procurement bench: ' + JSON.stringify(figures));
    if (process.env.KCRM_BENCH_OUT) writeFileSync(process.env.KCRM_BENCH_OUT, JSON.stringify(figures, null, 2) + '\n');
  }));
