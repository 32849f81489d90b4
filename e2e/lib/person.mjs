// A person's own calls to the CRM API over HTTPS, beside the desktop client: the demo's client
// deciding on an intake act from the personal account. Trusts the development CA that run.sh names.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import https from 'node:https';

const ORIGIN = { host: '127.0.0.1', port: 8443, servername: 'localhost' };

function call(method, path, { body, token } = {}) {
  const payload = body === undefined ? undefined : JSON.stringify(body);
  const headers = { Accept: 'application/json' };
  if (payload !== undefined) headers['Content-Type'] = 'application/json';
  if (token) headers.Authorization = `Bearer ${token}`;
  return new Promise((resolve, reject) => {
    const request = https.request(
      { ...ORIGIN, method, path, headers, ca: readFileSync(process.env.KCRM_E2E_CA), timeout: 20000 },
      (answer) => {
        const chunks = [];
        answer.on('data', (chunk) => chunks.push(chunk));
        answer.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          resolve({ status: answer.statusCode, headers: answer.headers, body: text === '' ? null : JSON.parse(text) });
        });
      },
    );
    request.on('timeout', () => request.destroy(new Error(`${method} ${path}: no answer in 20 s`)));
    request.on('error', reject);
    request.end(payload);
  });
}

// Signs the person in; answers a caller for further calls with the session.
export async function signInPerson({ phone, password }) {
  const login = await call('POST', '/auth/password/login', { body: { phone, password } });
  assert.equal(login.status, 200, JSON.stringify(login.body));
  const cookie = (login.headers['set-cookie'] ?? []).find((c) => c.startsWith('kalderovin_session='));
  const token = login.headers['x-desktop-session'] ?? cookie?.slice('kalderovin_session='.length).split(';')[0];
  assert.ok(token, 'the sign-in answer carries a session');
  return (method, path, body) => call(method, path, { body, token });
}
