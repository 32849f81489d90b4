// The warehouse and supplier purchasing through the real client: a receipt, a reservation into an
// open work order that is then closed (the item's history shows the parts handed out), and a real
// order with the simulated supplier that gets a supplier number and leaves the stock unchanged.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';
import { api, CLICK_TEXT, fillLabelled, SET_VALUE as SET, signInOwner } from '../lib/page.mjs';

const BODY_HAS = `return document.body.textContent.includes(arguments[0]);`;

const DIALOG = '[role="dialog"]';
const NOTICE_IS = `return [...document.querySelectorAll('[role="status"]')].some((e) => e.textContent === arguments[0]);`;

// An open work order of the item's branch that may be closed (no extra work awaits the client).
async function closableOrder(session, branchId) {
  const list = await api(session, 'GET', '/partner/native-crm/orders');
  for (const order of list.body) {
    if (order.status !== 'OPEN' && order.status !== 'IN_PROGRESS') continue;
    if (branchId && order.branchId && order.branchId !== branchId) continue;
    const card = await api(session, 'GET', `/partner/native-crm/orders/${order.id}`);
    if (!(card.body.additionalWorks ?? []).some((w) => w.status === 'PENDING')) return order;
  }
  throw new Error('no open work order to close');
}

test('a receipt and a reservation end as parts handed out when the order closes', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    const found = await api(session, 'GET', '/partner/native-crm/stock/warehouse?q=MANN-W712-95');
    const item = found.body.items.find((i) => i.sku === 'MANN-W712-95');
    assert.ok(item, 'the demo stocks the oil filter');
    const order = await closableOrder(session, item.branchId);
    await openAt(session, '/stock?q=MANN-W712-95');
    await session.waitFor(`return document.querySelector('.sto-wh-card')?.textContent.includes('Фильтр масляный MANN W 712/95');`, [], {
      timeoutMs: 20000,
    });
    const itemNow = () => api(session, 'GET', `/partner/native-crm/stock/warehouse/items/${item.id}`).then((a) => a.body.item);

    await session.waitFor(CLICK_TEXT, ['.sto-page-actions button', 'Поступление'], { timeoutMs: 20000 });
    await session.waitFor(`return !!document.querySelector(arguments[0]);`, [DIALOG]);
    await fillLabelled(session, DIALOG, 'Количество', '2');
    await session.waitFor(CLICK_TEXT, [`${DIALOG} button`, 'Подтвердить'], { timeoutMs: 20000 });
    await session.waitFor(NOTICE_IS, ['Операция сохранена'], { timeoutMs: 20000 });
    assert.equal((await itemNow()).onHand, item.onHand + 2);

    await session.waitFor(CLICK_TEXT, ['.sto-wh-card-actions button', 'Резервировать'], { timeoutMs: 20000 });
    await session.waitFor(`return [...document.querySelectorAll(arguments[0] + ' select option')].some((o) => o.value === arguments[1]);`,
      [DIALOG, order.id], { timeoutMs: 20000 });
    assert.ok(await session.execute(SET, [`${DIALOG} select`, order.id]));
    await session.waitFor(CLICK_TEXT, [`${DIALOG} button`, 'Подтвердить'], { timeoutMs: 20000 });
    await session.waitFor(NOTICE_IS, ['Операция сохранена'], { timeoutMs: 20000 });
    assert.equal((await itemNow()).reserved, item.reserved + 1);

    for (const status of ['READY', 'CLOSED']) {
      const changed = await api(session, 'PATCH', `/partner/native-crm/orders/${order.id}`, { status });
      assert.equal(changed.status, 200, JSON.stringify(changed.body));
    }
    await openAt(session, '/stock?q=MANN-W712-95');
    await session.waitFor(`return document.querySelector('.sto-wh-history li span')?.textContent === 'Выдано в работу';`, [], {
      timeoutMs: 20000,
    });
    const closed = await itemNow();
    assert.equal(closed.onHand, item.onHand + 1);
    assert.equal(closed.reserved, item.reserved);
  }));

