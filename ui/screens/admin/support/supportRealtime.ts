// The administrators' realtime feed of support threads: socket.io channel `/support` of the CRM API
// origin, opened from the page itself. The page holds no sign-in, so every (re)connection first
// takes a fresh one-use ticket through the relay and sends it as the handshake's `auth`.
import { io, type ManagerOptions, type SocketOptions } from 'socket.io-client';
import { crmFetch } from '../../../core';

export const JOIN_ADMIN_EVENT = 'support:join-admin';
export const THREADS_EVENT = 'support:threads';
/** After every change: the changed thread alone, with all its messages. */
export const THREAD_CHANGED_EVENT = 'support:thread-changed';
export const SUPPORT_NAMESPACE = '/support';

const FIRST_DELAY_MS = 900;
const LONGEST_DELAY_MS = 5000;

export const SUPPORT_SOCKET_OPTIONS: Partial<ManagerOptions & SocketOptions> = {
  transports: ['websocket'],
  reconnection: true,
  reconnectionAttempts: Infinity,
  reconnectionDelay: FIRST_DELAY_MS,
  reconnectionDelayMax: LONGEST_DELAY_MS,
};

/** A one-use ticket for the next handshake, taken through the relay with the desktop session. */
export async function fetchRealtimeTicket(): Promise<string> {
  const response = await crmFetch('/admin/support/realtime-ticket', { method: 'POST' });
  if (!response.ok) throw new Error(`ticket refused: ${response.status}`);
  const body: unknown = await response.json();
  const ticket = body && typeof body === 'object' ? (body as { ticket?: unknown }).ticket : undefined;
  if (typeof ticket !== 'string' || ticket === '') throw new Error('ticket missing');
  return ticket;
}

/** The wait before the n-th retry (0-based) of a refused handshake: 900 ms doubling up to 5 s. */
export function retryDelay(attempt: number): number {
  return Math.min(FIRST_DELAY_MS * 2 ** Math.max(0, attempt), LONGEST_DELAY_MS);
}

export interface SupportFeedOptions {
  origin: string;
  onThreads: (list: unknown) => void;
  onThreadChanged: (thread: unknown) => void;
  ticket?: () => Promise<string>;
}

/**
 * Opens the feed; the returned function closes it for good. The client library reconnects lost
 * connections itself; a handshake the server refuses (an expired ticket, a restart) or a server
 * that drops the socket is retried here with the same delays, for as long as the feed is open.
 */
export function openSupportFeed({
  origin,
  onThreads,
  onThreadChanged,
  ticket = fetchRealtimeTicket,
}: SupportFeedOptions): () => void {
  let closed = false;
  let attempt = 0;
  let retry: ReturnType<typeof setTimeout> | undefined;

  const socket = io(origin + SUPPORT_NAMESPACE, {
    ...SUPPORT_SOCKET_OPTIONS,
    auth: (send: (data: object) => void) => {
      // Without a ticket the handshake still names one (empty), so the server refuses it and the
      // feed retries, instead of taking the socket for a public chat visitor's.
      ticket().then(
        (value) => send({ ticket: value }),
        () => send({ ticket: '' }),
      );
    },
  });

  const retryLater = () => {
    if (closed || socket.active || retry !== undefined) return;
    retry = setTimeout(() => {
      retry = undefined;
      if (!closed && !socket.connected) socket.connect();
    }, retryDelay(attempt));
    attempt += 1;
  };

  socket.on('connect', () => {
    attempt = 0;
    socket.emit(JOIN_ADMIN_EVENT, {});
  });
  socket.on(THREADS_EVENT, (list: unknown) => {
    if (!closed) onThreads(list);
  });
  socket.on(THREAD_CHANGED_EVENT, (thread: unknown) => {
    if (!closed) onThreadChanged(thread);
  });
  socket.on('connect_error', retryLater);
  socket.on('disconnect', retryLater);

  return () => {
    closed = true;
    if (retry !== undefined) clearTimeout(retry);
    socket.off();
    socket.disconnect();
  };
}
