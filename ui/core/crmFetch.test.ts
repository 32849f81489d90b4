import { describe, expect, it } from 'vitest';
import { installBridge } from '../test/fakeBridge';
import { base64ToBytes, bytesToBase64 } from './base64';
import { crmFetch, MAX_FORM_FILE_BYTES } from './crmFetch';
import { BRIDGE_MISSING } from './invokeNative';
import { loadSession } from './session';

const FORBIDDEN = 'Запрос вне CRM API запрещён';
const UNSUPPORTED = 'Неподдерживаемый тип тела запроса';
const TOO_LARGE = 'Файл превышает 12 МБ';

function fileOf(size: number, name = 'photo.jpg', type = 'image/jpeg'): File {
  return new File([new Uint8Array(size)], name, { type });
}

describe('crmFetch path rule', () => {
  it.each([
    ['/orders', true],
    ['/partner/native-crm/orders/15', true],
    ['/partner/native-crm/dashboard/search?q=a.b', true],
    ['/customers?name=.', true],
    ['orders', false],
    ['', false],
    ['//evil.example/x', false],
    ['/a/../auth/session', false],
    ['/search?q=..', false],
    ['/go?to=https://evil.example', false],
    ['https://localhost:8443/orders', false],
  ])('%s allowed: %s', async (path, allowed) => {
    const bridge = installBridge({ [`GET ${path}`]: { status: 200, body: {} } });
    const call = crmFetch(path);
    if (allowed) {
      await expect(call).resolves.toBeInstanceOf(Response);
      expect(bridge.paths()).toEqual([`GET ${path}`]);
    } else {
      await expect(call).rejects.toThrow(FORBIDDEN);
      expect(bridge.calls).toHaveLength(0);
    }
  });
});

describe('crmFetch request record', () => {
  const params = new URLSearchParams([
    ['a', '1'],
    ['b', 'x y'],
  ]);
  it.each([
    ['no method, no body', {}, { method: 'GET', contentType: 'application/json' }],
    ['lower-case method', { method: 'patch', body: '{"a":1}' }, { method: 'PATCH', body: '{"a":1}' }],
    ['any method text', { method: 'Purge' }, { method: 'PURGE' }],
    ['text body', { method: 'POST', body: 'plain' }, { body: 'plain' }],
    ['search params', { method: 'POST', body: params }, { body: 'a=1&b=x+y' }],
    [
      'caller content type, any letter case',
      { method: 'POST', body: 'a=1', headers: { 'content-TYPE': 'application/x-www-form-urlencoded', 'X-Other': '1' } },
      { contentType: 'application/x-www-form-urlencoded' },
    ],
    ['Headers object', { headers: new Headers({ 'Content-Type': 'text/csv' }) }, { contentType: 'text/csv' }],
  ])('%s', async (_name, options, expected) => {
    const bridge = installBridge();
    bridge.routes = new Proxy({}, { get: () => ({ status: 200, body: {} }) });
    await crmFetch('/x', options);
    const [request] = bridge.requests();
    expect(request).toMatchObject(expected);
    expect(Object.keys(request).sort()).not.toContain('headers');
  });

  it.each([
    ['absent', undefined],
    ['null', null],
    ['empty text', ''],
  ])('a %s body leaves body and form out of the record', async (_name, body) => {
    const bridge = installBridge({ 'POST /x': { status: 200, body: {} } });
    await crmFetch('/x', { method: 'POST', body });
    expect(Object.keys(bridge.requests()[0]).sort()).toEqual(['contentType', 'method', 'path']);
  });

  it.each([
    ['plain object', { a: 1 }],
    ['array buffer', new ArrayBuffer(4)],
    ['blob', new Blob(['x'])],
    ['number', 5],
  ])('refuses a %s body without sending', async (_name, body) => {
    const bridge = installBridge();
    await expect(crmFetch('/x', { method: 'POST', body })).rejects.toThrow(UNSUPPORTED);
    expect(bridge.calls).toHaveLength(0);
  });

  it('fails with an abort error before sending when the signal is already aborted', async () => {
    const bridge = installBridge();
    const controller = new AbortController();
    controller.abort();
    await expect(crmFetch('/x', { signal: controller.signal })).rejects.toMatchObject({
      name: 'AbortError',
      message: 'Aborted',
    });
    expect(bridge.calls).toHaveLength(0);
  });

  it('passes the native rejection text through', async () => {
    installBridge({ 'GET /x': new Error('Нет связи с CRM API') });
    await expect(crmFetch('/x')).rejects.toThrow('Нет связи с CRM API');
  });

  it('fails clearly without the host bridge', async () => {
    await expect(crmFetch('/x')).rejects.toThrow(BRIDGE_MISSING);
  });
});

