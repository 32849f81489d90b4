// The register of a station with hundreds of past work orders, in the real engine: the table puts
// only the rows near the view into the page, yet scrolls through every order without a blank
// screen, and the search finds the oldest one.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';
import { CLICK_TEXT, signInOwner } from '../lib/page.mjs';

const FOUND = `const line = [...document.querySelectorAll('.sto-orders-list p.sto-muted')].find((p) => p.textContent.startsWith('Найдено'));
  const match = line && /Найдено (\\d+) из (\\d+)/.exec(line.textContent);
  return match ? [Number(match[1]), Number(match[2])] : false;`;

// Scrolls the page so that the given share of the table is at the middle of the view; answers what
// lies at the middle of the view once painted: the row's order number, or what else is there.
const MIDDLE_AFTER_SCROLL = `const [share, done] = arguments;
  const body = document.querySelector('.sto-data-table tbody');
  const top = body.getBoundingClientRect().top + window.scrollY;
  window.scrollTo(0, top + body.offsetHeight * share - window.innerHeight / 2);
  const look = () => {
    const x = body.getBoundingClientRect().left + 40;
    const element = document.elementFromPoint(x, window.innerHeight / 2);
    const row = element && element.closest('tr');
    if (!row) return done({ what: element ? element.tagName : 'nothing' });
    if (row.classList.contains('sto-row-spacer')) return done({ what: 'spacer' });
    done({ what: 'row', number: Number((/№ (\\d+)/.exec(row.textContent) || [])[1]) });
  };
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(look, 50)));`;

test('a long register scrolls through every order and finds the oldest', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    await openAt(session, '/orders');
    await session.waitFor(FOUND, [], { timeoutMs: 30000 });
    await session.waitFor(CLICK_TEXT, ['[aria-label="Фильтр по статусам"] button', 'Все'], { timeoutMs: 20000 });
    const [shown, all] = await session.waitFor(
      `const found = (() => { ${FOUND} })(); return found && found[0] === found[1] && found[0] > 300 ? found : false;`,
      [],
      { timeoutMs: 15000 },
    );
    assert.equal(shown, all);
    const inPage = await session.execute(`return document.querySelectorAll('.sto-data-table tbody tr:not(.sto-row-spacer)').length;`);
    assert.ok(inPage > 0 && inPage < all / 2, `${inPage} of ${all} rows are in the page`);

    // Newest first: numbers fall as the page scrolls, and no part of the table is ever blank.
    const numbers = [];
    for (const share of [0.25, 0.5, 0.75, 0.999]) {
      const middle = await session.executeAsync(MIDDLE_AFTER_SCROLL, [share], 15000);
      assert.equal(middle.what, 'row', `at ${share} of the table: ${JSON.stringify(middle)}`);
      numbers.push(middle.number);
    }
    assert.deepEqual([...numbers].sort((a, b) => b - a), numbers);
    const oldest = await session.execute(`
      const rows = [...document.querySelectorAll('.sto-data-table tbody tr:not(.sto-row-spacer)')];
      return { last: rows[rows.length - 1].textContent, spacerAfter: rows[rows.length - 1].nextElementSibling !== null };`);
    assert.match(oldest.last, /№ 1041/);
    assert.equal(oldest.spacerAfter, false);

    await session.execute(`window.scrollTo(0, 0);`);
    const field = await session.findElement('.sto-orders-list input[type="search"]');
    await session.sendKeys(field, '1041');
    await session.waitFor(`const found = (() => { ${FOUND} })(); return found && found[0] >= 1 && found[0] < 20;`, [], { timeoutMs: 10000 });
    assert.ok(await session.execute(`return [...document.querySelectorAll('.sto-data-table a')].some((a) => a.textContent === '№ 1041');`));
  }));
