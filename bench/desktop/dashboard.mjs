// The dashboard of a busy station, run through e2e/run.sh (bench/desktop/dashboard.sh): the demo with
// thousands of past work orders (their journal reaching back over a year) and its three months of
// expenses copied back to fill a year. In the real client:
// - first render of / from a page load (navigation start to the painted figures) and from the
//   in-app navigation (a click's hash change to the painted figures);
// - the dashboard call through the bridge, from the page;
// and the same call straight to crm-api (the server's own time on loopback TLS), for 14 days (the
// screen's default) and 30. Medians of RUNS. Prints one JSON line and writes it to KCRM_BENCH_OUT.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { test } from 'node:test';
import { openAt, withClient } from '../../e2e/lib/client.mjs';
import { signInOwner } from '../../e2e/lib/page.mjs';
import { loadAverage } from './processes.mjs';
import { serverCaller } from './serverCalls.mjs';

const RUNS = Number(process.env.KCRM_BENCH_RUNS || 7);
const DASHBOARD = '/partner/native-crm/dashboard?days=14';
const DASHBOARD_30 = '/partner/native-crm/dashboard?days=30';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const round = (ms) => Math.round(ms * 10) / 10;

// Every expense of the demo's three months again 90, 180 and 270 days earlier: a year of expenses.
function yearOfExpenses() {
  const sql = `INSERT INTO expenses (id, station_id, branch_id, category, amount_rub, spent_at, note, created_by, created_at)
    SELECT lower(hex(randomblob(16))), e.station_id, e.branch_id, e.category, e.amount_rub,
           e.spent_at - q.n * 90 * 86400000, e.note, e.created_by, e.created_at - q.n * 90 * 86400000
    FROM expenses e, (SELECT 1 AS n UNION ALL SELECT 2 UNION ALL SELECT 3) q;
    SELECT COUNT(*), (MAX(spent_at) - MIN(spent_at)) / 86400000 FROM expenses;
    SELECT COUNT(*), (MAX(created_at) - MIN(created_at)) / 86400000 FROM work_order_payments;
    SELECT COUNT(*) FROM work_orders;`;
  const out = execFileSync('sqlite3', ['-cmd', '.timeout 10000', process.env.KCRM_E2E_DB, sql]).toString().trim().split('\n');
  const [expenses, expenseDays] = out[0].split('|').map(Number);
  const [payments, paymentDays] = out[1].split('|').map(Number);
  return { expenses, expenseDays, payments, paymentDays, orders: Number(out[2]) };
}

// In-page: resolves, once the dashboard shows its figures ("обновлены", the revenue chart drawn)
// and the frame after that has been painted, with the times since t0 (performance.now()): {ms} to
// the painted figures, {mountedMs} to the screen's first element, {loadedMs} to the document's
// load event (a page load only).
const PAINTED_DASHBOARD = `
  const shown = () => {
    const state = document.querySelector('.sto-dash-state');
    return !!state && state.textContent.includes('обновлены') && !!document.querySelector('.sto-dashboard-page svg') &&
      ![...document.querySelectorAll('.sto-dash-kpi strong')].some((s) => s.textContent.trim().startsWith('—'));
  };
  const whenPainted = (t0) => new Promise((resolve) => {
    let mountedMs = null;
    const check = () => {
      if (mountedMs === null && document.querySelector('.sto-dashboard-page')) mountedMs = performance.now() - t0;
      if (!shown()) return false;
      observer.disconnect();
      const navigation = performance.getEntriesByType('navigation')[0];
      const loadedMs = t0 === 0 && navigation ? navigation.loadEventEnd : null;
      requestAnimationFrame(() => setTimeout(() => resolve({ ms: performance.now() - t0, mountedMs, loadedMs }), 0));
      return true;
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    check();
  });`;

async function reloadFirstRender(session) {
  await openAt(session, '/');
  return session.executeAsync(`const done = arguments[0]; ${PAINTED_DASHBOARD} whenPainted(0).then(done);`, [], 60000);
}

async function inAppFirstRender(session) {
  await session.execute(`location.hash = '#/notifications';`);
  await session.waitFor(`return !document.querySelector('.sto-dashboard-page');`, [], { timeoutMs: 20000 });
  return session.executeAsync(
    `const done = arguments[0]; ${PAINTED_DASHBOARD}
     const t0 = performance.now();
     location.hash = '#/';
     whenPainted(t0).then(done);`,
    [],
    60000,
  );
}

async function bridgeCall(session, path) {
  return session.executeAsync(
    `const [path, done] = arguments;
     const t0 = performance.now();
     window.__KCRM__.invoke('crm_api_request', { request: { path, method: 'GET' } })
       .then((r) => done({ ms: performance.now() - t0, status: r.status, bytes: r.dataBase64.length * 3 / 4 }),
             (e) => done({ error: e.message }));`,
    [path],
    60000,
  );
}

test('the dashboard of a busy station: first render in the client and the server call', (t) =>
  withClient(t, async (session) => {
    const figures = { station: yearOfExpenses() };
    await signInOwner(session);

    const reload = [];
    const inApp = [];
    const bridge = [];
    for (let i = 0; i < RUNS; i += 1) {
      reload.push(await reloadFirstRender(session));
      inApp.push(await inAppFirstRender(session));
      const call = await bridgeCall(session, DASHBOARD);
      assert.equal(call.status, 200, JSON.stringify(call));
      bridge.push(call);
    }
    const medianOf = (runs, key) => round(median(runs.map((run) => run[key])));
    figures.first_render_reload_ms = medianOf(reload, 'ms');
    figures.first_render_reload_slowest_ms = round(Math.max(...reload.map((run) => run.ms)));
    figures.reload_document_loaded_ms = medianOf(reload, 'loadedMs');
    figures.reload_screen_mounted_ms = medianOf(reload, 'mountedMs');
    figures.first_render_in_app_ms = medianOf(inApp, 'ms');
    figures.first_render_in_app_slowest_ms = round(Math.max(...inApp.map((run) => run.ms)));
    figures.in_app_screen_mounted_ms = medianOf(inApp, 'mountedMs');
    figures.bridge_call_ms = round(median(bridge.map((c) => c.ms)));
    figures.answer_bytes = Math.round(bridge[0].bytes);

    const caller = await serverCaller();
    try {
      for (const [name, path] of [['server_14_days', DASHBOARD], ['server_30_days', DASHBOARD_30]]) {
        const times = [];
        for (let i = 0; i < 2 * RUNS + 1; i += 1) {
          const answer = await caller.get(path);
          assert.equal(answer.status, 200);
          times.push(answer.ms);
        }
        figures[`${name}_ms`] = round(median(times));
        figures[`${name}_slowest_ms`] = round(Math.max(...times));
      }
    } finally {
      caller.close();
    }
    figures.load_average = loadAverage();
    console.log('dashboard bench: ' + JSON.stringify(figures));
    if (process.env.KCRM_BENCH_OUT) writeFileSync(process.env.KCRM_BENCH_OUT, JSON.stringify(figures, null, 2) + '\n');
    await session.invoke('crm_clear_session');
  }));
