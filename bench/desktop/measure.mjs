// Desktop client figures, run through e2e/run.sh (real client, real crm-api, WebDriver):
// start to the first interactive page (cold: a fresh profile; warm: the same profile again),
// PSS of the whole process tree idle on the first screen, bridge round trip of a small command
// and a 24 MiB crm_api_request answer delivered to the page.
// The start figures through WebDriver include the driver's own work (launching the client, the
// session handshake, navigating to the page again); next to them: the session start alone, and
// the client's own marks counted from its process start (main() entered, its first page loaded).

import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { PAGE, env, startClient } from '../../e2e/lib/client.mjs';
import { Session } from '../../e2e/lib/webdriver.mjs';

const RUNS = Number(process.env.KCRM_BENCH_RUNS || 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figures = {};

function children(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

function descendants(pid) {
  const all = [];
  for (const child of children(pid)) all.push(child, ...descendants(child));
  return all;
}

function pssKiB(pid) {
  try {
    const match = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

// The client and its WebKit processes (the launcher script and the driver are not counted).
function clientTree() {
  const exe = (pid) => {
    try {
      return execFileSync('readlink', [`/proc/${pid}/exe`]).toString().trim();
    } catch {
      return '';
    }
  };
  const everything = readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number);
  const client = path.resolve(env.client);
  const clients = everything.filter((pid) => exe(pid) === client);
  return clients.flatMap((pid) => [pid, ...descendants(pid)]);
}

function freshProfile() {
  for (const dir of [process.env.XDG_CACHE_HOME, process.env.XDG_DATA_HOME]) {
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(dir, { recursive: true });
  }
}

// One start through WebDriver (the steps of startClient, timed): the whole figure, the session
// start alone and the client's own marks.
async function timeStart() {
  const started = performance.now();
  const session = await Session.create(
    env.driver,
    { browserName: env.appName, 'webkitgtk:browserOptions': { binary: env.launcher, args: ['--automation'] } },
    { timeoutMs: 30000 },
  );
  const sessionMs = performance.now() - started;
  await session.navigate(PAGE);
  await session.waitFor(`return document.readyState === 'complete' && !!window.__KCRM__;`);
  await session.invoke('plugin:notification|is_permission_granted');
  const elapsed = performance.now() - started;
  const marks = await session.invoke('automation:start_marks');
  await session.delete();
  if (!marks.ok) throw new Error(`start marks: ${marks.message}`);
  return { elapsed, sessionMs, main: marks.value.mainEnteredMs, firstPage: marks.value.firstPageLoadedMs };
}

test('start to the first interactive page', async () => {
  const cold = [];
  const warm = [];
  for (let i = 0; i < RUNS; i += 1) {
    freshProfile();
    cold.push(await timeStart());
    warm.push(await timeStart());
  }
  const figure = (runs, key) => Math.round(median(runs.map((run) => run[key])));
  figures.cold_start_ms = figure(cold, 'elapsed');
  figures.warm_start_ms = figure(warm, 'elapsed');
  figures.warm_session_start_ms = figure(warm, 'sessionMs');
  figures.warm_main_entered_ms = figure(warm, 'main');
  figures.cold_first_page_in_client_ms = figure(cold, 'firstPage');
  figures.warm_first_page_in_client_ms = figure(warm, 'firstPage');
});

test('memory, bridge round trip and a 24 MiB answer', async () => {
  const big = path.join(process.env.KCRM_E2E_WORK, 'uploads', 'bench-24mib.json');
  const payload = '"' + 'x'.repeat(24 * 1024 * 1024 - 64) + '"';
  writeFileSync(big, payload);

  const session = await startClient();
  try {
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const tree = clientTree();
    figures.idle_pss_mib = Math.round(tree.reduce((sum, pid) => sum + pssKiB(pid), 0) / 1024);
    figures.idle_processes = tree.length;

    figures.bridge_round_trip_ms = await session.executeAsync(
      `const done = arguments[0];
       (async () => {
         const times = [];
         for (let i = 0; i < 200; i += 1) {
           const t0 = performance.now();
           await window.__KCRM__.invoke('plugin:notification|is_permission_granted');
           times.push(performance.now() - t0);
         }
         times.sort((a, b) => a - b);
         done(Math.round(times[100] * 1000) / 1000);
       })();`,
    );

    const answers = [];
    for (let i = 0; i < RUNS; i += 1) {
      answers.push(
        await session.executeAsync(
          `const done = arguments[0];
           const t0 = performance.now();
           window.__KCRM__.invoke('crm_api_request', { request: { path: '/uploads/bench-24mib.json', method: 'GET' } })
             .then((r) => { const bytes = atob(r.dataBase64).length; done({ ms: performance.now() - t0, bytes, status: r.status }); },
                   (e) => done({ error: e.message }));`,
          [],
          60000,
        ),
      );
    }
    const failed = answers.find((a) => a.error || a.status !== 200);
    if (failed) throw new Error(`24 MiB answer failed: ${JSON.stringify(failed)}`);
    figures.answer_24mib_bytes = answers[0].bytes;
    figures.answer_24mib_ms = Math.round(median(answers.map((a) => a.ms)));
  } finally {
    await session.delete();
  }
  console.log('desktop bench: ' + JSON.stringify(figures));
  if (process.env.KCRM_BENCH_OUT) writeFileSync(process.env.KCRM_BENCH_OUT, JSON.stringify(figures, null, 2) + '\n');
});
