// Customers and vehicles through the real client: a new customer with a vehicle is created on the
// screens, found with the global search, and the vehicle card leads to starting a work order.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openAt, withClient } from '../lib/client.mjs';
import { CLICK_TEXT, SET_LABELLED, SET_VALUE, signInOwner } from '../lib/page.mjs';

const NAME = 'Журавлёв Тимофей Ильич';
const CAR = 'Skoda Octavia';
const PLATE = 'Т321КМ750';

test('a new customer with a vehicle is found by the search and the vehicle starts a work order', (t) =>
  withClient(t, async (session) => {
    await signInOwner(session);

    await openAt(session, '/customers');
    await session.waitFor(`return [...document.querySelectorAll('button')].some((b) => b.textContent.includes('Добавить клиента'));`, [], {
      timeoutMs: 20000,
    });
    await session.waitFor(CLICK_TEXT, ['button', 'Добавить клиента'], { timeoutMs: 20000 });
    await session.waitFor(`return !!document.querySelector('.sto-new-customer input');`);
    assert.ok(await session.execute(SET_VALUE, ['.sto-new-customer input[placeholder="ФИО или название компании"]', NAME]));
    assert.ok(await session.execute(SET_VALUE, ['.sto-new-customer input[placeholder="+7 …"]', '+7 915 555-12-34']));
    await session.waitFor(CLICK_TEXT, ['.sto-new-customer button[type="submit"]', 'Сохранить клиента'], { timeoutMs: 20000 });

    // The new customer's card opens; a vehicle is added there.
    await session.waitFor(`return location.hash.startsWith('#/customers/') && !!document.querySelector('#sto-client-cars');`, [], {
      timeoutMs: 20000,
    });
    assert.ok(await session.execute(SET_LABELLED, ['#sto-client-cars', 'Марка и модель', CAR]));
    assert.ok(await session.execute(SET_LABELLED, ['#sto-client-cars', 'Госномер', PLATE]));
    await session.waitFor(CLICK_TEXT, ['#sto-client-cars button', 'Добавить'], { timeoutMs: 20000 });
    await session.waitFor(`return document.querySelector('#sto-client-cars h2')?.textContent.includes('(1)');`, [], {
      timeoutMs: 15000,
    });

    // The global search finds the customer by the plate and the vehicle by the same query.
    await session.execute(SET_VALUE, ['#sto-global-search', PLATE]);
    const vehicleOption = await session.waitFor(
      `const option = [...document.querySelectorAll('.sto-search-results [role="option"]')]
         .find((o) => o.textContent.includes(arguments[0]));
       return option ? option.textContent : false;`,
      [CAR],
      { timeoutMs: 15000 },
    );
    assert.ok(vehicleOption);
    await session.execute(
      `const option = [...document.querySelectorAll('.sto-search-results [role="option"]')]
         .find((o) => o.textContent.includes(arguments[0]));
       option.click();`,
      [CAR],
    );
    await session.waitFor(`return location.hash.startsWith('#/vehicles/');`, [], { timeoutMs: 15000 });

    // The vehicle card offers to start a work order for this vehicle.
    await session.waitFor(`return !!document.querySelector('a.sto-btn-green');`, [], { timeoutMs: 20000 });
    const vehicleId = decodeURIComponent(await session.execute(`return location.hash.split('/vehicles/')[1].split('?')[0];`));
    await session.execute(`document.querySelector('a.sto-btn-green').click();`);
    await session.waitFor(`return location.hash.startsWith('#/orders') && location.hash.includes('vehicleId=');`, [], {
      timeoutMs: 15000,
    });
    assert.ok((await session.execute(`return location.hash;`)).includes(encodeURIComponent(vehicleId)));
  }));
