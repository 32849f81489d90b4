// Card to card: one work order opened after another inside the running page shows only the second
// one's data, and the intake data saved there lands on the second order, never on the first.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';
import { api, CLICK_TEXT, SET_LABELLED, signInOwner } from '../lib/page.mjs';

const ORDERS = '/partner/native-crm/orders';
// Expressions for the page: the card's title, and the mileage field's value (null before the form shows).
const TITLE = `(document.querySelector('.sto-order-page h1')?.textContent ?? '')`;
const MILEAGE = `([...document.querySelectorAll('.sto-order-page label')]
  .find((l) => l.textContent.trim().startsWith('Пробег, км'))?.querySelector('input')?.value ?? null)`;

async function order(session, id) {
  const reply = await api(session, 'GET', `${ORDERS}/${encodeURIComponent(id)}`);
  assert.equal(reply.status, 200, JSON.stringify(reply.body));
  return reply.body;
}

test('two orders opened in a row: the second card shows and saves only its own data', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    const list = await api(session, 'GET', ORDERS);
    const open = (Array.isArray(list.body) ? list.body : list.body.items ?? []).filter((o) =>
      ['OPEN', 'IN_PROGRESS', 'READY'].includes(o.status),
    );
    assert.ok(open.length >= 2, 'the demo station has two orders that are not final');
    const [first, second] = open;
    for (const [o, mileageKm] of [
      [first, 11111],
      [second, 22222],
    ]) {
      const saved = await api(session, 'PATCH', `${ORDERS}/${encodeURIComponent(o.id)}`, { mileageKm });
      assert.equal(saved.status, 200, JSON.stringify(saved.body));
    }

    await openAt(session, `/orders/${encodeURIComponent(first.id)}`);
    await session.waitFor(`return ${MILEAGE} === '11111';`, [], { timeoutMs: 20000 });
    assert.equal(await session.execute(`return ${TITLE};`), `Заказ-наряд № ${first.number}`);

    // The second order through an in-app route change, as the search or a notification does it.
    await session.execute(`location.hash = arguments[0]; return true;`, [`#/orders/${encodeURIComponent(second.id)}`]);
    // From the moment the second title shows, the form holds the second order's data.
    await session.waitFor(`return ${TITLE} === arguments[0] && ${MILEAGE} !== null;`, [`Заказ-наряд № ${second.number}`], {
      timeoutMs: 20000,
    });
    assert.equal(await session.execute(`return ${MILEAGE};`), '22222');

    assert.ok(await session.execute(SET_LABELLED, ['.sto-order-page', 'Пробег, км', '33333']));
    await session.waitFor(CLICK_TEXT, ['.sto-order-page button', 'Сохранить данные приёмки'], { timeoutMs: 20000 });
    await session.waitFor(`return (document.querySelector('[role="status"]')?.textContent ?? '').includes('Изменения сохранены');`, [], {
      timeoutMs: 15000,
    });
    assert.equal((await order(session, second.id)).mileageKm, 33333);
    assert.equal((await order(session, first.id)).mileageKm, 11111);
  }));
