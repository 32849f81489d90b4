// The support channel with the pinned socket.io-client against a real crm-api: delivery to an
// administrator (the complete list on joining, then each changed thread), users who hear only their
// own thread, reconnection after crm-api restarts, and a guest writing too fast.
// Usage: node support_realtime.test.mjs CRM_API UI_NODE_MODULES
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';

const [crmApi, nodeModules] = process.argv.slice(2);
const { io } = createRequire(path.join(nodeModules, 'index.js'))('socket.io-client');
const WAIT_MS = 20000;
const DESKTOP_ORIGIN = 'kalderovin://localhost';

const work = mkdtempSync(path.join(os.tmpdir(), 'support-rt-'));
const cert = path.join(work, 'cert.pem');
const key = path.join(work, 'key.pem');
const db = path.join(work, 'crm.db');
let server = null;
const sockets = [];

function cleanup() {
  for (const socket of sockets) socket.close();
  if (server) server.kill('SIGKILL');
  rmSync(work, { recursive: true, force: true });
}

function until(what, check) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), WAIT_MS);
    check((value) => {
      clearTimeout(timer);
      resolve(value);
    });
  });
}

async function startServer(port) {
  server = spawn(crmApi, ['serve', '--listen', '127.0.0.1', '--port', String(port), '--cert', cert, '--key', key,
    '--db', db], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const exited = new Promise((resolve) => server.once('exit', resolve));
  server.exitedPromise = exited;
  return until('crm-api to listen', (done) => {
    const read = (chunk) => {
      output += chunk;
      const match = output.match(/crm-api listening on https:\/\/[^:]+:(\d+)/);
      if (match) done(Number(match[1]));
    };
    server.stdout.on('data', read);
    server.stderr.on('data', read);
  });
}

async function stopServer() {
  server.kill('SIGTERM');
  await server.exitedPromise;
  server = null;
}

function request(port, method, route, { body, token } = {}) {
  return new Promise((resolve, reject) => {
    const headers = { 'Content-Type': 'application/json', Origin: DESKTOP_ORIGIN };
    if (token) headers.Authorization = `Bearer ${token}`;
    const req = https.request({ host: 'localhost', port, method, path: route, ca: readFileSync(cert), headers }, (res) => {
      let text = '';
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: text ? JSON.parse(text) : null }));
    });
    req.on('error', reject);
    req.end(body ? JSON.stringify(body) : undefined);
  });
}

async function signIn(port, who) {
  const reply = await request(port, 'POST', '/auth/password/login', { body: { phone: who.phone, password: who.password } });
  assert.equal(reply.status, 200, `sign-in of ${who.phone}`);
  const cookie = [].concat(reply.headers['set-cookie'] || []).find((line) => line.startsWith('kalderovin_session='));
  return cookie.split(';')[0].slice('kalderovin_session='.length);
}

// A socket of the channel. Events arrive in `inbox` by name.
function open(port, { auth, token, origin = DESKTOP_ORIGIN } = {}) {
  const extraHeaders = { Origin: origin };
  if (token) extraHeaders.Authorization = `Bearer ${token}`;
  const socket = io(`https://localhost:${port}/support`, {
    transports: ['websocket'], forceNew: true, ca: readFileSync(cert), extraHeaders, auth,
    reconnectionDelay: 300, reconnectionDelayMax: 1000,
  });
  socket.inbox = [];
  socket.history = [];
  socket.onAny((name, payload) => {
    socket.inbox.push({ name, payload });
    socket.history.push(name);
  });
  sockets.push(socket);
  return socket;
}

// The next event of that name (those already received count), whose payload passes the test.
function next(socket, name, test = () => true) {
  return until(`${name} on ${socket.id ?? 'a socket'}`, (done) => {
    const look = () => {
      const index = socket.inbox.findIndex((event) => event.name === name && test(event.payload));
      if (index < 0) return false;
      done(socket.inbox.splice(0, index + 1)[index].payload);
      return true;
    };
    if (!look()) {
      const listener = () => { if (look()) socket.offAny(listener); };
      socket.onAny(listener);
    }
  });
}

const threadHas = (text) => (thread) => thread.messages.some((m) => m.text === text);
const hasMessage = (text) => (threads) => threads.some(threadHas(text));

