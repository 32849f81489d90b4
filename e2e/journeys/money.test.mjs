// Money through the real client: an expense recorded on the finance screen shows in the journal and
// the expense ring; the CSV export saves a file; a payment on a work order makes "Оплаты сегодня" grow on
// the dashboard after "Обновить".

import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';
import { api, CLICK_TEXT, SET_VALUE as SET, signInOwner } from '../lib/page.mjs';

const downloads = () => path.join(process.env.HOME, 'Downloads');

// The finance CSV once the client has written it into the downloads folder.
async function savedCsv() {
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    const name = existsSync(downloads()) && readdirSync(downloads()).find((n) => /^kalderovin-finance-.*\.csv$/.test(n));
    if (name) {
      return { name, text: readFileSync(path.join(downloads(), name), 'utf8') };
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  return null;
}

// The figure of the "Оплаты сегодня" card, without its change badge, as a number (NaN before data).
const PAID_TODAY = `const card = [...document.querySelectorAll('.sto-dash-kpi')].find((k) => k.textContent.includes('Оплаты сегодня'));
  const text = card?.querySelector('strong')?.childNodes[0]?.textContent ?? '';
  return /\\d/.test(text) ? Number(text.replace(/[^\\d]/g, '')) : NaN;`;

test('an expense reaches the journal and the ring', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    await openAt(session, '/finance');
    await session.waitFor(`return !!document.querySelector('.sto-fin-journal');`, [], { timeoutMs: 30000 });

    await session.execute('window.confirm = () => true;');
    await session.waitFor(CLICK_TEXT, ['.sto-fin-actions button', 'Расход'], { timeoutMs: 20000 });
    await session.waitFor(`return !!document.querySelector('[role="dialog"]');`);
    assert.ok(await session.execute(SET, ['[role="dialog"] select', 'ADVERTISING']));
    assert.ok(await session.execute(SET, ['[role="dialog"] input[type="number"]', '4321']));
    assert.ok(await session.execute(SET, ['[role="dialog"] textarea', 'Листовки у метро']));
    await session.waitFor(CLICK_TEXT, ['[role="dialog"] button', 'Записать расход'], { timeoutMs: 20000 });
    await session.waitFor(`return document.querySelector('[role="status"]')?.textContent === 'Расход записан';`, [], { timeoutMs: 20000 });

    await session.waitFor(
      `return [...document.querySelectorAll('.sto-fin-journal tbody tr')].some((r) => r.textContent.includes('Листовки у метро') && r.textContent.replace(/\\s/g, ' ').includes('4 321'));`,
      [],
      { timeoutMs: 20000 },
    );
    const legend = await session.execute(
      `return [...document.querySelectorAll('.sto-fin-legend-list li')].map((li) => li.textContent).join('|');`,
    );
    assert.match(legend, /Реклама/);
  }));

// The page hands the CSV to the view as a blob download; under automation the client saves it into
// ~/Downloads under the page's file name.
test('the finance CSV is saved by the client', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    await openAt(session, '/finance');
    await session.waitFor(`return !!document.querySelector('.sto-fin-journal tbody tr');`, [], { timeoutMs: 30000 });
    await session.waitFor(CLICK_TEXT, ['.sto-fin-actions button', 'Экспорт CSV'], { timeoutMs: 20000 });
    const file = await savedCsv();
    assert.ok(file, 'the CSV was saved');
    assert.match(file.name, /^kalderovin-finance-\d{4}-\d{2}-01-\d{4}-\d{2}-\d{2}\.csv$/);
    assert.equal(file.text.charCodeAt(0), 0xfeff);
    const lines = file.text.slice(1).split('\r\n');
    assert.equal(lines[0], '"Дата";"Тип";"Описание";"Контрагент";"Наряд";"Филиал";"Сумма, руб.";"Статус"');
    assert.ok(!file.text.endsWith('\r\n'));
  }));

test('a payment on a work order grows "Оплаты сегодня" after "Обновить"', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    await openAt(session, '/');
    await session.waitFor(`return !Number.isNaN((() => { ${PAID_TODAY} })());`, [], { timeoutMs: 30000 });
    const before = await session.execute(PAID_TODAY);

    const dashboard = await api(session, 'GET', '/partner/native-crm/dashboard?days=14');
    const order = dashboard.body.orders.items.find((o) => o.dueRub >= 700);
    assert.ok(order, 'an active order with something to pay');
    const paid = await api(session, 'POST', `/partner/native-crm/orders/${order.id}/payments`, {
      token: randomUUID(),
      amountRub: 700,
      method: 'CASH',
    });
    assert.equal(paid.status, 201, JSON.stringify(paid.body));

    await session.waitFor(CLICK_TEXT, ['.sto-dash-toolbar button', 'Обновить'], { timeoutMs: 20000 });
    await session.waitFor(`return (() => { ${PAID_TODAY} })() === arguments[0];`, [before + 700], { timeoutMs: 20000 });
  }));
