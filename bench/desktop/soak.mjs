// Soak, run through e2e/run.sh against a demo station with thousands of past work orders
// (bench/desktop/soak.sh): does memory creep?
// - the client: signed in as the owner, every in-app route visited in turn (":id" routes with a real
//   record; not /admin, which sends anyone but a platform administrator out of the page) and the
//   register's thousands of orders shown, ROUNDS times in one running page; PSS of the whole
//   process tree (host, web and network processes) after each round, taken on the dashboard
//   after a short rest;
// - crm-api: REQUESTS signed-in reads over keep-alive TLS (a mix of the session check, the
//   workspace snapshot, the dashboard and the lead list); RSS after the first tenth and at the end.
// Prints one JSON line of figures and writes them to KCRM_BENCH_OUT.

import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { test } from 'node:test';
import { env, openAt, withClient } from '../../e2e/lib/client.mjs';
import { api, signInOwner } from '../../e2e/lib/page.mjs';
import { loadAverage, processesOf, rssKiB, treePss } from './processes.mjs';
import { serverCaller } from './serverCalls.mjs';

const ROUNDS = Number(process.env.KCRM_BENCH_SOAK_ROUNDS || 20);
const REQUESTS = Number(process.env.KCRM_BENCH_SOAK_REQUESTS || 100000);
const PARALLEL = 8;
const MIN_ORDERS = Number(process.env.KCRM_BENCH_MIN_ORDERS || 5000);
const REST_MS = 2000;
// The platform administrators' screen replaces the document for anyone else: the page would start afresh.
const NOT_FOR_THE_OWNER = new Set(['/admin']);

const figures = {};
const round1 = (value) => Math.round(value * 10) / 10;
const growth = (first, last) => round1(((last - first) / first) * 100);

// The route list of the UI, read from its source so that a new screen is visited too.
function routePaths() {
  const source = readFileSync(new URL('../../ui/shell/routePaths.ts', import.meta.url), 'utf8');
  const list = source.slice(source.indexOf('ROUTE_PATHS = ['), source.indexOf('] as const'));
  return [...list.matchAll(/'([^']+)'/g)].map((match) => match[1]);
}

// One record of each kind a ":id" route shows, read through the bridge as the screens read them.
async function recordIds(session) {
  const orders = await api(session, 'GET', '/partner/native-crm/orders');
  const customers = await api(session, 'GET', '/partner/native-crm/customers');
  const appointments = await api(session, 'GET', '/partner/native-crm/staff/appointments');
  assert.ok(orders.body.length >= MIN_ORDERS, `the station has ${orders.body.length} orders`);
  const customer = customers.body.find((c) => c.vehicles.length > 0);
  assert.ok(customer && appointments.body.length > 0, 'a customer with a vehicle and an appointment');
  return {
    '/orders/:id': orders.body[0].id,
    '/customers/:id': customer.id,
    '/vehicles/:id': customer.vehicles[0].id,
    '/staff/tasks/:id': appointments.body[0].id,
  };
}

// In-page: resolves once the route is shown and settled (no loading indicator, no change to the
// page for 300 ms; on /orders the register lists all its orders), with the time it took.
const VISIT = `
  const [route, minimum, done] = arguments;
  const t0 = performance.now();
  location.hash = '#' + route;
  let quietSince = performance.now();
  const observer = new MutationObserver(() => { quietSince = performance.now(); });
  observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
  const registerShown = () => {
    const line = [...document.querySelectorAll('.sto-orders-list p.sto-muted')].find((p) => p.textContent.startsWith('Найдено'));
    const match = line && /Найдено \\d+ из (\\d+)/.exec(line.textContent);
    return !!match && Number(match[1]) >= minimum;
  };
  const settled = () =>
    location.hash === '#' + route &&
    !document.querySelector('.desktop-page-loading, .desktop-spin') &&
    (route !== '/orders' || registerShown()) &&
    performance.now() - quietSince >= 300;
  const check = () => {
    if (settled()) { observer.disconnect(); done(performance.now() - t0); }
    else if (performance.now() - t0 > 60000) { observer.disconnect(); done(-1); }
    else setTimeout(check, 50);
  };
  check();`;

