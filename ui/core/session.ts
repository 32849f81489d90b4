// Session helpers: the token itself never reaches the page.
import { crmFetch } from './crmFetch';
import { invokeNative, NativeCommand } from './invokeNative';

/** The signed-in user record shared by the whole web UI. */
export interface CrmUser {
  role: string;
  name: string;
  /** Staff role of an invited employee (role "CLIENT"); empty when unknown. */
  staffRole?: string;
  [field: string]: unknown;
}

/**
 * The current user, or null when signed out. A failure of the call itself (no connection,
 * native error) propagates so that callers can tell a lost connection from a signed-out user.
 */
export async function loadSession(): Promise<CrmUser | null> {
  const response = await crmFetch('/auth/session');
  if (!response.ok) return null;
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    return null;
  }
  if (!body || typeof body !== 'object') return null;
  const { authenticated, user } = body as { authenticated?: unknown; user?: unknown };
  if (!authenticated || !user || typeof user !== 'object') return null;
  const record = user as Record<string, unknown>;
  return { ...record, role: String(record.role ?? ''), name: String(record.name ?? '') };
}

/** Removes the desktop session token from the credential store. */
export async function clearNativeSession(): Promise<void> {
  await invokeNative(NativeCommand.crmClearSession, {});
}
