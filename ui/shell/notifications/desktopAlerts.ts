// Desktop alerts, with the permission state decided by the same path that raises them: the page's own
// notifications where the page holds the grant, the host's notification command while the page does
// not know, none where the page was refused. Whatever says "on" is what alerts.
import { invokeNative, NativeCommand } from '../../core';

export const ALERT_TITLE_FALLBACK = 'КАЛДЕРОВИН CRM';
export const ALERT_BODY_FALLBACK = 'Новое событие';

/** Where alerts go: the page's notification interface or the host's notification command. */
export type AlertChannel = 'page' | 'host';

type PagePermission = 'default' | 'granted' | 'denied';

interface PageNotifications {
  permission?: string;
  requestPermission?: () => Promise<string> | string;
  new (title: string, options: { body: string }): unknown;
}

function pageNotifications(): PageNotifications | undefined {
  return typeof window === 'undefined' ? undefined : (window.Notification as unknown as PageNotifications | undefined);
}

function pagePermission(): PagePermission {
  const value = pageNotifications()?.permission;
  return value === 'granted' || value === 'denied' ? value : 'default';
}

/** The path alerts take now, or null when none would reach the user. */
export async function alertChannel(): Promise<AlertChannel | null> {
  const page = pagePermission();
  if (page === 'granted') return 'page';
  if (page === 'denied') return null;
  try {
    return (await invokeNative<unknown>(NativeCommand.notificationIsPermissionGranted)) === true ? 'host' : null;
  } catch {
    return null;
  }
}

/**
 * Asks the user to allow alerts: the page's own request where it has one, else the host's; yields the
 * path that now alerts. A page that was refused is not asked again and gets none.
 */
export async function requestAlerts(): Promise<AlertChannel | null> {
  const page = pagePermission();
  if (page !== 'default') return page === 'granted' ? 'page' : null;
  const api = pageNotifications();
  try {
    if (typeof api?.requestPermission === 'function') {
      return (await api.requestPermission()) === 'granted' ? 'page' : null;
    }
    const answer = await invokeNative<unknown>(NativeCommand.notificationRequestPermission);
    return answer === 'granted' || answer === true ? 'host' : null;
  } catch {
    return null;
  }
}

export interface Alert {
  title: string;
  body: string;
}

/** Raises the alerts through the channel; yields false when the channel refused one (nothing reached the user). */
export async function raiseAlerts(channel: AlertChannel, alerts: readonly Alert[]): Promise<boolean> {
  for (const alert of alerts) {
    const title = alert.title || ALERT_TITLE_FALLBACK;
    const body = alert.body || ALERT_BODY_FALLBACK;
    try {
      if (channel === 'page') {
        const Page = pageNotifications();
        if (!Page) return false;
        new Page(title, { body });
      } else {
        await invokeNative(NativeCommand.notificationNotify, { options: { title, body } });
      }
    } catch {
      return false;
    }
  }
  return true;
}
