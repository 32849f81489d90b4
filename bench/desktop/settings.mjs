// The settings screen under load, run through e2e/run.sh against a demo station seeded by settings.sh,
// in the real client: from the in-app navigation to /advanced until the schedule's save button and the
// register's save button are enabled and its journal is painted. Prints one JSON line of figures and
// writes them to KCRM_BENCH_OUT.

import { writeFileSync } from 'node:fs';
import { test } from 'node:test';
import { openAt, withClient } from '../../e2e/lib/client.mjs';
import { signInOwner } from '../../e2e/lib/page.mjs';

const RUNS = Number(process.env.KCRM_BENCH_RUNS || 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const round = (ms) => Math.round(ms * 10) / 10;

const USABLE = `
  const whenUsable = (t0) => new Promise((resolve) => {
    const check = () => {
      const schedule = [...document.querySelectorAll('.sto-adv-settings button')].find((b) => b.textContent === 'Сохранить рабочее расписание');
      const save = [...document.querySelectorAll('.sto-adv-form button')].find((b) => b.textContent === 'Сохранить в CRM');
      const journal = document.querySelector('.sto-adv-journal h3')?.textContent ?? '';
      const count = Number(journal.replace(/\\D/g, ''));
      if (!schedule || schedule.disabled || !save || save.disabled || count === 0) return false;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => resolve({ ms: performance.now() - t0, count }), 0));
      return true;
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    check();
  });`;

test('the settings screen of a busy station becomes usable', (t) =>
  withClient(t, async (session) => {
    const figures = {};
    await signInOwner(session);
    await openAt(session, '/');
    const runs = [];
    for (let i = 0; i < RUNS; i += 1) {
      await session.execute(`location.hash = '#/';`);
      await session.waitFor(`return !document.querySelector('.sto-adv-page');`, [], { timeoutMs: 20000 });
      const shown = await session.executeAsync(
        `const done = arguments[0];
         ${USABLE}
         const t0 = performance.now();
         location.hash = '#/advanced';
         whenUsable(t0).then(done);`,
        [],
        60000,
      );
      runs.push(shown.ms);
      figures.vin_reference_records = shown.count;
    }
    figures.settings_usable_ms = round(median(runs));
    console.log('settings bench: ' + JSON.stringify(figures));
    if (process.env.KCRM_BENCH_OUT) writeFileSync(process.env.KCRM_BENCH_OUT, JSON.stringify(figures, null, 2) + '\n');
  }));
