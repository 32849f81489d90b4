// The call journal of a busy station in the real client, run through e2e/run.sh against a demo station
// seeded by telephony.sh with tens of thousands of exchange calls:
// - first render of /telephony: from the in-app navigation until the journal's rows and the counters
//   are painted;
// - per-keystroke filtering: typing a phone fragment into "Телефон или клиент" and deleting it again,
//   each keystroke from its input event to the next painted frame.
// Prints one JSON line of figures and writes them to KCRM_BENCH_OUT.

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { test } from 'node:test';
import { decodeJson, openAt, withClient } from '../../e2e/lib/client.mjs';
import { signInOwner } from '../../e2e/lib/page.mjs';

const RUNS = Number(process.env.KCRM_BENCH_RUNS || 5);
const MIN_CALLS = Number(process.env.KCRM_BENCH_MIN_CALLS || 40000);
const TYPED = '9031005';
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const round = (ms) => Math.round(ms * 10) / 10;

// In-page: navigates to /telephony and resolves, once the journal shows rows and the inbound counter
// is no longer empty and the frame after it has been painted, with the time since the navigation.
const FIRST_RENDER = `const done = arguments[0];
  const t0 = performance.now();
  const ready = () => {
    const rows = document.querySelectorAll('.sto-telephony-table tbody tr').length;
    const counters = document.querySelector('.sto-telephony-counters')?.textContent ?? '';
    return rows > 1 && /\\d/.test(counters) ? rows : 0;
  };
  const observer = new MutationObserver(() => check());
  const check = () => {
    const rows = ready();
    if (!rows) return;
    observer.disconnect();
    requestAnimationFrame(() => setTimeout(() => done({ ms: performance.now() - t0, rows }), 0));
  };
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  location.hash = '#/telephony';`;

// In-page: sets the search field to arguments[0] as typing does and resolves after the next painted
// frame with the time taken and the rows shown.
const KEYSTROKE = `const [text, done] = arguments;
  const field = document.querySelector('.sto-telephony-filters input[type="search"]');
  const t0 = performance.now();
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, text);
  field.dispatchEvent(new Event('input', { bubbles: true }));
  requestAnimationFrame(() => setTimeout(() => done({
    ms: performance.now() - t0,
    rows: document.querySelectorAll('.sto-telephony-table tbody tr').length,
  }), 0));`;

test('the call journal of a busy station: first render and per-keystroke filtering', (t) =>
  withClient(t, async (session) => {
    const figures = {};
    await signInOwner(session);
    const journal = await session.invoke('crm_api_request', { request: { path: '/partner/native-crm/telephony/calls', method: 'GET' } });
    assert.equal(journal.ok, true, journal.message);
    const calls = decodeJson(journal.value.dataBase64).calls.length;
    assert.ok(calls >= MIN_CALLS, `the station has ${calls} calls`);
    await openAt(session, '/');

    const renders = [];
    for (let i = 0; i < RUNS; i += 1) {
      await session.execute(`location.hash = '#/';`);
      await session.waitFor(`return !document.querySelector('.sto-telephony-page');`, [], { timeoutMs: 20000 });
      renders.push(await session.executeAsync(FIRST_RENDER, [], 120000));
    }
    // The journal draws its rows a page at a time; the figure is the first page over all the calls.
    figures.calls = calls;
    figures.rows = renders[0].rows;
    figures.first_render_ms = round(median(renders.map((r) => r.ms)));
    figures.first_render_slowest_ms = round(Math.max(...renders.map((r) => r.ms)));

    const strokes = [];
    for (let run = 0; run < RUNS; run += 1) {
      const texts = [];
      for (let n = 1; n <= TYPED.length; n += 1) texts.push(TYPED.slice(0, n));
      for (let n = TYPED.length - 1; n >= 0; n -= 1) texts.push(TYPED.slice(0, n));
      for (const text of texts) strokes.push({ text, ...(await session.executeAsync(KEYSTROKE, [text], 120000)) });
    }
    assert.ok(strokes.some((s) => s.rows < figures.rows), 'typing filters the journal');
    figures.keystrokes = strokes.length;
    figures.keystroke_median_ms = round(median(strokes.map((s) => s.ms)));
    figures.keystroke_slowest_ms = round(Math.max(...strokes.map((s) => s.ms)));

    console.log('telephony bench: ' + JSON.stringify(figures));
    if (process.env.KCRM_BENCH_OUT) writeFileSync(process.env.KCRM_BENCH_OUT, JSON.stringify(figures, null, 2) + '\n');
    await session.invoke('crm_clear_session');
  }));
