// The customer and vehicle directories under load, run through e2e/run.sh against a demo station seeded
// with thousands of more customers (KCRM_E2E_SEED_ARGS="--more-customers 5000"), in the real client:
// - the list call GET /partner/native-crm/customers without a search text: through the bridge, then
//   decoded, and its size;
// - first render of /vehicles and of /customers: from the in-app navigation to the painted counters of
//   the whole directory (the customers list asks 270 ms after it opens; that wait is included).
// Prints one JSON line of figures and writes them to KCRM_BENCH_OUT.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { test } from 'node:test';
import { openAt, withClient } from '../../e2e/lib/client.mjs';
import { signInOwner } from '../../e2e/lib/page.mjs';

const RUNS = Number(process.env.KCRM_BENCH_RUNS || 5);
const MIN_CUSTOMERS = Number(process.env.KCRM_BENCH_MIN_CUSTOMERS || 5000);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const round = (ms) => Math.round(ms * 10) / 10;

// In-page: navigates to `route` and resolves, once the counter tile labelled `label` shows at least
// `minimum` and the frame after it has been painted, with the time since the navigation.
async function firstRender(session, route, root, label, minimum) {
  await session.execute(`location.hash = '#/';`);
  await session.waitFor(`return !document.querySelector(arguments[0]);`, [root], { timeoutMs: 20000 });
  return session.executeAsync(
    `const [route, label, minimum, done] = arguments;
     const count = () => {
       const tile = [...document.querySelectorAll('.sto-stat-tile')].find((t) => t.textContent.includes(label));
       const match = tile && /(\\d+)\\s*$/.exec(tile.textContent.trim());
       return match ? Number(match[1]) : 0;
     };
     const t0 = performance.now();
     const observer = new MutationObserver(() => check());
     const check = () => {
       const shown = count();
       if (shown < minimum) return;
       observer.disconnect();
       requestAnimationFrame(() => setTimeout(() => done({ ms: performance.now() - t0, shown }), 0));
     };
     observer.observe(document.body, { childList: true, subtree: true, characterData: true });
     location.hash = '#' + route;`,
    [route, label, minimum],
    120000,
  );
}

test('the customer and vehicle directories of thousands of customers: list call and first render', (t) =>
  withClient(t, async (session) => {
    const figures = {};
    await signInOwner(session);
    await openAt(session, '/vehicles');

    const calls = [];
    for (let i = 0; i < RUNS; i += 1) {
      calls.push(
        await session.executeAsync(
          `const done = arguments[0];
           const t0 = performance.now();
           window.__KCRM__.invoke('crm_api_request', { request: { path: '/partner/native-crm/customers', method: 'GET' } })
             .then(async (answer) => {
               const t1 = performance.now();
               const binary = atob(answer.dataBase64);
               const bytes = new Uint8Array(binary.length);
               for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
               const list = await new Response(bytes).json();
               const vehicles = list.reduce((sum, c) => sum + c.vehicles.length, 0);
               done({ bridge: t1 - t0, decode: performance.now() - t1, bytes: bytes.length, customers: list.length, vehicles });
             }, (error) => done({ error: String(error) }));`,
          [],
          120000,
        ),
      );
    }
    assert.ok(calls.every((call) => call.customers >= MIN_CUSTOMERS), JSON.stringify(calls));
    figures.customers = calls[0].customers;
    figures.vehicles = calls[0].vehicles;
    figures.list_bytes = calls[0].bytes;
    figures.list_bridge_ms = round(median(calls.map((call) => call.bridge)));
    figures.list_decode_ms = round(median(calls.map((call) => call.decode)));

    const vehicles = [];
    const customers = [];
    for (let i = 0; i < RUNS; i += 1) {
      vehicles.push(await firstRender(session, '/vehicles', '.sto-vehicles-list', 'Автомобилей в справочнике', figures.vehicles));
      customers.push(await firstRender(session, '/customers', '.sto-customers-list', 'Клиентов в выдаче', figures.customers));
    }
    figures.vehicles_first_render_ms = round(median(vehicles.map((v) => v.ms)));
    figures.customers_first_render_ms = round(median(customers.map((c) => c.ms)));
    assert.equal(vehicles[0].shown, figures.vehicles);
    assert.equal(customers[0].shown, figures.customers);

    console.log('customers bench: ' + JSON.stringify(figures));
    if (process.env.KCRM_BENCH_OUT) writeFileSync(process.env.KCRM_BENCH_OUT, JSON.stringify(figures, null, 2) + '\n');
  }));