test('the client: every screen and the register, round after round', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    await openAt(session, '/');
    const ids = await recordIds(session);
    const routes = routePaths()
      .filter((route) => !NOT_FOR_THE_OWNER.has(route))
      .map((route) => (ids[route] ? route.replace(':id', ids[route]) : route));
    assert.ok(routes.every((route) => !route.includes(':id')), `a record for every route: ${routes}`);
    routes.push('/');

    const pss = [];
    const pssEach = [];
    const roundMs = [];
    for (let round = 1; round <= ROUNDS; round += 1) {
      const started = performance.now();
      for (const route of routes) {
        const ms = await session.executeAsync(VISIT, [route, MIN_ORDERS], 90000).catch((error) => {
          throw new Error(`round ${round}, ${route}: ${error.message}`);
        });
        assert.ok(ms >= 0, `round ${round}: ${route} did not settle within 60 s`);
      }
      roundMs.push(Math.round(performance.now() - started));
      await new Promise((resolve) => setTimeout(resolve, REST_MS));
      const tree = treePss(env.client);
      pss.push(tree.mib);
      pssEach.push(tree.each);
      console.log(`soak round ${round}: ${roundMs.at(-1)} ms, PSS ${tree.mib} MiB ${JSON.stringify(tree.each)} (load ${loadAverage()})`);
    }
    figures.client_routes = routes.length;
    figures.client_rounds = ROUNDS;
    figures.client_pss_mib_by_round = pss;
    figures.client_round_ms_by_round = roundMs;
    figures.client_pss_by_process_first = pssEach[0];
    figures.client_pss_by_process_last = pssEach.at(-1);
    figures.client_pss_first_mib = pss[0];
    figures.client_pss_last_mib = pss.at(-1);
    figures.client_pss_growth_percent = growth(pss[0], pss.at(-1));
    figures.client_processes = treePss(env.client).processes;
    await session.invoke('crm_clear_session');
  }));

test('crm-api: RSS after 100,000 reads against after the first 10,000', async () => {
  const [server] = processesOf(process.env.KCRM_E2E_CRM_API);
  assert.ok(server, 'crm-api is running');
  const caller = await serverCaller({ parallel: PARALLEL });
  const paths = ['/auth/session', '/partner/native-crm', '/partner/native-crm/dashboard?days=14', '/partner/native-crm/leads'];
  let sent = 0;
  let answered = 0;
  let failed = 0;
  let firstTenth = null;
  const started = performance.now();
  const worker = async () => {
    while (sent < REQUESTS) {
      const path = paths[sent % paths.length];
      sent += 1;
      const answer = await caller.get(path);
      answered += 1;
      if (answer.status !== 200) failed += 1;
      if (answered === REQUESTS / 10) firstTenth = rssKiB(server);
    }
  };
  await Promise.all(Array.from({ length: PARALLEL }, worker));
  caller.close();
  const last = rssKiB(server);
  assert.equal(failed, 0, `${failed} reads were refused`);
  figures.server_requests = REQUESTS;
  figures.server_requests_per_s = Math.round(REQUESTS / ((performance.now() - started) / 1000));
  figures.server_rss_after_tenth_mib = round1(firstTenth / 1024);
  figures.server_rss_last_mib = round1(last / 1024);
  figures.server_rss_growth_percent = growth(firstTenth, last);
  figures.load_average = loadAverage();
  console.log('soak: ' + JSON.stringify(figures));
  if (process.env.KCRM_BENCH_OUT) writeFileSync(process.env.KCRM_BENCH_OUT, JSON.stringify(figures, null, 2) + '\n');
});
