import { describe, expect, it } from 'vitest';
import { installBridge } from '../test/fakeBridge';
import {
  closeSupportThread,
  getSupportSettings,
  listSupportThreads,
  markSupportThreadRead,
  replySupportThread,
  saveSupportSettings,
} from './support';

describe('support desk helpers', () => {
  it.each([
    ['list', () => listSupportThreads(), 'GET /admin/support/threads', undefined],
    ['read', () => markSupportThreadRead('a/b c'), 'POST /admin/support/threads/a%2Fb%20c/read', undefined],
    ['reply', () => replySupportThread(7, 'Здравствуйте'), 'POST /admin/support/threads/7/reply', '{"text":"Здравствуйте"}'],
    ['close', () => closeSupportThread('x?y'), 'POST /admin/support/threads/x%3Fy/close', undefined],
    ['settings', () => getSupportSettings(), 'GET /admin/support/settings', undefined],
    ['save', () => saveSupportSettings({ greeting: 'Привет' }), 'PUT /admin/support/settings', '{"greeting":"Привет"}'],
  ])('%s sends %s and yields the JSON body', async (_name, call, route, body) => {
    const bridge = installBridge();
    bridge.routes = new Proxy({}, { get: () => ({ status: 200, body: { done: true } }) });
    await expect(call()).resolves.toEqual({ done: true });
    expect(bridge.paths()).toEqual([route]);
    expect(bridge.requests()[0].body).toBe(body);
  });

  it.each([
    [{ status: 403, body: { error: 'FORBIDDEN' } }, 'FORBIDDEN'],
    [{ status: 500, body: 'down' }, 'SUPPORT_FAILED'],
    [{ status: 400, body: { message: 'no code' } }, 'SUPPORT_FAILED'],
  ])('a refusal fails with the error code or SUPPORT_FAILED', async (answer, message) => {
    installBridge({ 'GET /admin/support/threads': answer });
    await expect(listSupportThreads()).rejects.toThrow(message);
  });
});