describe('crmFetch forms', () => {
  it('turns entries into parts in order, with repeated names and default file name and type', async () => {
    const bridge = installBridge({ 'POST /upload': { status: 201, body: { ok: true } } });
    const form = new FormData();
    form.append('title', 'Фото');
    form.append('file', new File([new Uint8Array([0, 1, 2, 255])], 'a.bin', { type: 'application/x-a' }));
    form.append('file', new File([new Uint8Array([7])], ''));
    form.append('title', 'second');
    await crmFetch('/upload', { method: 'POST', body: form });
    const [request] = bridge.requests();
    expect(request.body).toBeUndefined();
    expect(request.contentType).toBe('application/json');
    expect(request.form).toEqual([
      { name: 'title', value: 'Фото' },
      { name: 'file', fileBase64: 'AAEC/w==', fileName: 'a.bin', mime: 'application/x-a' },
      { name: 'file', fileBase64: 'Bw==', fileName: 'upload.bin', mime: 'application/octet-stream' },
      { name: 'title', value: 'second' },
    ]);
  });

  it.each([
    ['exactly 12 MiB is sent', MAX_FORM_FILE_BYTES, true],
    ['one byte more is refused', MAX_FORM_FILE_BYTES + 1, false],
  ])('%s', async (_name, size, sent) => {
    const bridge = installBridge({ 'POST /upload': { status: 204 } });
    const form = new FormData();
    form.append('note', 'x');
    form.append('file', fileOf(size));
    const call = crmFetch('/upload', { method: 'POST', body: form });
    if (!sent) {
      await expect(call).rejects.toThrow(TOO_LARGE);
      expect(bridge.calls).toHaveLength(0);
      return;
    }
    await call;
    const part = bridge.requests()[0].form?.[1];
    expect(part?.fileBase64?.length).toBe(Math.ceil(size / 3) * 4);
    expect(base64ToBytes(part?.fileBase64 ?? '').length).toBe(size);
  });
});

// The engine's own Base64 methods, as WebKit has them, stood in for here (Node has none).
function withEngineBase64(run: () => void) {
  const target = Uint8Array as unknown as Record<string, unknown>;
  const proto = Uint8Array.prototype as unknown as Record<string, unknown>;
  target.fromBase64 = (text: string) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  proto.toBase64 = function toBase64(this: Uint8Array) {
    return btoa(Array.from(this, (b) => String.fromCharCode(b)).join(''));
  };
  try {
    run();
  } finally {
    delete target.fromBase64;
    delete proto.toBase64;
  }
}

describe('Base64 across the bridge', () => {
  const bytes = new Uint8Array(16384 * 2 + 5).map((_, i) => (i * 31) % 256);
  const expected = btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));

  it.each([
    ['the portable way', (run: () => void) => run()],
    ["the engine's own methods", withEngineBase64],
  ])('round-trips bytes longer than one 16384-byte slice, %s', (_name, using) => {
    using(() => {
      expect(bytesToBase64(bytes)).toBe(expected);
      expect(Array.from(base64ToBytes(expected))).toEqual(Array.from(bytes));
      expect(base64ToBytes('')).toHaveLength(0);
    });
  });
});

describe('crmFetch response', () => {
  it.each([
    [200, '{"a":1}', 'application/json', true],
    [404, '{"error":"NOT_FOUND"}', 'application/json', false],
    [500, 'boom', 'text/plain', false],
  ])('status %i keeps its body and content type', async (status, body, contentType, ok) => {
    installBridge({ 'GET /x': { status, body, contentType } });
    const response = await crmFetch('/x');
    expect(response.status).toBe(status);
    expect(response.ok).toBe(ok);
    expect(response.statusText).toBe('');
    expect(response.headers.get('content-type')).toBe(contentType);
    expect(await response.text()).toBe(body);
  });

  it.each([204, 205, 304])('status %i has a null body even when the relay sent bytes', async (status) => {
    installBridge({ 'POST /x': { status, body: 'ignored' } });
    const response = await crmFetch('/x', { method: 'POST' });
    expect(response.body).toBeNull();
    await expect(response.json()).rejects.toThrow();
  });

  it('decodes a UTF-8 answer once; a second read is refused, a clone taken before reads its own copy', async () => {
    installBridge({ 'GET /x': { status: 200, body: { name: 'Пётр', list: [1, 2] } } });
    const response = await crmFetch('/x');
    const copy = response.clone();
    expect(response.bodyUsed).toBe(false);
    expect(await response.json()).toEqual({ name: 'Пётр', list: [1, 2] });
    expect(response.bodyUsed).toBe(true);
    await expect(response.text()).rejects.toThrow(TypeError);
    expect(() => response.clone()).toThrow(TypeError);
    expect(await copy.text()).toBe('{"name":"Пётр","list":[1,2]}');
  });

  it('refuses malformed JSON as a failed read', async () => {
    installBridge({ 'GET /x': { status: 200, body: '{"a":', contentType: 'application/json' } });
    await expect((await crmFetch('/x')).json()).rejects.toThrow(SyntaxError);
  });

  it('reads binary answers as a blob', async () => {
    installBridge({ 'GET /file': { status: 200, body: 'PDF-1', contentType: 'application/pdf' } });
    const blob = await (await crmFetch('/file')).blob();
    expect(blob.size).toBe(5);
    expect(blob.type).toBe('application/pdf');
  });
});

describe('loadSession', () => {
  it.each([
    ['signed in', { status: 200, body: { authenticated: true, user: { role: 'SERVICE', name: 'СТО' } } }, { role: 'SERVICE', name: 'СТО' }],
    ['authenticated false', { status: 200, body: { authenticated: false, user: { role: 'SERVICE' } } }, null],
    ['401', { status: 401, body: { error: 'UNAUTHORIZED' } }, null],
    ['not JSON', { status: 200, body: '<html>' }, null],
  ])('%s', async (_name, answer, expected) => {
    installBridge({ 'GET /auth/session': answer });
    const user = await loadSession();
    if (expected === null) expect(user).toBeNull();
    else expect(user).toMatchObject(expected);
  });

  it('fails when the native call is rejected', async () => {
    installBridge({ 'GET /auth/session': new Error('Нет связи с CRM API') });
    await expect(loadSession()).rejects.toThrow('Нет связи с CRM API');
  });
});
