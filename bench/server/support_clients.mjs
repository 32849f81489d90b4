// Clients of bench/server/support.sh: ADMINS administrators' sockets and one guest's, speaking the
// channel's protocol over plain WebSockets (no JSON parsing on arrival, so the figure is the server's
// and the network's). An administrator holds the news of a message once either the complete list or
// the changed thread arrives, whichever the server sends.
// Usage: node support_clients.mjs UI_NODE_MODULES PORT ADMIN_TOKEN ADMINS ROUNDS CA
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import https from 'node:https';
import path from 'node:path';

const [nodeModules, port, token, admins, rounds, caFile] = process.argv.slice(2);
const WebSocket = createRequire(path.join(nodeModules, 'index.js'))('ws');
const ca = readFileSync(caFile);
const ORIGIN = 'kalderovin://localhost';
const THREADS_EVENT = '42/support,["support:threads",';
const CHANGED_EVENT = '42/support,["support:thread-changed",';
const ERROR_EVENT = '42/support,["support:error",';

function ticket() {
  return new Promise((resolve, reject) => {
    const req = https.request({ host: 'localhost', port, method: 'POST', path: '/admin/support/realtime-ticket', ca,
      headers: { Authorization: `Bearer ${token}`, Origin: ORIGIN, 'Content-Type': 'application/json' } }, (res) => {
      let text = '';
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve(JSON.parse(text).ticket));
    });
    req.on('error', reject);
    req.end('{}');
  });
}

// A connected socket of the /support namespace; `onEvent(frame, arrivedAt)` gets every event frame.
function connect(auth, onEvent) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`wss://localhost:${port}/socket.io/?EIO=4&transport=websocket`, { ca, origin: ORIGIN,
      perMessageDeflate: false, maxPayload: 1 << 30 });
    ws.on('error', reject);
    ws.on('message', (data) => {
      const arrived = performance.now();
      const frame = data.toString();
      if (frame === '2') return ws.send('3');
      if (frame.startsWith('0')) return ws.send(`40/support,${JSON.stringify(auth)}`);
      if (frame.startsWith('40/support,')) return resolve(ws);
      if (frame.startsWith('44/support,')) return reject(new Error(frame));
      if (frame.startsWith('42/support,')) onEvent(frame, arrived);
    });
  });
}

const waiting = [];
const bytes = { list: 0, change: 0, changeEvent: '' };
let joining = true;
const sockets = [];
for (let i = 0; i < Number(admins); i += 1) {
  const index = i;
  const ws = await connect({ ticket: await ticket() }, (frame, arrived) => {
    const list = frame.startsWith(THREADS_EVENT);
    if (!list && !frame.startsWith(CHANGED_EVENT)) return;
    if (joining) bytes.list = Buffer.byteLength(frame);
    else {
      bytes.change = Buffer.byteLength(frame);
      bytes.changeEvent = list ? 'support:threads' : 'support:thread-changed';
    }
    const done = waiting[index];
    waiting[index] = undefined;
    done?.(arrived);
  });
  const joined = new Promise((resolve) => { waiting[index] = resolve; });
  ws.send('42/support,["support:join-admin",{}]');
  await joined;
  sockets.push(ws);
}
joining = false;
const guest = await connect({}, (frame) => {
  if (!frame.startsWith(ERROR_EVENT)) return;
  console.error(`bench: the guest's message was refused: ${frame}`);
  process.exit(1);
});
guest.send('42/support,["support:join",{"name":"Нагрузочный гость"}]');

const times = [];
for (let round = 0; round < Number(rounds); round += 1) {
  const arrivals = sockets.map((_, index) => new Promise((resolve) => { waiting[index] = resolve; }));
  const sent = performance.now();
  guest.send(`42/support,["support:message",{"text":"Сообщение нагрузки ${round}"}]`);
  const last = Math.max(...(await Promise.all(arrivals)));
  times.push(last - sent);
}
times.sort((a, b) => a - b);
console.log(`support:threads on joining: ${(bytes.list / 1e6).toFixed(2)} MB (${bytes.list} bytes)`);
console.log(`push per change (${bytes.changeEvent}): ${(bytes.change / 1e6).toFixed(3)} MB (${bytes.change} bytes)`);
console.log(`message to all ${admins} admins' lists: median ${times[Math.floor((times.length - 1) / 2)].toFixed(1)} ms` +
  `   slowest ${times[times.length - 1].toFixed(1)} ms   (${times.length} rounds)`);
for (const ws of [...sockets, guest]) ws.close();
