// Desktop client figures, run through e2e/run.sh (real client, real crm-api, WebDriver):
// start to the first interactive page (cold: a fresh profile; warm: the same profile again), in turn
// with its reference, a minimal WebKitGTK window showing a static page from a custom scheme
// (KCRM_BENCH_START_REFERENCE, bench/desktop/start_reference.cc): both sides count from their own
// process start to their first page's load finished, in the same X server, round after round;
// PSS of the whole process tree idle on the first screen, bridge round trip of a small command
// and a 24 MiB crm_api_request answer delivered to the page.
// The start figures through WebDriver include the driver's own work (launching the client, the
// session handshake, navigating to the page again); next to them: the session start alone, and
// the client's own marks counted from its process start (main() entered, its first page loaded).

import { spawn } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { PAGE, env, startClient } from '../../e2e/lib/client.mjs';
import { Session } from '../../e2e/lib/webdriver.mjs';
import { loadAverage, pssKiB, processTree, treePss } from './processes.mjs';

const RUNS = Number(process.env.KCRM_BENCH_RUNS || 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const figures = {};

function freshProfile() {
  for (const dir of [process.env.XDG_CACHE_HOME, process.env.XDG_DATA_HOME]) {
    // A window's web and network processes may still be writing there just after it has ended.
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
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

// One start of the reference window: its marks ({loadFinishedMs, paintedMs}) once it has ended.
function startReference() {
  return new Promise((resolve, reject) => {
    const child = spawn(process.env.KCRM_BENCH_START_REFERENCE, [], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (chunk) => (out += chunk));
    const timer = setTimeout(() => child.kill('SIGKILL'), 30000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      try {
        resolve(JSON.parse(out.trim().split('\n').pop()));
      } catch {
        reject(new Error(`start reference ended with ${code} and printed ${JSON.stringify(out)}`));
      }
    });
  });
}

// PSS of the reference window's whole tree, 3 s after its page was painted.
async function referenceIdlePss() {
  const child = spawn(process.env.KCRM_BENCH_START_REFERENCE, ['--stay'], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await new Promise((resolve) => child.stdout.once('data', resolve));
    await new Promise((resolve) => setTimeout(resolve, 3000));
    return Math.round(treePss(process.env.KCRM_BENCH_START_REFERENCE).mib);
  } finally {
    child.kill('SIGTERM');
    await new Promise((resolve) => child.once('exit', resolve));
  }
}

test('start to the first interactive page, beside the reference window', async () => {
  const cold = [];
  const warm = [];
  const referenceCold = [];
  const referenceWarm = [];
  for (let i = 0; i < RUNS; i += 1) {
    freshProfile();
    referenceCold.push(await startReference());
    referenceWarm.push(await startReference());
    freshProfile();
    cold.push(await timeStart());
    warm.push(await timeStart());
  }
  const figure = (runs, key) => Math.round(median(runs.map((run) => run[key])));
  figures.reference_cold_first_page_ms = figure(referenceCold, 'loadFinishedMs');
  figures.reference_warm_first_page_ms = figure(referenceWarm, 'loadFinishedMs');
  figures.reference_warm_painted_ms = figure(referenceWarm, 'paintedMs');
  figures.cold_start_ms = figure(cold, 'elapsed');
  figures.warm_start_ms = figure(warm, 'elapsed');
  figures.warm_session_start_ms = figure(warm, 'sessionMs');
  figures.warm_main_entered_ms = figure(warm, 'main');
  figures.cold_first_page_in_client_ms = figure(cold, 'firstPage');
  figures.warm_first_page_in_client_ms = figure(warm, 'firstPage');
  const ratio = (client, reference) => Math.round((client / reference) * 100) / 100;
  figures.cold_first_page_ratio = ratio(figures.cold_first_page_in_client_ms, figures.reference_cold_first_page_ms);
  figures.warm_first_page_ratio = ratio(figures.warm_first_page_in_client_ms, figures.reference_warm_first_page_ms);
  figures.load_average = loadAverage();
  console.log('start figures: ' + JSON.stringify(figures));
});

test('memory, bridge round trip and a 24 MiB answer', async () => {
  const big = path.join(process.env.KCRM_E2E_WORK, 'uploads', 'bench-24mib.json');
  const payload = '"' + 'x'.repeat(24 * 1024 * 1024 - 64) + '"';
  writeFileSync(big, payload);

  const session = await startClient();
  try {
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const tree = processTree(env.client);
    figures.idle_pss_mib = Math.round(tree.reduce((sum, pid) => sum + pssKiB(pid), 0) / 1024);
    figures.idle_processes = tree.length;
    figures.reference_idle_pss_mib = await referenceIdlePss();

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
