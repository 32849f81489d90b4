// Where a large crm_api_request answer spends its time on the way to the page: the relayed call as
// the page sees it, then decoding the answer as crmFetch does (Base64, then JSON) and, beside it, as
// it did before. The answer is a JSON list shaped like a register's (Cyrillic names, numbers, dates),
// served from the uploads. Run through bench/desktop/bridge.sh.

import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { startClient } from '../../e2e/lib/client.mjs';

const RUNS = Number(process.env.KCRM_BENCH_RUNS || 5);
const MIB = Number(process.env.KCRM_BENCH_ANSWER_MIB || 14);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function registerLikeAnswer(bytes) {
  const rows = [];
  let size = 2;
  for (let i = 0; size < bytes; i += 1) {
    const row = JSON.stringify({
      id: `call-${i}`,
      startedAt: '2026-11-03T10:15:00+03:00',
      phone: `+7999${String(i).padStart(7, '0')}`,
      outcome: i % 3 ? 'ANSWERED' : 'MISSED',
      customerName: `Иванов Пётр Сергеевич ${i}`,
      note: 'Перезвонить после обеда, уточнить запчасти',
      durationSeconds: i % 600,
    });
    rows.push(row);
    size += Buffer.byteLength(row) + 1;
  }
  return '[' + rows.join(',') + ']';
}

test('a large answer through the bridge, step by step', async () => {
  const file = path.join(process.env.KCRM_E2E_WORK, 'uploads', 'bench-bridge.json');
  writeFileSync(file, registerLikeAnswer(MIB * 1024 * 1024));
  const session = await startClient();
  try {
    const runs = [];
    for (let i = 0; i < RUNS; i += 1) {
      runs.push(
        await session.executeAsync(
          `const done = arguments[0];
           (async () => {
             const t0 = performance.now();
             const answer = await window.__KCRM__.invoke('crm_api_request', { request: { path: '/uploads/bench-bridge.json', method: 'GET' } });
             const t1 = performance.now();
             // As the client decodes now: the engine's Base64 decoder, then one UTF-8 decode and JSON.parse.
             const bytes = Uint8Array.fromBase64(answer.dataBase64);
             const t2 = performance.now();
             const rows = JSON.parse(new TextDecoder().decode(bytes));
             const t3 = performance.now();
             // As it decoded before: atob, a byte loop, then a Response's json().
             const binary = atob(answer.dataBase64);
             const looped = new Uint8Array(binary.length);
             for (let i = 0; i < binary.length; i += 1) looped[i] = binary.charCodeAt(i);
             const t4 = performance.now();
             await new Response(looped).json();
             const t5 = performance.now();
             done({ base64Chars: answer.dataBase64.length, rows: rows.length, bridge: t1 - t0, base64: t2 - t1, json: t3 - t2,
                    base64Before: t4 - t3, jsonBefore: t5 - t4 });
           })().catch((e) => done({ error: String(e && e.message) }));`,
          [],
          120000,
        ),
      );
    }
    const failed = runs.find((run) => run.error);
    if (failed) throw new Error(`bridge answer failed: ${failed.error}`);
    const figures = { answer_mib: MIB, base64_chars: runs[0].base64Chars, rows: runs[0].rows };
    for (const key of ['bridge', 'base64', 'json', 'base64Before', 'jsonBefore']) figures[`${key}_ms`] = Math.round(median(runs.map((r) => r[key])));
    console.log('bridge bench: ' + JSON.stringify(figures));
    if (process.env.KCRM_BENCH_OUT) writeFileSync(process.env.KCRM_BENCH_OUT, JSON.stringify(figures, null, 2) + '\n');
  } finally {
    await session.delete();
  }
});
