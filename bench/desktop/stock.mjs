// The warehouse under load, run through e2e/run.sh against a demo station seeded with thousands of
// stock items (KCRM_E2E_SEED_ARGS="--stock-items 20000"), in the real client:
// - first render of /stock: from the in-app navigation to the painted register;
// - search: from the submit of the search form to the painted table of the matches;
// - comparison: GET compare over four simulated connections that each answer after 2 s, through the bridge.
// Prints one JSON line of figures and writes them to KCRM_BENCH_OUT.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { test } from 'node:test';
import { openAt, withClient } from '../../e2e/lib/client.mjs';
import { api, signInOwner } from '../../e2e/lib/page.mjs';

const RUNS = Number(process.env.KCRM_BENCH_RUNS || 5);
const MIN_ITEMS = Number(process.env.KCRM_BENCH_MIN_ITEMS || 20000);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const round = (ms) => Math.round(ms * 10) / 10;

// In-page: resolves once the register's title names at least `minimum` items and `accept(rows)` holds,
// after the next painted frame, with the time since t0.
const PAINTED = `
  const whenPainted = (t0, minimum, accept) => new Promise((resolve) => {
    const check = () => {
      const title = document.querySelector('.sto-wh-table-panel h2')?.textContent ?? '';
      const total = Number((/(\\d[\\d\\s\\u00a0\\u202f]*) позиций/.exec(title)?.[1] ?? '0').replace(/\\D/g, ''));
      const rows = document.querySelectorAll('.sto-wh-table tbody tr input[type="radio"]').length;
      if (total < minimum || !accept(rows, total)) return false;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => resolve({ ms: performance.now() - t0, rows, total }), 0));
      return true;
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    check();
  });`;

test('the warehouse of twenty thousand items: first render, search and a four-supplier comparison', (t) =>
  withClient(t, async (session) => {
    const figures = {};
    await signInOwner(session);
    await openAt(session, '/stock');
    const renders = [];
    for (let i = 0; i < RUNS; i += 1) {
      await session.execute(`location.hash = '#/';`);
      await session.waitFor(`return !document.querySelector('.sto-wh-page');`, [], { timeoutMs: 20000 });
      const shown = await session.executeAsync(
        `const [minimum, done] = arguments;
         ${PAINTED}
         const t0 = performance.now();
         location.hash = '#/stock';
         whenPainted(t0, minimum, (rows) => rows > 0).then(done);`,
        [MIN_ITEMS],
        60000,
      );
      renders.push(shown.ms);
      figures.stock_items = shown.total;
    }
    figures.first_render_ms = round(median(renders));

    const searches = [];
    for (let i = 0; i < RUNS; i += 1) {
      const word = i % 2 === 0 ? 'Амортизатор KYB' : 'BULK-1001';
      const shown = await session.executeAsync(
        `const [word, done] = arguments;
         ${PAINTED}
         const form = document.querySelector('.sto-wh-search');
         const input = form.querySelector('input');
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, word);
         input.dispatchEvent(new Event('input', { bubbles: true }));
         const before = document.querySelector('.sto-wh-table-panel h2').textContent;
         const t0 = performance.now();
         form.requestSubmit();
         whenPainted(t0, 0, () => document.querySelector('.sto-wh-table-panel h2').textContent !== before).then(done);`,
        [word],
        60000,
      );
      searches.push(shown.ms);
    }
    figures.search_submit_ms = round(median(searches));

    // Four directory suppliers, each with a simulated connection that answers after 2 s.
    for (let i = 0; i < 4; i += 1) {
      const supplier = await api(session, 'POST', '/partner/native-crm/stock/suppliers', { name: `Медленный поставщик ${i + 1}` });
      assert.equal(supplier.status, 201, JSON.stringify(supplier.body));
      const saved = await api(session, 'PUT', `/partner/native-crm/stock/supplier-api/connections/${supplier.body.supplier.id}`, {
        provider: 'ZAP82', login: `slow-${i}`, password: 'bench', deliveryId: '1', active: true,
      });
      assert.equal(saved.status, 200, JSON.stringify(saved.body));
    }
    const comparisons = [];
    for (let i = 0; i < 3; i += 1) {
      comparisons.push(
        await session.executeAsync(
          `const done = arguments[0];
           const t0 = performance.now();
           window.__KCRM__.invoke('crm_api_request', { request: { path: '/partner/native-crm/stock/supplier-api/compare?q=KYB+333114', method: 'GET' } })
             .then((answer) => done({ ms: performance.now() - t0, status: answer.status }), (error) => done({ error: String(error) }));`,
          [],
          60000,
        ),
      );
    }
    assert.ok(comparisons.every((c) => c.status === 200), JSON.stringify(comparisons));
    figures.compare_four_slow_ms = round(median(comparisons.map((c) => c.ms)));

    console.log('stock bench: ' + JSON.stringify(figures));
    if (process.env.KCRM_BENCH_OUT) writeFileSync(process.env.KCRM_BENCH_OUT, JSON.stringify(figures, null, 2) + '\n');
  }));
