// A part found in the catalogue through the real client: searched by its number, a stock card made
// for it, its live supplier prices compared, one offer put into the cart and into an open work order
// as a priced line.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';
import { CLICK_TEXT, api, signInOwner } from '../lib/page.mjs';

const BODY_HAS = `return document.body.textContent.includes(arguments[0]);`;

// A directory supplier with a simulated ROSSKO connection, so the comparison has someone to ask.
async function connectSupplier(session) {
  const supplier = await api(session, 'POST', '/partner/native-crm/stock/suppliers', { name: `Поставщик журнала ${Date.now()}` });
  assert.equal(supplier.status, 201, JSON.stringify(supplier.body));
  const saved = await api(session, 'PUT', `/partner/native-crm/stock/supplier-api/connections/${supplier.body.supplier.id}`, {
    provider: 'ROSSKO', key1: 'journey-key-one', key2: 'journey-key-two', deliveryId: '1', paymentId: '10',
    contactName: 'Андрей Соколов', contactPhone: '+79991000001', active: true,
  });
  assert.equal(saved.status, 200, JSON.stringify(saved.body));
}

test('a part found by number gets a stock card, its prices compared and an offer put into a work order', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);
    await connectSupplier(session);

    // The number typed with spaces and hyphens finds the indexed part.
    await openAt(session, '/parts-catalog');
    await session.waitFor(`return [...document.querySelectorAll('[role="tab"]')].some((b) => b.textContent.includes('OEM / артикул'));`, [], {
      timeoutMs: 20000,
    });
    // A loaded machine may draw the page again while it settles, dropping the tab or the typed number:
    // choose the tab and type until both hold, then search.
    await session.waitFor(
      `const [number] = arguments;
       const input = document.querySelector('input[placeholder="Введите OEM-номер или артикул"]');
       if (!input) {
         const tab = [...document.querySelectorAll('[role="tab"]')].find((b) => b.textContent.includes('OEM / артикул'));
         if (tab) tab.click();
         return false;
       }
       if (input.value !== number) {
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, number);
         input.dispatchEvent(new Event('input', { bubbles: true }));
         return false;
       }
       const search = [...document.querySelectorAll('button')].find((b) => b.textContent.includes('Искать деталь') && !b.disabled);
       if (!search) return false;
       search.click();
       return true;`,
      ['0 986-494 123'],
      { timeoutMs: 20000 },
    );
    await session.waitFor(`return [...document.querySelectorAll('td strong')].some((s) => s.textContent === '0 986 494 123');`, [], {
      timeoutMs: 20000,
    });
    assert.ok(await session.execute(BODY_HAS, ['Кросс-номера']));

    // Its card makes an empty stock card (a second run finds the card already there).
    await session.execute('window.confirm = () => true;');
    await session.waitFor(CLICK_TEXT, ['button', 'Подробнее'], { timeoutMs: 20000 });
    await session.waitFor(BODY_HAS, ['Карточка детали: BOSCH 0 986 494 123'], { timeoutMs: 20000 });
    await session.waitFor(CLICK_TEXT, ['button', 'Создать карточку на складе'], { timeoutMs: 20000 });
    const created = await session.waitFor(
      `const text = [...document.querySelectorAll('[role="status"], [role="alert"]')].map((e) => e.textContent).join(' ');
       return text.includes('Карточка BOSCH-0 986 494 123 добавлена') || text.includes('Товар с этим SKU уже есть на складе') ? text : false;`,
      [],
      { timeoutMs: 20000 },
    );
    assert.ok(created);
    const lookup = await api(session, 'GET', '/partner/native-crm/stock');
    assert.ok(lookup.body.items.some((item) => item.sku === 'BOSCH-0 986 494 123'));

    // The comparison for an open work order: offers of the connected supplier, one into the cart and the order.
    const context = await api(session, 'GET', '/partner/native-crm/stock/procurement-context');
    const order = context.body.orders[0];
    assert.ok(order, 'the demo station has open work orders');
    const linesBefore = (await api(session, 'GET', `/partner/native-crm/orders/${order.id}`)).body.lines.length;
    await openAt(session, `/stock/procurement?q=0986494123&workOrderId=${order.id}`);
    await session.waitFor(`return !!document.querySelector('input[aria-label="Артикул или OEM"]');`, [], { timeoutMs: 20000 });
    assert.equal(await session.execute(`return document.querySelector('input[aria-label="Артикул или OEM"]').value;`), '0986494123');
    await session.waitFor(`return document.querySelector('select[aria-label="Заказ-наряд"]')?.value === arguments[0];`, [order.id], {
      timeoutMs: 20000,
    });
    await session.waitFor(CLICK_TEXT, ['button', 'Найти'], { timeoutMs: 20000 });
    await session.waitFor(BODY_HAS, ['Ответы поставщиков получены. Внешние заказы не создавались.'], { timeoutMs: 20000 });
    await session.waitFor(`return [...document.querySelectorAll('button')].some((b) => b.textContent === 'В закупку' && !b.disabled);`, [], {
      timeoutMs: 20000,
    });
    await session.waitFor(CLICK_TEXT, ['button', 'В закупку'], { timeoutMs: 20000 });
    await session.waitFor(BODY_HAS, ['Позиция добавлена в корзину, заказ не отправлен.'], { timeoutMs: 20000 });
    assert.ok(await session.execute(BODY_HAS, ['Выбранные позиции (1)']));

    await session.execute('window.confirm = () => true;');
    await session.waitFor(CLICK_TEXT, ['button', '+ Добавить выбранную деталь в наряд'], { timeoutMs: 20000 });
    await session.waitFor(BODY_HAS, ['Позиция включена в расчёт наряда. Не зарезервирована и не заказана у поставщика.'], { timeoutMs: 20000 });
    const after = (await api(session, 'GET', `/partner/native-crm/orders/${order.id}`)).body.lines;
    assert.equal(after.length, linesBefore + 1);
    const added = after.at(-1);
    assert.equal(added.kind, 'PART');
    assert.ok(added.title.includes('098649412'), added.title);
    assert.ok(added.priceRub > added.costRub, 'the customer price carries the markup');
  }));
