// The one way screens talk to the CRM API: load JSON through crmFetch keyed by its path, map `error`
// codes through the screen's table, keep one busy flag for writes, drop answers nobody waits for.
import { useCallback, useEffect, useRef, useState } from 'react';
import { crmFetch, onRefresh, type CrmFetchOptions } from '../core';

/** A screen's table of error codes and their Russian messages. */
export type ErrorTable = Readonly<Record<string, string>>;

export const LOAD_FAILED = 'Ошибка загрузки';
export const ACTION_FAILED = 'Ошибка';

/** A refused call: the message is already the text to show. */
export class CrmRequestError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly body: unknown,
  ) {
    super(message);
    this.name = 'CrmRequestError';
  }

  get code(): string {
    return errorCode(this.body);
  }
}

export function errorCode(body: unknown): string {
  if (!body || typeof body !== 'object') return '';
  const code = (body as { error?: unknown }).error;
  return typeof code === 'string' ? code : '';
}

/** The text for a refused call: the table's message, else the code unchanged, else the fallback. */
export function errorText(body: unknown, table: ErrorTable = {}, fallback = ACTION_FAILED): string {
  const code = errorCode(body);
  if (!code) return fallback;
  return Object.prototype.hasOwnProperty.call(table, code) ? table[code] : code;
}

/**
 * The text of any failure (a refused call, the host's rejection, a thrown value) as the plain message:
 * an error's message, a rejection text as it is, an object's `message` text; never "[object Object]".
 */
export function failureText(failure: unknown, fallback = ACTION_FAILED): string {
  if (failure instanceof Error) return failure.message || fallback;
  if (typeof failure === 'string') return failure || fallback;
  if (failure && typeof failure === 'object') {
    const message = (failure as { message?: unknown }).message;
    return typeof message === 'string' && message !== '' ? message : fallback;
  }
  const text = failure == null ? '' : String(failure);
  return text || fallback;
}

export async function readJson(response: Response): Promise<unknown> {
  try {
    return await response.json();
  } catch {
    return null;
  }
}

/** Request options carrying a JSON body. */
export function jsonBody(value: unknown, method = 'POST'): CrmFetchOptions {
  return { method, body: JSON.stringify(value), headers: { 'Content-Type': 'application/json' } };
}

export interface CrmJsonOptions {
  errors?: ErrorTable;
  /** The text of a refusal without a code. */
  fallback?: string;
  /** The text of a failure that is no refusal (the relay's, a thrown value) when it carries no message. */
  failed?: string;
  /** The text of a refused call, from its reply and status, instead of the table's. */
  refusal?: (body: unknown, status: number) => string;
}

/** Calls the CRM API and yields the JSON answer; a non-2xx status throws a CrmRequestError. */
export async function crmJson<T>(path: string, options: CrmFetchOptions = {}, mapping: CrmJsonOptions = {}): Promise<T> {
  const response = await crmFetch(path, options);
  const body = response.status === 204 || response.status === 205 ? null : await readJson(response);
  if (!response.ok) {
    const text = mapping.refusal ? mapping.refusal(body, response.status) : errorText(body, mapping.errors, mapping.fallback ?? ACTION_FAILED);
    throw new CrmRequestError(text, response.status, body);
  }
  return body as T;
}

/** A file the server makes (a CSV and the like) as text; a non-2xx status throws a CrmRequestError. */
export async function crmText(path: string, mapping: CrmJsonOptions = {}): Promise<string> {
  const response = await crmFetch(path);
  if (!response.ok) {
    const body = await readJson(response);
    const text = mapping.refusal ? mapping.refusal(body, response.status) : errorText(body, mapping.errors, mapping.fallback ?? ACTION_FAILED);
    throw new CrmRequestError(text, response.status, body);
  }
  return response.text();
}

export interface CrmQueryOptions extends CrmJsonOptions {
  /** Reload every so many milliseconds while mounted. */
  intervalMs?: number;
  /** Reload when the window event `crm:refresh` arrives. */
  onRefreshEvent?: boolean;
  /**
   * While another query of the same address (the path before its `?`) loads, keep showing the last
   * answer, marked `loading` and `stale`, instead of nothing. A list whose filter or page changes stays
   * on screen; another record (another address) is never shown for this one.
   */
  keepPrevious?: boolean;
  /** The text of any failed load (a refusal, the relay's own failure), instead of the table's. */
  describe?: (failure: unknown) => string;
}

export interface CrmQuery<T> {
  /** The answer for the current path; with `keepPrevious`, the last answer of its address meanwhile. */
  data: T | undefined;
  /** The failure of the current path's last load. */
  error: string;
  loading: boolean;
  /** The data shown is another query's of the same address, kept while this one loads. */
  stale: boolean;
  /** Loads again; settles when that load has ended (or the screen has gone). */
  reload: () => Promise<void>;
  /** Hides the current error line until the next load. */
  clearError: () => void;
}

/** The last load that ended: which path it was for, its failure, and the last answer with its path. */
interface Loaded<T> {
  path: string;
  error: string;
  dataPath: string;
  data: T | undefined;
}

/** The address of a path: the part before its query. */
function addressOf(path: string): string {
  const query = path.indexOf('?');
  return query === -1 ? path : path.slice(0, query);
}

