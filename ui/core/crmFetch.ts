// The API client: every CRM API call of the web UI goes through crmFetch, which hands it to the
// native relay (crm_api_request) and rebuilds a fetch-style response from the answer.
import { base64ToBytes, bytesToBase64 } from './base64';
import { invokeNative, NativeCommand } from './invokeNative';

export const PATH_FORBIDDEN = 'Запрос вне CRM API запрещён';
export const BODY_UNSUPPORTED = 'Неподдерживаемый тип тела запроса';
export const FILE_TOO_LARGE = 'Файл превышает 12 МБ';

/** Largest file part of a form: 12 MiB, inclusive. */
export const MAX_FORM_FILE_BYTES = 12 * 1024 * 1024;

export interface FormField {
  name: string;
  value?: string;
  fileBase64?: string;
  fileName?: string;
  mime?: string;
}

export interface ApiRequest {
  path: string;
  method: string;
  body?: string;
  form?: FormField[];
  contentType: string;
}

export interface ApiResponse {
  status: number;
  contentType: string;
  dataBase64: string;
}

export type CrmHeaders = Headers | [string, string][] | Record<string, string>;

export interface CrmFetchOptions {
  method?: string;
  /** A text, a URLSearchParams, a FormData, or nothing. Callers serialise JSON themselves. */
  body?: unknown;
  headers?: CrmHeaders;
  signal?: AbortSignal | null;
}

/** The path rule: an absolute CRM API path, never another origin or a parent folder. */
export function isAllowedApiPath(path: string): boolean {
  return (
    typeof path === 'string' &&
    path.startsWith('/') &&
    !path.startsWith('//') &&
    !path.includes('..') &&
    !path.includes('://')
  );
}

function abortError(): Error {
  if (typeof DOMException === 'function') return new DOMException('Aborted', 'AbortError');
  const error = new Error('Aborted');
  error.name = 'AbortError';
  return error;
}

function callerContentType(headers: CrmHeaders | undefined): string | undefined {
  if (!headers) return undefined;
  if (typeof (headers as Headers).get === 'function' && typeof (headers as Headers).forEach === 'function') {
    return (headers as Headers).get('content-type') ?? undefined;
  }
  const entries = Array.isArray(headers) ? headers : Object.entries(headers);
  for (const [name, value] of entries) {
    if (name.toLowerCase() === 'content-type') return String(value);
  }
  return undefined;
}

function isFormData(body: unknown): body is FormData {
  return typeof FormData !== 'undefined' && body instanceof FormData;
}

function isSearchParams(body: unknown): body is URLSearchParams {
  return typeof URLSearchParams !== 'undefined' && body instanceof URLSearchParams;
}

async function blobBytes(blob: Blob): Promise<Uint8Array> {
  if (typeof blob.arrayBuffer === 'function') return new Uint8Array(await blob.arrayBuffer());
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error('FileReader failed'));
    reader.readAsArrayBuffer(blob);
  });
}

/** Converts the form's entries, in order, into parts; a file over 12 MiB fails the whole call first. */
async function formFields(form: FormData): Promise<FormField[]> {
  const entries = Array.from(form.entries());
  for (const [, value] of entries) {
    if (typeof value !== 'string' && value.size > MAX_FORM_FILE_BYTES) throw new Error(FILE_TOO_LARGE);
  }
  const fields: FormField[] = [];
  for (const [name, value] of entries) {
    if (typeof value === 'string') {
      fields.push({ name, value });
      continue;
    }
    const file = value as File;
    fields.push({
      name,
      fileBase64: bytesToBase64(await blobBytes(file)),
      fileName: file.name || 'upload.bin',
      mime: file.type || 'application/octet-stream',
    });
  }
  return fields;
}

/** Builds the relay's request record, or fails with the client's own message. */
export async function buildApiRequest(path: string, options: CrmFetchOptions = {}): Promise<ApiRequest> {
  if (!isAllowedApiPath(path)) throw new Error(PATH_FORBIDDEN);
  const method = String(options.method ?? 'GET').toUpperCase();
  if (options.signal?.aborted) throw abortError();

  const request: ApiRequest = { path, method, contentType: 'application/json' };
  const { body } = options;
  if (isFormData(body)) {
    request.form = await formFields(body);
  } else if (typeof body === 'string') {
    if (body !== '') request.body = body;
  } else if (isSearchParams(body)) {
    request.body = body.toString();
  } else if (body !== undefined && body !== null) {
    throw new Error(BODY_UNSUPPORTED);
  }
  request.contentType = callerContentType(options.headers) ?? 'application/json';
  return request;
}

const NULL_BODY_STATUSES = new Set([204, 205, 304]);

/**
 * A standard response whose body is already in memory: text() and json() decode the bytes in one
 * step instead of reading them back through the body stream (a third of the time on a 14 MB list).
 * The body is read once, as with any response.
 */
class RelayedResponse extends Response {
  readonly #bytes: Uint8Array<ArrayBuffer> | null;
  #read = false;

  constructor(bytes: Uint8Array<ArrayBuffer> | null, init: ResponseInit) {
    super(bytes, init);
    this.#bytes = bytes;
  }

  override get bodyUsed(): boolean {
    return this.#read || super.bodyUsed;
  }

  #take(): Uint8Array<ArrayBuffer> {
    if (this.bodyUsed) throw new TypeError('Body has already been read');
    this.#read = true;
    return this.#bytes ?? new Uint8Array(0);
  }

  override async text(): Promise<string> {
    return new TextDecoder().decode(this.#take());
  }

  override async json(): Promise<unknown> {
    return JSON.parse(await this.text());
  }

  override clone(): Response {
    if (this.bodyUsed) throw new TypeError('Body has already been read');
    return new RelayedResponse(this.#bytes, { status: this.status, headers: this.headers });
  }
}

/** Rebuilds a standard response from the relay's answer. */
export function responseFromApi(answer: ApiResponse): Response {
  const bytes = base64ToBytes(answer.dataBase64 ?? '');
  const body = NULL_BODY_STATUSES.has(answer.status) ? null : bytes;
  return new RelayedResponse(body, {
    status: answer.status,
    headers: { 'Content-Type': answer.contentType ?? '' },
  });
}

/**
 * Sends a CRM API call through the native relay. A non-2xx status is an ordinary response with
 * `ok` false; a refused path or body, an early abort, or a native failure rejects.
 */
export async function crmFetch(path: string, options: CrmFetchOptions = {}): Promise<Response> {
  const request = await buildApiRequest(path, options);
  const answer = await invokeNative<ApiResponse>(NativeCommand.crmApiRequest, { request });
  return responseFromApi(answer);
}
