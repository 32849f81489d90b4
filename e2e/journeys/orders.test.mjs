// A work order through the real client: opened from a calendar appointment, a work and a part
// added, a payment recorded (the balance falls), the order closed and locked.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';
import { CLICK_TEXT, SET_LABELLED, SET_VALUE as SET, signInOwner } from '../lib/page.mjs';

const DUE_TEXT = `(document.querySelector('.sto-order-total strong')?.textContent ?? '')`;
const DUE = `return ${DUE_TEXT};`;
const rub = (text) => Number(text.replace(/[^\d]/g, ''));

async function addLine(session, { kind, title, price, cost }) {
  const before = await session.execute(`return document.querySelectorAll('.sto-line-form ~ *, table tbody tr').length;`);
  assert.ok(await session.execute(SET, ['.sto-line-form select[aria-label="Тип позиции"]', kind]));
  assert.ok(await session.execute(SET, ['.sto-line-form input[aria-label="Наименование"]', title]));
  assert.ok(await session.execute(SET, ['.sto-line-form input[aria-label="Цена"]', String(price)]));
  if (cost !== undefined) assert.ok(await session.execute(SET, ['.sto-line-form input[aria-label="Закупка"]', String(cost)]));
  await session.waitFor(CLICK_TEXT, ['.sto-line-form button', 'Добавить'], { timeoutMs: 20000 });
  await session.waitFor(
    `return document.querySelectorAll('.sto-line-form ~ *, table tbody tr').length > arguments[0] &&
            document.body.textContent.includes(arguments[1]);`,
    [before, title],
    { timeoutMs: 15000 },
  );
}

test('a work order opened from an appointment is filled, paid, closed and locked', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);

    await openAt(session, '/orders');
    await session.waitFor(`return [...document.querySelectorAll('button')].some((b) => b.textContent.includes('Новый заказ-наряд'));`, [], {
      timeoutMs: 20000,
    });
    await session.waitFor(CLICK_TEXT, ['button', 'Новый заказ-наряд'], { timeoutMs: 20000 });
    const appointment = await session.waitFor(
      `const select = document.querySelector('.sto-create-order select[aria-label="Запись в календаре"]');
       const option = select && [...select.options].find((o) => o.value !== '');
       return option ? option.value : false;`,
      [],
      { timeoutMs: 15000 },
    );
    assert.ok(await session.execute(SET, ['.sto-create-order select[aria-label="Запись в календаре"]', appointment]));
    await session.waitFor(CLICK_TEXT, ['.sto-create-order button', 'Открыть наряд'], { timeoutMs: 20000 });
    await session.waitFor(`return /^#\\/orders\\/[^/?]+/.test(location.hash) && !!document.querySelector('.sto-line-form');`, [], {
      timeoutMs: 20000,
    });

    await addLine(session, { kind: 'WORK', title: 'Замена масла в двигателе', price: 2500 });
    await addLine(session, { kind: 'PART', title: 'Фильтр масляный', price: 900, cost: 600 });
    await session.waitFor(`return (document.querySelector('.sto-total-line')?.textContent ?? '').replace(/[^\\d]/g, '') === '3400';`, [], {
      timeoutMs: 15000,
    });
    const dueBefore = rub(await session.execute(DUE));
    assert.equal(dueBefore, 3400);

    // A cash payment of 1 000 ₽ (the journal asks for confirmation first).
    await session.execute('window.confirm = () => true;');
    assert.ok(await session.execute(SET_LABELLED, ['.sto-cash-journal', 'Сумма, ₽', '1000']));
    assert.ok(await session.execute(`document.querySelector('.sto-cash-journal .sto-btn-primary').click(); return true;`));
    await session.waitFor(`return Number(${DUE_TEXT}.replace(/[^\\d]/g, '')) === arguments[0];`, [dueBefore - 1000], {
      timeoutMs: 15000,
    });

    // Through "ready" to closed: the order is locked.
    await session.waitFor(CLICK_TEXT, ['.sto-summary-actions button', 'Ремонт завершён'], { timeoutMs: 20000 });
    await session.waitFor(`return [...document.querySelectorAll('.sto-summary-actions button')].some((b) => b.textContent.includes('Закрыть наряд'));`, [], {
      timeoutMs: 15000,
    });
    await session.waitFor(CLICK_TEXT, ['.sto-summary-actions button', 'Закрыть наряд'], { timeoutMs: 20000 });
    await session.waitFor(`return !document.querySelector('.sto-line-form') && document.body.textContent.includes('Закрыт');`, [], {
      timeoutMs: 15000,
    });
    const actions = await session.execute(`return document.querySelectorAll('.sto-summary-actions button.sto-btn-primary').length;`);
    assert.equal(actions, 0);
  }));
