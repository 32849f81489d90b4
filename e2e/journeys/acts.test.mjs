// An intake act through the real client: the owner reserves a part on a fresh work order of the demo's
// linked client and sends the act; the client approves it from the personal account, and the card
// shows the decision. Each run makes its own order and stock item, so a rerun on the same database
// starts clean.

import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { credentials, openAt, withClient } from '../lib/client.mjs';
import { api, CLICK_TEXT, fillField, fillLabelled, signInOwner } from '../lib/page.mjs';
import { signInPerson } from '../lib/person.mjs';

const PHOTO = readFileSync(new URL('../../ui/assets/images/brand/mark.png', import.meta.url));
const PANEL_SAYS = `return [...document.querySelectorAll(arguments[0] + ' [role="status"]')].some((e) => e.textContent === arguments[1]);`;

// A work order of the client's own linked car with its intake data and a photo saved.
async function intakeReadyOrder(session, { customerId, vehicleId }, run) {
  const free = await api(session, 'GET', '/native-crm/slots?durationMin=60');
  assert.equal(free.status, 200, JSON.stringify(free.body));
  const slot = free.body.items[0];
  assert.ok(slot, 'the demo station has a free hour');
  const booked = await api(session, 'POST', '/partner/native-crm/appointments', {
    resourceId: slot.resourceId, startsAt: slot.startsAt, durationMin: 60, clientName: 'Лебедев Сергей Михайлович',
    phone: '', workLabel: `Осмотр перед поездкой ${run}`, customerId, vehicleId,
  });
  assert.equal(booked.status, 201, JSON.stringify(booked.body));
  const opened = await api(session, 'POST', '/partner/native-crm/orders', { appointmentId: booked.body.id });
  assert.equal(opened.status, 201, JSON.stringify(opened.body));
  const orderId = opened.body.id;
  const intake = await api(session, 'PATCH', `/partner/native-crm/orders/${orderId}`, {
    mileageKm: 15800, fuelLevel: 'HALF', intakeNotes: `Царапина на правой задней двери (${run})`,
  });
  assert.equal(intake.status, 200, JSON.stringify(intake.body));
  const upload = await session.invoke('crm_api_request', {
    request: {
      path: `/partner/native-crm/orders/${orderId}/photos`,
      method: 'POST',
      form: [
        { name: 'photo', fileBase64: PHOTO.toString('base64'), fileName: 'intake.png', mime: 'image/png' },
        { name: 'caption', value: 'Правая задняя дверь' },
      ],
    },
  });
  assert.equal(upload.ok, true, upload.message);
  assert.equal(upload.value.status, 201);
  return orderId;
}

test('a reserved part and an act the client approves show on the work order card', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    const run = randomUUID().slice(0, 8);
    const asClient = await signInPerson(credentials().client);
    const mine = await asClient('GET', '/me/intake-acts');
    assert.equal(mine.status, 200, JSON.stringify(mine.body));
    assert.ok(mine.body.acts.length > 0, 'the demo client has acts');
    const { customerId, vehicleId } = mine.body.acts[0].snapshot;
    const orderId = await intakeReadyOrder(session, { customerId, vehicleId }, run);

    const title = `Щётка стеклоочистителя ${run}`;
    const item = await api(session, 'POST', '/partner/native-crm/stock/items', {
      sku: `ACT-${run}`, title, category: 'BODY', unit: 'шт', purchaseRub: 500, saleRub: 900, minStock: 0,
    });
    assert.equal(item.status, 201, JSON.stringify(item.body));
    const itemId = item.body.item.id;
    const received = await api(session, 'POST', '/partner/native-crm/stock/warehouse/receive', { token: randomUUID(), itemId, quantity: 3 });
    assert.equal(received.status, 200, JSON.stringify(received.body));

    await openAt(session, `/orders/${orderId}`);
    const parts = '#sto-order-parts';
    await session.waitFor(`return !!document.querySelector(arguments[0] + ' select option[value="' + arguments[1] + '"]');`, [parts, itemId], {
      timeoutMs: 30000,
    });
    await fillField(session, `${parts} select`, itemId);
    await fillLabelled(session, parts, 'Количество', '2');
    await session.waitFor(CLICK_TEXT, [`${parts} button`, 'Резервировать'], { timeoutMs: 20000 });
    await session.waitFor(PANEL_SAYS, [parts, 'Деталь зарезервирована и добавлена в заказ-наряд.'], { timeoutMs: 20000 });
    await session.waitFor(
      `return [...document.querySelectorAll('.sto-reservation-row')].some((r) => r.textContent.includes(arguments[0]) && r.textContent.includes('В резерве'));`,
      [title],
      { timeoutMs: 20000 },
    );
    // The card reloaded the order: the part is one of its lines now.
    await session.waitFor(`return [...document.querySelectorAll('table tbody tr')].some((r) => r.textContent.includes(arguments[0]));`, [title], {
      timeoutMs: 20000,
    });

    const docs = '#sto-order-docs';
    await session.waitFor(CLICK_TEXT, [`${docs} button`, 'Отправить акт клиенту'], { timeoutMs: 20000 });
    await session.waitFor(PANEL_SAYS, [docs, 'Акт отправлен клиенту. После ответа статус обновится.'], { timeoutMs: 20000 });
    await session.waitFor(`return document.querySelector(arguments[0] + ' details[open] summary')?.textContent.includes('Ожидает решения клиента');`, [docs], {
      timeoutMs: 20000,
    });
    // The frozen photo comes back through the relay as a picture.
    await session.waitFor(`const img = document.querySelector(arguments[0] + ' details[open] img'); return !!img && img.complete && img.naturalWidth > 0;`, [docs], {
      timeoutMs: 20000,
    });
    assert.equal(await session.execute(`return [...document.querySelectorAll(arguments[0] + ' button')].some((b) => b.textContent.includes('Отправить акт'));`, [docs]), false);

    const waiting = (await asClient('GET', '/me/intake-acts')).body.acts.find((a) => a.snapshot.orderId === orderId);
    assert.ok(waiting, 'the act reached the client');
    assert.equal(waiting.status, 'PENDING');
    const decided = await asClient('POST', `/me/intake-acts/${waiting.id}/decision`, { decision: 'APPROVED' });
    assert.equal(decided.status, 200, JSON.stringify(decided.body));

    await openAt(session, `/orders/${orderId}`);
    await session.waitFor(`return document.querySelector(arguments[0] + ' details[open] summary')?.textContent.includes('Подтверждено клиентом');`, [docs], {
      timeoutMs: 30000,
    });
    assert.match(await session.execute(`return document.querySelector(arguments[0]).textContent;`, [docs]), /Акт подтверждён\. Подтверждённая редакция сохранена\./);
  }));
