// The intake act through the real client: the owner reserves a part on a linked customer's open work
// order, adds an intake photo and sends the act; the client approves it from the own account (posted
// through the CRM API as the client); the card then shows the approval.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { credentials, openAt, withClient } from '../lib/client.mjs';
import { api, CLICK_TEXT, SET_VALUE as SET, signInOwner } from '../lib/page.mjs';

// A 1×1 PNG.
const PNG =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

async function upload(session, path) {
  const request = {
    path,
    method: 'POST',
    form: [
      { name: 'photo', fileBase64: PNG, fileName: 'intake.png', mime: 'image/png' },
      { name: 'caption', value: 'Капот при приёмке' },
    ],
  };
  const answer = await session.invoke('crm_api_request', { request });
  assert.equal(answer.ok, true, answer.message);
  assert.equal(answer.value.status, 201);
}

test('the owner reserves a part and sends the intake act; the client approves it', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    const orders = await api(session, 'GET', '/partner/native-crm/orders');
    assert.equal(orders.status, 200);
    const order = orders.body.find(
      (o) => o.status === 'OPEN' && (o.appointment?.clientName ?? '').includes('Лебедев') && (o.appointment?.carLabel ?? '') !== '',
    );
    assert.ok(order, 'the demo station has an open order of the linked client');
    const base = `/partner/native-crm/orders/${encodeURIComponent(order.id)}`;
    await upload(session, `${base}/photos`);
    const stock = await api(session, 'GET', '/partner/native-crm/stock');
    const item = stock.body.items.find((i) => i.active && i.available >= 1 && (i.branchId === null || i.branchId === order.branchId));
    assert.ok(item, 'a stock item with free units');

    await openAt(session, `/orders/${order.id}`);
    await session.waitFor(
      `return [...document.querySelectorAll('#sto-order-parts select option')].some((o) => o.value === arguments[0]);`,
      [item.id],
      { timeoutMs: 20000 },
    );
    assert.ok(await session.execute(SET, ['#sto-order-parts select', item.id]));
    assert.ok(await session.execute(CLICK_TEXT, ['#sto-order-parts button', 'Резервировать']));
    await session.waitFor(
      `return (document.querySelector('#sto-order-parts [role="status"]')?.textContent ?? '').includes('Деталь зарезервирована') &&
              document.querySelector('#sto-order-parts .sto-reservation-list')?.textContent.includes(arguments[0]);`,
      [item.title],
      { timeoutMs: 20000 },
    );

    await session.waitFor(
      `return [...document.querySelectorAll('#sto-order-docs button')].some((b) => b.textContent === 'Отправить акт клиенту');`,
      [],
      { timeoutMs: 20000 },
    );
    assert.ok(await session.execute(CLICK_TEXT, ['#sto-order-docs button', 'Отправить акт клиенту']));
    await session.waitFor(
      `return (document.querySelector('#sto-order-docs')?.textContent ?? '').includes('Ожидается ответ клиента.');`,
      [],
      { timeoutMs: 20000 },
    );
    const acts = await api(session, 'GET', `${base}/intake-acts`);
    const sent = acts.body.acts[0];
    assert.equal(sent.status, 'PENDING');

    // The client's decision, from the client's own account.
    const client = credentials().client;
    const login = await api(session, 'POST', '/auth/password/login', { phone: client.phone, password: client.password });
    assert.equal(login.status, 200, JSON.stringify(login.body));
    const decided = await api(session, 'POST', `/me/intake-acts/${encodeURIComponent(sent.id)}/decision`, { decision: 'APPROVED' });
    assert.equal(decided.status, 200, JSON.stringify(decided.body));

    await signInOwner(session);
    await openAt(session, `/orders/${order.id}`);
    await session.waitFor(
      `const docs = document.querySelector('#sto-order-docs')?.textContent ?? '';
       return docs.includes('Подтверждено клиентом') && docs.includes('Акт подтверждён. Подтверждённая редакция сохранена.');`,
      [],
      { timeoutMs: 20000 },
    );
  }));
