import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '../../../test/fakeBridge';
import { lastOpenedSocket, openedSockets } from './fakeSupportSocket';
import { openSupportFeed, retryDelay } from './supportRealtime';

vi.mock('socket.io-client', () => import('./fakeSupportSocket').then((m) => m.fakeSocketModule));

const TICKET = 'POST /admin/support/realtime-ticket';
const lastSocket = lastOpenedSocket;
const ignore = () => undefined;

beforeEach(() => {
  openedSockets.length = 0;
});
afterEach(() => {
  vi.useRealTimers();
});

describe('support realtime feed', () => {
  it('opens the /support channel of the CRM API origin over WebSocket only, retrying without end from 900 ms up to 5 s', () => {
    installBridge();
    const close = openSupportFeed({ origin: 'https://crm.example.ru', onThreads: ignore, onThreadChanged: ignore });
    const socket = lastSocket();
    expect(socket.url).toBe('https://crm.example.ru/support');
    expect(socket.options).toMatchObject({
      transports: ['websocket'],
      reconnection: true,
      reconnectionAttempts: Infinity,
      reconnectionDelay: 900,
      reconnectionDelayMax: 5000,
    });
    close();
    expect(socket.disconnected).toBe(true);
  });

  it('takes a fresh ticket through the relay for every handshake and joins the admin feed on every connection', async () => {
    let issued = 0;
    const bridge = installBridge({ [TICKET]: () => ({ status: 200, body: { ticket: `t${++issued}` } }) });
    const lists: unknown[] = [];
    const changes: unknown[] = [];
    const close = openSupportFeed({
      origin: 'https://crm.example.ru',
      onThreads: (list) => lists.push(list),
      onThreadChanged: (thread) => changes.push(thread),
    });
    const socket = lastSocket();

    expect(await socket.accept()).toEqual({ ticket: 't1' });
    expect(socket.sent).toEqual([{ event: 'support:join-admin', args: [{}] }]);
    socket.receive('support:threads', [{ id: 1 }]);
    socket.receive('support:thread-changed', { id: 1, unreadByAdmin: 1 });
    expect(lists).toEqual([[{ id: 1 }]]);
    expect(changes).toEqual([{ id: 1, unreadByAdmin: 1 }]);

    socket.receive('disconnect', 'transport close');
    expect(await socket.accept()).toEqual({ ticket: 't2' });
    expect(socket.joins()).toBe(2);
    expect(bridge.paths()).toEqual([TICKET, TICKET]);

    close();
    socket.receive('support:threads', [{ id: 2 }]);
    socket.receive('support:thread-changed', { id: 2 });
    expect(lists).toHaveLength(1);
    expect(changes).toHaveLength(1);
  });

  it('retries a refused handshake itself, with growing delays, until the screen closes the feed', async () => {
    vi.useFakeTimers();
    installBridge({ [TICKET]: { status: 403, body: { error: 'ADMIN_ONLY' } } });
    const close = openSupportFeed({ origin: 'https://crm.example.ru', onThreads: ignore, onThreadChanged: ignore });
    const socket = lastSocket();
    expect(await socket.refuse()).toEqual({ ticket: '' });

    vi.advanceTimersByTime(899);
    expect(socket.connectCalls).toBe(0);
    vi.advanceTimersByTime(1);
    expect(socket.connectCalls).toBe(1);

    socket.active = false;
    socket.receive('connect_error', new Error('refused'));
    vi.advanceTimersByTime(1799);
    expect(socket.connectCalls).toBe(1);
    vi.advanceTimersByTime(1);
    expect(socket.connectCalls).toBe(2);

    socket.active = false;
    socket.receive('disconnect', 'io server disconnect');
    close();
    vi.advanceTimersByTime(10_000);
    expect(socket.connectCalls).toBe(2);
  });

  it('leaves lost connections to the library while it still reconnects', () => {
    installBridge();
    openSupportFeed({ origin: 'https://crm.example.ru', onThreads: ignore, onThreadChanged: ignore });
    const socket = lastSocket();
    vi.useFakeTimers();
    socket.receive('connect_error', new Error('xhr poll error'));
    vi.advanceTimersByTime(10_000);
    expect(socket.connectCalls).toBe(0);
  });

  it.each([
    [0, 900],
    [1, 1800],
    [2, 3600],
    [3, 5000],
    [40, 5000],
  ])('waits before retry %i: %i ms', (attempt, delay) => {
    expect(retryDelay(attempt)).toBe(delay);
  });
});