test('the simulated supplier is connected, compared and ordered from without changing the stock', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    await openAt(session, '/stock/suppliers-api');
    await session.waitFor(`return !!document.getElementById('sto-supplier-config');`, [], { timeoutMs: 20000 });
    const supplier = await session.execute(`const s = [...document.querySelectorAll('#sto-supplier-config select')][1];
      const o = [...s.options].find((x) => x.textContent === 'Армтек'); return o ? o.value : false;`);
    assert.ok(supplier);
    assert.ok(await session.execute(SET, ['#sto-supplier-config select', 'ROSSKO']));
    assert.ok(await session.execute(`const s = [...document.querySelectorAll('#sto-supplier-config select')][1];
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[0]);
      s.dispatchEvent(new Event('change', { bubbles: true })); return true;`, [supplier]));
    for (const [caption, value] of [['KEY1', 'journey-key-1'], ['KEY2', 'journey-key-2'], ['Код доставки', '1'], ['Код оплаты', '10'],
      ['Получатель / ФИО', 'Андрей Соколов'], ['Контактный телефон', '+79991000001']]) {
      await fillLabelled(session, '#sto-supplier-config', caption, value);
    }
    // Every typed value is still in place once the save button is offered.
    await session.waitFor(`return [...document.querySelectorAll('#sto-supplier-config button')].some((b) => b.textContent.includes(arguments[0]) && !b.disabled);`,
      ['Сохранить зашифрованное подключение'], { timeoutMs: 20000 });
    assert.equal(
      await session.execute(`return [...document.querySelectorAll('#sto-supplier-config input[type="password"]')].map((i) => i.value).join(',');`),
      'journey-key-1,journey-key-2',
    );
    await session.waitFor(CLICK_TEXT, ['#sto-supplier-config button', 'Сохранить зашифрованное подключение'], { timeoutMs: 20000 });
    await session.waitFor(BODY_HAS, ['Подключение сохранено. Ключи скрыты.'], { timeoutMs: 20000 });

    await fillLabelled(session, '.sto-sup-page', 'Артикул, бренд или код', 'KYB 333114');
    await session.waitFor(CLICK_TEXT, ['button', 'Сравнить ВСЕХ подключённых поставщиков'], { timeoutMs: 20000 });
    await session.waitFor(BODY_HAS, ['Сравнение по всем подключениям'], { timeoutMs: 20000 });
    await session.waitFor(CLICK_TEXT, ['.sto-sup-compared button', 'Выбрать поставщика'], { timeoutMs: 20000 });
    await session.waitFor(`return !!document.querySelector('.sto-sup-offers tbody tr');`, [], { timeoutMs: 20000 });
    await session.waitFor(CLICK_TEXT, ['.sto-sup-offers tbody tr:first-child button', '+ Добавить в свой каталог'], { timeoutMs: 20000 });
    const sku = await session.waitFor(`const m = /Складская карточка создана или найдена: (\\S+)$/.exec(document.querySelector('[role="status"]')?.textContent ?? "");
      return m ? m[1] : false;`, [], { timeoutMs: 20000 });
    await session.waitFor(CLICK_TEXT, ['.sto-sup-offers tbody tr:first-child button', 'В заказ'], { timeoutMs: 20000 });
    await session.execute('window.confirm = () => true;');
    await session.waitFor(CLICK_TEXT, ['button', 'Подтвердить и отправить РЕАЛЬНЫЙ заказ'], { timeoutMs: 20000 });
    await session.waitFor(`return /Отправлено поставщику: RO-\\d{6}/.test(document.body.textContent);`, [], { timeoutMs: 20000 });
    assert.ok(await session.execute(BODY_HAS, ['Размещён у поставщика']));

    const stock = await api(session, 'GET', '/partner/native-crm/stock');
    const item = stock.body.items.find((i) => i.sku === sku);
    assert.equal(item.onHand, 0);
  }));
