// Signing in and working in the frame through the real client: the sign-in screen with the demo
// credentials, the dashboard, the global search, a menu section, sign-out; an employee confined to
// the staff workspace; a wrong password refused with its message.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ELEMENT_KEY } from '../lib/webdriver.mjs';
import { PAGE, credentials, openAt, withClient } from '../lib/client.mjs';

async function find(session, selector) {
  const value = await session.request('POST', '/element', { using: 'css selector', value: selector });
  return value[ELEMENT_KEY];
}

// Types into a field the way a person does (WebDriver key events).
async function type(session, selector, text) {
  const id = await find(session, selector);
  await session.request('POST', `/element/${id}/clear`, {});
  await session.request('POST', `/element/${id}/value`, { text });
}

async function click(session, selector) {
  const id = await find(session, selector);
  await session.request('POST', `/element/${id}/click`, {});
}

const hashPath = `return location.hash.replace(/^#/, '').split('?')[0] || '/';`;
const signInShown = `return !!document.querySelector('form.desktop-auth-card');`;

async function openSignIn(session) {
  // A previous journey may have left a stored session: start from the sign-in screen.
  // The page may have restored it already, so reload after clearing: a hash change keeps the page.
  await session.invoke('crm_clear_session');
  await openAt(session, '/');
  await session.waitFor(signInShown, [], { timeoutMs: 20000 });
}

async function signIn(session, { phone, password }) {
  await type(session, 'form.desktop-auth-card input[type="tel"]', phone.replace(/^\+7/, ''));
  await type(session, 'form.desktop-auth-card input[type="password"]', password);
  await click(session, 'form.desktop-auth-card button[type="submit"]');
}

test('the owner signs in, searches, opens a section and signs out', (t) =>
  withClient(t, async (session) => {
    await openSignIn(session);
    await signIn(session, credentials().owner);

    await session.waitFor(`return !!document.querySelector('.sto-shell');`, [], { timeoutMs: 20000 });
    assert.equal(await session.execute(hashPath), '/');
    // The operator's name replaces the placeholder once the frame has loaded it.
    await session.waitFor(
      `return (document.querySelector('.sto-operator-name')?.textContent ?? '').includes(arguments[0]);`,
      [credentials().owner.name.split(' ')[0]],
      { timeoutMs: 15000 },
    );

    // The global search finds a demo customer by part of the name and opens the record.
    await type(session, 'input[aria-label="Поиск по CRM"]', 'Кузнецова');
    await session.waitFor(
      `return [...document.querySelectorAll('.sto-search-results [role="option"]')].length > 0;`,
      [],
      { timeoutMs: 15000 },
    );
    const target = await session.execute(
      `const option = document.querySelector('.sto-search-results [role="option"]');
       option.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
       option.click();
       return option.textContent;`,
    );
    assert.ok(target, 'a search result is offered');
    await session.waitFor(`return location.hash.startsWith('#/customers/');`, [], { timeoutMs: 15000 });

    // A menu section.
    await session.execute(
      `[...document.querySelectorAll('.sto-side-link')].find((a) => a.textContent.includes('Заказ-наряды')).click();`,
    );
    await session.waitFor(`return location.hash.startsWith('#/orders');`);
    await session.waitFor(
      `return document.querySelector('.sto-side-link.active')?.textContent.includes('Заказ-наряды');`,
    );

    // Sign-out: back to the sign-in screen, and the stored session is gone.
    await click(session, 'button[title="Выход из учётной записи"]');
    await session.waitFor(signInShown, [], { timeoutMs: 15000 });
    const check = await session.invoke('crm_api_request', { request: { path: '/auth/session', method: 'GET' } });
    assert.equal(check.ok, true, check.message);
    const body = JSON.parse(Buffer.from(check.value.dataBase64, 'base64').toString('utf8'));
    assert.notEqual(body.authenticated, true);
  }));

test('an employee is confined to the staff workspace', (t) =>
  withClient(t, async (session) => {
    const employee = credentials().employees.find((e) => e.staffRole === 'MECHANIC') ?? credentials().employees[0];
    await openSignIn(session);
    await signIn(session, employee);
    await session.waitFor(`return location.hash.startsWith('#/staff');`, [], { timeoutMs: 20000 });

    await session.navigate(`${PAGE}#/orders`);
    await session.waitFor(`return location.hash.startsWith('#/staff');`, [], { timeoutMs: 20000 });
    // The full menu stands until the staff record arrives; then only the staff item is left.
    await session.waitFor(
      `const items = [...document.querySelectorAll('.sto-side-link')].map((a) => a.textContent.trim());
       return items.length === 1 && items[0] === 'Рабочие задания';`,
      [],
      { timeoutMs: 15000 },
    );
  }));

test('a wrong password is refused with its message', (t) =>
  withClient(t, async (session) => {
    await openSignIn(session);
    await signIn(session, { phone: credentials().owner.phone, password: 'not-the-password' });
    const message = await session.waitFor(
      `return document.querySelector('form.desktop-auth-card [role="alert"]')?.textContent ?? '';`,
      [],
      { timeoutMs: 15000 },
    );
    assert.equal(message.trim(), 'Неверный телефон или пароль');
  }));
