// Procurement through the real client: part of a purchase order is received on the procurement
// screen, the stock rises once by that part, one unit goes back to the supplier from its batch, and
// the supplier's refund for it is matched from a bank statement chosen in the file picker.

import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';
import { api, CLICK_TEXT, fillField, fillLabelled, signInOwner } from '../lib/page.mjs';

const STOCK = '/partner/native-crm/stock';

// Today in Moscow as a bank statement writes it: 31.12.2026.
const moscowToday = () => new Date(Date.now() + 3 * 3_600_000).toISOString().slice(0, 10).split('-').reverse().join('.');

const onHand = async (session, itemId) => (await api(session, 'GET', `${STOCK}/warehouse/items/${itemId}`)).body.item.onHand;

test('a partial delivery raises the stock once, one unit goes back from its batch and its refund is matched from the bank', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    const tag = randomUUID().slice(0, 8);
    const item = await api(session, 'POST', `${STOCK}/items`, {
      sku: `JR-${tag}`, title: 'Фильтр салона для закупки', category: 'FILTERS', unit: 'шт', purchaseRub: 700, saleRub: 990, minStock: 0,
    });
    assert.equal(item.status, 201, JSON.stringify(item.body));
    const itemId = item.body.item.id;
    const supplier = await api(session, 'POST', `${STOCK}/suppliers`, { name: `Поставщик ${tag}` });
    assert.equal(supplier.status, 201, JSON.stringify(supplier.body));
    const number = `ZP-${tag}`;
    const order = await api(session, 'POST', `${STOCK}/purchase-orders`, {
      supplierId: supplier.body.supplier.id, number, note: '', lines: [{ itemId, quantity: 5, unitCostRub: 700 }],
    });
    assert.equal(order.status, 201, JSON.stringify(order.body));

    await openAt(session, '/stock/procurement/manage');
    const block = `article[data-order="${number}"]`;
    await session.waitFor(`return !!document.querySelector(arguments[0]);`, [block], { timeoutMs: 30000 });
    await session.execute('window.confirm = () => true;');
    await fillLabelled(session, block, 'Принимаем, шт.', '3');
    await session.waitFor(CLICK_TEXT, [`${block} button`, 'Принять выбранное количество'], { timeoutMs: 20000 });
    await session.waitFor(`return document.querySelector('[role="status"]')?.textContent === 'Операция сохранена.';`, [], { timeoutMs: 20000 });
    await session.waitFor(
      `return document.querySelector(arguments[0])?.textContent.includes('получено 3');`,
      [block],
      { timeoutMs: 20000 },
    );
    assert.match(await session.execute(`return document.querySelector(arguments[0]).textContent;`, [block]), /PARTIAL/);
    assert.equal(await onHand(session, itemId), 3);

    const procurement = await api(session, 'GET', `${STOCK}/procurement`);
    const batch = procurement.body.batches.find((b) => b.item.id === itemId);
    assert.ok(batch, 'the delivery made a batch');
    assert.equal(batch.receivedQty, 3);
    const batchBlock = `article[data-batch="${batch.id}"]`;
    await session.waitFor(`return !!document.querySelector(arguments[0]);`, [batchBlock], { timeoutMs: 20000 });
    await fillLabelled(session, batchBlock, 'Вернуть, шт.', '1');
    await fillLabelled(session, batchBlock, 'Причина возврата', 'Брак упаковки');
    await session.waitFor(CLICK_TEXT, [`${batchBlock} button`, 'Оформить возврат'], { timeoutMs: 20000 });
    await session.waitFor(
      `return document.querySelector(arguments[0])?.textContent.includes('На учёте партии: 2');`,
      [batchBlock],
      { timeoutMs: 20000 },
    );
    assert.equal(await onHand(session, itemId), 2);

    const financials = await api(session, 'GET', `${STOCK}/financials`);
    const doc = financials.body.documents.find((d) => d.batch.id === batch.id);
    assert.ok(doc, 'the return made a document');
    assert.equal(doc.status, 'AWAITING_REFUND');
    assert.equal(doc.totalRub, 700);
  
    // The supplier pays the return back; the statement row is matched with the document.
    const statement = path.join(mkdtempSync(path.join(process.env.KCRM_E2E_WORK ?? tmpdir(), 'statement-')), `statement-${tag}.csv`);
    writeFileSync(
      statement,
      `Номер операции;Дата;Сумма;Плательщик;Назначение платежа\r\nП-${tag};${moscowToday()};700,00;Поставщик ${tag};Возврат по ${doc.number}\r\n`,
    );
    await openAt(session, '/stock/finances');
    const bank = '.sto-sf-bank';
    await session.waitFor(`return !!document.querySelector(arguments[0] + ' input[type="file"]');`, [bank], { timeoutMs: 30000 });
    await fillLabelled(session, bank, 'Условный код банковского счёта', `Счёт ${tag}`);
    await session.sendKeys(await session.findElement(`${bank} input[type="file"]`), statement);
    const row = `${bank} select[aria-label="Документ для строки 1"]`;
    await session.waitFor(`return !!document.querySelector(arguments[0] + ' option[value="' + arguments[1] + '"]');`, [row, doc.id], {
      timeoutMs: 20000,
    });
    assert.match(await session.execute(`return document.querySelector(arguments[0] + ' tbody').textContent;`, [bank]), new RegExp(`П-${tag}.*700 ₽`));
    await fillField(session, row, doc.id);
    await session.execute('window.confirm = () => true;');
    await session.waitFor(CLICK_TEXT, [`${bank} tbody button`, 'Сопоставить'], { timeoutMs: 20000 });
    await session.waitFor(`return document.querySelector('[role="status"]')?.textContent === 'Поступление сопоставлено с документом.';`, [], {
      timeoutMs: 20000,
    });
    await session.waitFor(
      `return document.querySelector(arguments[0])?.textContent.includes('Поступление учтено полностью');`,
      [`article[data-document="${doc.number}"]`],
      { timeoutMs: 20000 },
    );
    const settled = (await api(session, 'GET', `${STOCK}/financials`)).body.documents.find((d) => d.id === doc.id);
    assert.equal(settled.status, 'SETTLED');
    assert.equal(settled.creditedRub, 700);
    assert.deepEqual(settled.refunds.map((r) => [r.source, r.amountRub]), [['BANK_CSV', 700]]);
  }));
