// Support desk calls used by the administration screen.
import { crmFetch } from './crmFetch';

const JSON_HEADERS = { 'Content-Type': 'application/json' };

async function supportCall<T>(path: string, method = 'GET', payload?: unknown): Promise<T> {
  const response = await crmFetch(path, {
    method,
    body: payload === undefined ? undefined : JSON.stringify(payload),
    headers: JSON_HEADERS,
  });
  let body: unknown = null;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  if (response.ok) return body as T;
  const code =
    body && typeof body === 'object' && typeof (body as { error?: unknown }).error === 'string'
      ? (body as { error: string }).error
      : '';
  throw new Error(code || 'SUPPORT_FAILED');
}

const threadPath = (id: string | number, action: string) =>
  `/admin/support/threads/${encodeURIComponent(String(id))}/${action}`;

export const listSupportThreads = <T = unknown>() => supportCall<T>('/admin/support/threads');
export const markSupportThreadRead = <T = unknown>(id: string | number) => supportCall<T>(threadPath(id, 'read'), 'POST');
export const replySupportThread = <T = unknown>(id: string | number, text: string) =>
  supportCall<T>(threadPath(id, 'reply'), 'POST', { text });
export const closeSupportThread = <T = unknown>(id: string | number) => supportCall<T>(threadPath(id, 'close'), 'POST');
export const getSupportSettings = <T = unknown>() => supportCall<T>('/admin/support/settings');
export const saveSupportSettings = <T = unknown>(settings: unknown) =>
  supportCall<T>('/admin/support/settings', 'PUT', settings);