async function main() {
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=localhost',
    '-addext', 'subjectAltName=DNS:localhost,IP:127.0.0.1', '-keyout', key, '-out', cert], { stdio: 'ignore' });
  execFileSync(crmApi, ['seed-demo', '--db', db, '--credentials-json', path.join(work, 'credentials.json')], { stdio: 'ignore' });
  const people = JSON.parse(readFileSync(path.join(work, 'credentials.json'), 'utf8'));
  const port = await startServer(0);
  const adminToken = await signIn(port, people.admin);
  const ownerToken = await signIn(port, people.owner);

  // A page of another site may not open the channel.
  const foreign = open(port, { origin: 'https://evil.example' });
  foreign.io.reconnection(false);
  await until('the foreign page to be refused', (done) => foreign.once('connect_error', done));
  assert.ok(!foreign.connected);

  // The desk fetches a fresh one-use ticket before each connection.
  const admin = open(port, {
    auth: (send) => {
      request(port, 'POST', '/admin/support/realtime-ticket', { token: adminToken }).then((reply) => send({ ticket: reply.body.ticket }));
    },
  });
  admin.on('connect', () => admin.emit('support:join-admin', {}));
  const initial = await next(admin, 'support:threads');
  assert.ok(initial.length >= 4, 'the demo threads');

  // A spent ticket is refused.
  const ticket = (await request(port, 'POST', '/admin/support/realtime-ticket', { token: adminToken })).body.ticket;
  const first = open(port, { auth: { ticket } });
  await until('the first use', (done) => (first.connected ? done() : first.once('connect', done)));
  first.close();
  const replay = open(port, { auth: { ticket } });
  replay.io.reconnection(false);
  const refusal = await until('the spent ticket to be refused', (done) => replay.once('connect_error', done));
  assert.equal(refusal.message, 'TICKET_INVALID');

  // A guest and the signed-in owner write; each hears only its own thread, the admin hears both.
  const guest = open(port);
  guest.on('connect', () => guest.emit('support:join', { guestKey: guest.guestKey, name: 'Гость из теста' }));
  const guestSession = await next(guest, 'support:session');
  guest.guestKey = guestSession.guestKey;
  assert.equal(guestSession.guest, true);
  assert.match(guestSession.guestKey, /^[A-Za-z0-9_-]{43}$/);

  const owner = open(port, { token: ownerToken });
  owner.on('connect', () => {
    owner.emit('support:join-admin', {});
    owner.emit('support:join', {});
  });
  const ownerSession = await next(owner, 'support:session');
  assert.equal(ownerSession.guest, false);
  assert.ok(!owner.inbox.some((event) => event.name === 'support:threads'), "an owner's join-admin gets nothing");

  guest.emit('support:message', { text: 'Вопрос гостя <script>alert(1)</script>' });
  const guestThread = await next(guest, 'support:thread', (thread) => thread !== null);
  assert.equal(guestThread.userName, 'Гость из теста');
  assert.equal(guestThread.messages[0].text, 'Вопрос гостя <script>alert(1)</script>');
  assert.equal(guestThread.messages[1].author, 'admin', 'the greeting');
  const changed = await next(admin, 'support:thread-changed', threadHas('Вопрос гостя <script>alert(1)</script>'));
  assert.deepEqual(changed, guestThread, 'the administrators hear the thread as its writer does');
  assert.equal(changed.unreadByAdmin, 1);

  owner.emit('support:message', { text: 'Вопрос владельца' });
  const ownerThread = await next(owner, 'support:thread', (thread) => thread !== null);
  assert.deepEqual(ownerThread.messages.map((m) => m.text).filter((t) => t.startsWith('Вопрос')), ['Вопрос владельца']);
  assert.deepEqual(await next(admin, 'support:thread-changed', threadHas('Вопрос владельца')), ownerThread);
  assert.ok(!guest.inbox.some((event) => event.name === 'support:thread'), 'the guest hears nothing of the owner');

  // The administrator's answer reaches the guest.
  const answered = await request(port, 'POST', `/admin/support/threads/${guestThread.id}/reply`,
    { token: adminToken, body: { text: 'Ответ гостю' } });
  assert.equal(answered.status, 200);
  await next(guest, 'support:thread', threadHas('Ответ гостю'));
  assert.ok(!owner.inbox.some((event) => event.name === 'support:thread'), 'the owner hears nothing of the guest');
  assert.equal((await next(admin, 'support:thread-changed', threadHas('Ответ гостю'))).id, guestThread.id);
  assert.deepEqual(admin.history.filter((name) => name === 'support:threads'), ['support:threads'],
    'the whole list once, on joining; changes do not resend it');

  // An administrator joining now gets the complete list as it stands.
  const late = open(port, {
    auth: (send) => {
      request(port, 'POST', '/admin/support/realtime-ticket', { token: adminToken }).then((reply) => send({ ticket: reply.body.ticket }));
    },
  });
  late.on('connect', () => late.emit('support:join-admin', {}));
  const current = await next(late, 'support:threads');
  assert.equal(current.length, initial.length + 2);
  assert.ok(hasMessage('Ответ гостю')(current));
  late.close();

  // crm-api restarts; the sockets reconnect and join again, the next message arrives.
  admin.inbox.length = 0;
  await stopServer();
  await startServer(port);
  await next(admin, 'support:threads');
  const rejoined = await next(guest, 'support:session');
  assert.equal(rejoined.guestKey, guest.guestKey, 'the guest keeps its key');
  await next(guest, 'support:thread', (thread) => thread && thread.id === guestThread.id);
  guest.emit('support:message', { text: 'После перезапуска' });
  await next(admin, 'support:thread-changed', threadHas('После перезапуска'));

  // A guest writing faster than any person is refused with a code, and the refused messages are not kept.
  const hasty = open(port);
  hasty.on('connect', () => hasty.emit('support:join', { name: 'Торопливый гость' }));
  await next(hasty, 'support:session');
  for (let i = 0; i < 40; i += 1) hasty.emit('support:message', { text: `Быстро ${i}` });
  const limited = await next(hasty, 'support:error');
  assert.equal(limited.error, 'RATE_LIMITED');
  assert.ok(limited.retryAfterSeconds > 0);
  const reply = await request(port, 'GET', '/admin/support/threads', { token: adminToken });
  const hastyThread = reply.body.find((thread) => thread.userName === 'Торопливый гость');
  const kept = hastyThread.messages.filter((m) => m.author === 'user').map((m) => m.text);
  assert.ok(kept.length < 40 && kept[0] === 'Быстро 0', `the first kept, later ones refused: ${kept.join(', ')}`);
  const numbers = kept.map((text) => Number(text.slice('Быстро '.length)));
  assert.deepEqual(numbers, [...numbers].sort((a, b) => a - b), 'kept in the order sent');
}

main().then(
  () => { cleanup(); console.log('support realtime: ok'); process.exit(0); },
  (error) => { console.error(error); cleanup(); process.exit(1); },
);
