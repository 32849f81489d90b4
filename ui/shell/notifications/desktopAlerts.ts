// Desktop alerts through the host's notification plugin; the page's own permission state is asked first.
import { invokeNative, NativeCommand } from '../../core';

export const ALERT_TITLE_FALLBACK = 'КАЛДЕРОВИН CRM';
export const ALERT_BODY_FALLBACK = 'Новое событие';

type PagePermission = 'default' | 'granted' | 'denied';

function pagePermission(): PagePermission {
  const api = typeof window === 'undefined' ? undefined : window.Notification;
  const value = api?.permission;
  return value === 'granted' || value === 'denied' ? value : 'default';
}

/** Whether alerts may be raised: the page's answer, or the host's while the page does not know. */
export async function alertsPermitted(): Promise<boolean> {
  const page = pagePermission();
  if (page !== 'default') return page === 'granted';
  try {
    return (await invokeNative<unknown>(NativeCommand.notificationIsPermissionGranted)) === true;
  } catch {
    return false;
  }
}

/** Asks the user to allow alerts; yields whether they were granted. */
export async function requestAlerts(): Promise<boolean> {
  try {
    const answer = await invokeNative<unknown>(NativeCommand.notificationRequestPermission);
    return answer === 'granted' || answer === true;
  } catch {
    return false;
  }
}

/** Raises one desktop alert; a refusal of the host is dropped. */
export function raiseAlert(title: string, body: string): void {
  invokeNative(NativeCommand.notificationNotify, {
    options: { title: title || ALERT_TITLE_FALLBACK, body: body || ALERT_BODY_FALLBACK },
  }).catch(() => undefined);
}