/**
 * Loads `path` (none while it is null), reloads on demand, on an optional timer and on the refresh
 * event. The data is keyed by the path with its query: when the path changes, the previous answer is
 * gone at once (or, with `keepPrevious`, kept as stale while the same address loads), and answers of an
 * earlier path, an earlier load or an unmounted screen are dropped.
 */
export function useCrmQuery<T>(path: string | null, options: CrmQueryOptions = {}): CrmQuery<T> {
  const [loaded, setLoaded] = useState<Loaded<T> | null>(null);
  const [pending, setPending] = useState<string | null>(null);
  const [generation, setGeneration] = useState(0);
  const mapping = useRef<CrmQueryOptions>(options);
  mapping.current = options;
  const waiters = useRef<(() => void)[]>([]);
  const settle = useCallback(() => {
    const waiting = waiters.current;
    waiters.current = [];
    waiting.forEach((resolve) => resolve());
  }, []);
  const reload = useCallback(
    () =>
      new Promise<void>((resolve) => {
        waiters.current.push(resolve);
        setGeneration((n) => n + 1);
      }),
    [],
  );
  useEffect(() => settle, [settle]);

  useEffect(() => {
    if (path === null) {
      settle();
      return undefined;
    }
    const controller = new AbortController();
    setPending(path);
    crmJson<T>(path, { signal: controller.signal }, { fallback: LOAD_FAILED, ...mapping.current })
      .then((answer) => {
        if (!controller.signal.aborted) setLoaded({ path, error: '', dataPath: path, data: answer });
      })
      .catch((failure: unknown) => {
        if (controller.signal.aborted) return;
        const { describe, failed } = mapping.current;
        const error = describe ? describe(failure) : failureText(failure, failed ?? LOAD_FAILED);
        setLoaded((previous) => ({ path, error, dataPath: previous?.dataPath ?? path, data: previous?.data }));
      })
      .finally(() => {
        if (controller.signal.aborted) return;
        setPending(null);
        settle();
      });
    return () => controller.abort();
  }, [path, generation, settle]);

  const { intervalMs, onRefreshEvent, keepPrevious } = options;
  useEffect(() => {
    if (!intervalMs || path === null) return undefined;
    const timer = window.setInterval(() => void reload(), intervalMs);
    return () => window.clearInterval(timer);
  }, [intervalMs, path, reload]);
  useEffect(() => (onRefreshEvent ? onRefresh(() => void reload()) : undefined), [onRefreshEvent, reload]);

  const clearError = useCallback(() => setLoaded((previous) => (previous ? { ...previous, error: '' } : previous)), []);

  if (path === null || loaded === null) {
    return { data: undefined, error: '', loading: path !== null, stale: false, reload, clearError };
  }
  const own = loaded.dataPath === path;
  const shown = own || (keepPrevious === true && addressOf(loaded.dataPath) === addressOf(path));
  return {
    data: shown ? loaded.data : undefined,
    error: loaded.path === path ? loaded.error : '',
    loading: pending === path || loaded.path !== path,
    stale: shown && !own,
    reload,
    clearError,
  };
}

/**
 * One call's own failure texts, over the screen's. `message` is the text of any failure of the call;
 * `describe` makes it from the failure (a CrmRequestError for a refusal, else the relay's failure).
 */
export interface CrmCallTexts extends CrmJsonOptions {
  message?: string;
  describe?: (failure: unknown) => string;
}

export interface CrmAction {
  /**
   * Runs one write; refused (undefined) while another runs. Undefined also on failure; an empty
   * answer is null.
   */
  run: <T>(path: string, options?: CrmFetchOptions, success?: string, texts?: CrmCallTexts) => Promise<T | undefined>;
  busy: boolean;
  error: string;
  notice: string;
  setError: (text: string) => void;
  setNotice: (text: string) => void;
}

/** Writes of a screen: one busy flag, the error line and the confirmation line. */
export function useCrmAction(mappingOptions: CrmCallTexts = {}): CrmAction {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const busyRef = useRef(false);
  const mounted = useRef(true);
  const mapping = useRef<CrmCallTexts>(mappingOptions);
  mapping.current = mappingOptions;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = useCallback(async <T,>(path: string, options: CrmFetchOptions = {}, success?: string, texts: CrmCallTexts = {}) => {
    if (busyRef.current) return undefined;
    busyRef.current = true;
    setBusy(true);
    setError('');
    setNotice('');
    try {
      const answer = await crmJson<T>(path, options, { ...mapping.current, ...texts });
      if (mounted.current && success) setNotice(success);
      return answer;
    } catch (failure) {
      const call: CrmCallTexts = { ...mapping.current, ...texts };
      const text = call.describe
        ? call.describe(failure)
        : failure instanceof CrmRequestError
          ? failure.message
          : failureText(failure, call.failed ?? call.fallback ?? ACTION_FAILED);
      if (mounted.current) setError(call.message ?? text);
      return undefined;
    } finally {
      busyRef.current = false;
      if (mounted.current) setBusy(false);
    }
  }, []);

  return { run, busy, error, notice, setError, setNotice };
}
