// The invoke bridge: the desktop shell defines window.__KCRM__.invoke before any page script runs.

export const BRIDGE_MISSING = 'Приложение КАЛДЕРОВИН CRM не передало странице мост к своим командам';

/** Native commands of the host. */
export const NativeCommand = {
  crmApiRequest: 'crm_api_request',
  crmClearSession: 'crm_clear_session',
  checkDesktopUpdate: 'check_desktop_update',
  installDesktopUpdate: 'install_desktop_update',
  restartDesktopApp: 'restart_desktop_app',
  notificationIsPermissionGranted: 'plugin:notification|is_permission_granted',
  notificationRequestPermission: 'plugin:notification|request_permission',
  notificationNotify: 'plugin:notification|notify',
  openUrl: 'plugin:opener|open_url',
  windowShow: 'plugin:window|show',
  windowUnminimize: 'plugin:window|unminimize',
  windowSetFocus: 'plugin:window|set_focus',
} as const;

/**
 * Invokes a native command and returns the host's promise unchanged; a rejection carries
 * the native error text.
 */
export function invokeNative<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<T> {
  const bridge = typeof window === 'undefined' ? undefined : window.__KCRM__;
  if (!bridge || typeof bridge.invoke !== 'function') {
    return Promise.reject(new Error(BRIDGE_MISSING));
  }
  return bridge.invoke(cmd, args, options) as Promise<T>;
}
