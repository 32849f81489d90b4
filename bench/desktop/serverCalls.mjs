// Calls straight to the crm-api of an e2e/run.sh run (loopback TLS, the dev CA, keep-alive), signed in
// as the demo owner with a session of their own: for server figures beside the client's.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import https from 'node:https';
import { credentials } from '../../e2e/lib/client.mjs';

const PORT = 8443;

function request(agent, method, path, token, body) {
  return new Promise((resolve, reject) => {
    const headers = token ? { Authorization: `Bearer ${token}` } : {};
    if (body) headers['Content-Type'] = 'application/json';
    const t0 = performance.now();
    const req = https.request({ host: 'localhost', port: PORT, method, path, agent, headers }, (res) => {
      let bytes = 0;
      res.on('data', (chunk) => (bytes += chunk.length));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, bytes, ms: performance.now() - t0 }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

// A signed-in caller: get(path) resolves with {status, bytes, ms}; close() drops its connections.
export async function serverCaller({ parallel = 1 } = {}) {
  const agent = new https.Agent({ keepAlive: true, maxSockets: parallel, ca: readFileSync(process.env.KCRM_E2E_CA) });
  const owner = credentials().owner;
  const login = await request(agent, 'POST', '/auth/password/login', null,
    JSON.stringify({ phone: owner.phone, password: owner.password }));
  assert.equal(login.status, 200, 'the owner signs in');
  const cookie = [login.headers['set-cookie']].flat().find((c) => c && c.startsWith('kalderovin_session='));
  assert.ok(cookie, 'the sign-in sets the session cookie');
  const token = cookie.slice('kalderovin_session='.length).split(';')[0];
  return { get: (path) => request(agent, 'GET', path, token), close: () => agent.destroy() };
}
