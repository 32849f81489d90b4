// A stand-in for the socket.io client in tests: records what the desk sends and lets a test play
// the server (handshakes, refusals, pushed lists).
type Handler = (...args: unknown[]) => void;
type AuthCallback = (send: (data: object) => void) => void;

export class FakeSupportSocket {
  readonly sent: { event: string; args: unknown[] }[] = [];
  connected = false;
  active = true;
  connectCalls = 0;
  disconnected = false;
  private handlers = new Map<string, Handler[]>();

  constructor(
    readonly url: string,
    readonly options: Record<string, unknown>,
  ) {}

  on(event: string, handler: Handler) {
    this.handlers.set(event, [...(this.handlers.get(event) ?? []), handler]);
    return this;
  }

  off() {
    this.handlers.clear();
    return this;
  }

  emit(event: string, ...args: unknown[]) {
    this.sent.push({ event, args });
    return this;
  }

  connect() {
    this.connectCalls += 1;
    this.active = true;
    return this;
  }

  disconnect() {
    this.disconnected = true;
    this.connected = false;
    this.active = false;
    return this;
  }

  /** Plays the server: calls a handler the client registered. */
  receive(event: string, ...args: unknown[]) {
    (this.handlers.get(event) ?? []).forEach((handler) => handler(...args));
  }

  /** The handshake data the client sends for its next connection (its `auth` callback). */
  handshakeData(): Promise<object> {
    const auth = this.options.auth as AuthCallback;
    return new Promise((resolve) => auth(resolve));
  }

  /** A handshake the server accepts. */
  async accept(): Promise<object> {
    const data = await this.handshakeData();
    this.connected = true;
    this.receive('connect');
    return data;
  }

  /** A handshake the server refuses: the client library gives the socket up. */
  async refuse(): Promise<object> {
    const data = await this.handshakeData();
    this.active = false;
    this.receive('connect_error', new Error('refused'));
    return data;
  }

  joins(): number {
    return this.sent.filter((entry) => entry.event === 'support:join-admin').length;
  }
}

/** Every socket the desk opened, oldest first. */
export const openedSockets: FakeSupportSocket[] = [];

/** The stand-in module: `vi.mock('socket.io-client', () => import('./fakeSupportSocket').then((m) => m.fakeSocketModule))`. */
export const fakeSocketModule = {
  io(url: string, options: Record<string, unknown>) {
    const socket = new FakeSupportSocket(url, options);
    openedSockets.push(socket);
    return socket;
  },
};

export const lastOpenedSocket = () => openedSockets[openedSockets.length - 1];
