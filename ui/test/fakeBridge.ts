// A fake of the host's invoke bridge: answers crm_api_request from a table keyed "METHOD /path".
import type { ApiRequest, ApiResponse } from '../core';

export interface FakeAnswer {
  status: number;
  /** An object or array is sent as JSON; a string as it is. */
  body?: unknown;
  contentType?: string;
}

export type FakeRoute = FakeAnswer | Error | ((request: ApiRequest) => FakeAnswer | Promise<FakeAnswer>);

export interface InvokeCall {
  cmd: string;
  args: Record<string, unknown>;
}

function encode(answer: FakeAnswer): ApiResponse {
  const { body } = answer;
  const text = body === undefined ? '' : typeof body === 'string' ? body : JSON.stringify(body);
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  bytes.forEach((b) => {
    binary += String.fromCharCode(b);
  });
  return {
    status: answer.status,
    contentType: answer.contentType ?? (typeof body === 'string' ? 'text/plain' : 'application/json'),
    dataBase64: btoa(binary),
  };
}

export interface FakeBridge {
  calls: InvokeCall[];
  /** The crm_api_request records, in order. */
  requests: () => ApiRequest[];
  /** "METHOD /path" of each CRM API call, in order. */
  paths: () => string[];
  count: (cmd: string) => number;
  routes: Record<string, FakeRoute>;
  commands: Record<string, (args: Record<string, unknown>) => unknown>;
}

/** Installs window.__KCRM__; unknown CRM API paths answer 404 NOT_FOUND. */
export function installBridge(routes: Record<string, FakeRoute> = {}): FakeBridge {
  const calls: InvokeCall[] = [];
  const bridge: FakeBridge = {
    calls,
    routes,
    commands: {},
    requests: () => calls.filter((c) => c.cmd === 'crm_api_request').map((c) => c.args.request as ApiRequest),
    paths: () => bridge.requests().map((r) => `${r.method} ${r.path}`),
    count: (cmd) => calls.filter((c) => c.cmd === cmd).length,
  };
  window.__KCRM__ = {
    async invoke(cmd: string, args: Record<string, unknown> = {}) {
      calls.push({ cmd, args });
      if (cmd === 'crm_api_request') {
        const request = args.request as ApiRequest;
        const route = bridge.routes[`${request.method} ${request.path}`];
        if (route instanceof Error) throw route;
        if (typeof route === 'function') return encode(await route(request));
        return encode(route ?? { status: 404, body: { error: 'NOT_FOUND' } });
      }
      const command = bridge.commands[cmd];
      return command ? command(args) : null;
    },
  };
  return bridge;
}

/** A promise with its resolve function, for answers that a test releases by hand. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}
