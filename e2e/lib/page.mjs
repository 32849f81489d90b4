// What the journeys do on the page: call the CRM API through the bridge, and fill and click the
// screens' React-controlled fields the way typing and clicking do.

import assert from 'node:assert/strict';
import { credentials, decodeJson } from './client.mjs';

// One CRM API call through `crm_api_request`: {status, body} with the body parsed as JSON.
export async function api(session, method, path, body) {
  const request = { path, method };
  if (body !== undefined) {
    request.contentType = 'application/json';
    request.body = JSON.stringify(body);
  }
  const answer = await session.invoke('crm_api_request', { request });
  assert.equal(answer.ok, true, answer.message);
  const text = Buffer.from(answer.value.dataBase64, 'base64').toString('utf8');
  return { status: answer.value.status, body: text === '' ? null : decodeJson(answer.value.dataBase64) };
}

// Signs the demo owner in through the bridge (the native session is stored by the relay); `who`
// names another owner of the credentials file (`externalCrmOwner`: the station without built-in booking).
export async function signInOwner(session, who = 'owner') {
  const owner = credentials()[who];
  assert.ok(owner, `the credentials file names ${who}`);
  const login = await api(session, 'POST', '/auth/password/login', { phone: owner.phone, password: owner.password });
  assert.equal(login.status, 200, JSON.stringify(login.body));
  return owner;
}

// Scripts for session.execute. SET_VALUE: [selector, value] on an input, select or textarea.
export const SET_VALUE = `const [selector, value] = arguments;
  const el = document.querySelector(selector);
  if (!el) return false;
  const proto = el.tagName === 'SELECT' ? HTMLSelectElement.prototype : el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
  return true;`;

// [container, caption, value]: the input of the label inside the container whose text starts with caption.
export const SET_LABELLED = `const [container, caption, value] = arguments;
  const label = [...document.querySelectorAll(container + ' label')].find((l) => l.textContent.trim().startsWith(caption));
  const el = label && label.querySelector('input');
  if (!el) return false;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', { bubbles: true }));
  return true;`;

// [selector, text]: clicks the first enabled element matching the selector whose text contains text.
export const CLICK_TEXT = `const [selector, text] = arguments;
  const el = [...document.querySelectorAll(selector)].find((e) => e.textContent.includes(text) && !e.disabled);
  if (!el) return false;
  el.click();
  return true;`;

// Types `value` into the input labelled `caption` inside `container` (as SET_LABELLED) and waits until
// the field still holds it on the next look: a screen that renders again from older state while the
// value is set puts the old text back, as a user would see and type again.
export async function fillLabelled(session, container, caption, value, { timeoutMs = 20000 } = {}) {
  await session.waitFor(
    `const [container, caption, value] = arguments;
     const label = [...document.querySelectorAll(container + ' label')].find((l) => l.textContent.trim().startsWith(caption));
     const el = label && label.querySelector('input');
     if (!el) return false;
     if (el.value === value) return true;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
     el.dispatchEvent(new Event('input', { bubbles: true }));
     return false;`,
    [container, caption, value],
    { timeoutMs },
  );
}

// Sets the field matched by `selector` (as SET_VALUE) until it still holds `value` on the next look,
// for a form that may render again from older state right after it appears.
export async function fillField(session, selector, value, { timeoutMs = 20000 } = {}) {
  await session.waitFor(
    `const [selector, value] = arguments;
     const el = document.querySelector(selector);
     if (!el) return false;
     if (el.value === value) return true;
     const proto = el.tagName === 'SELECT' ? HTMLSelectElement.prototype : el.tagName === 'TEXTAREA' ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
     el.dispatchEvent(new Event(el.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
     return false;`,
    [selector, value],
    { timeoutMs },
  );
}
