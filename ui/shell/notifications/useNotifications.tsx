// The notification hook of the running workspace: polls the list, counts unread, raises desktop alerts
// for notifications that appeared since the previous poll, and shares all of it with the bell and the centre.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { crmJson } from '../../shared/useCrm';
import { onRefresh } from '../../core';
import { alertChannel, raiseAlerts, requestAlerts } from './desktopAlerts';
import { freshNotices, noticesOf, unreadCount, type CrmNotice } from './notices';

export const POLL_INTERVAL_MS = 60_000;

export interface Notifications {
  items: CrmNotice[];
  count: number;
  permission: boolean;
  /** Asks the user for alert permission; yields whether it was granted. */
  enable: () => Promise<boolean>;
  /** Polls at once. */
  refresh: () => void;
}

export function useNotifications(): Notifications {
  const [items, setItems] = useState<CrmNotice[]>([]);
  const [permission, setPermission] = useState(false);
  // Ids seen so far; null until the first successful poll, which raises no alert.
  const known = useRef<Set<string> | null>(null);
  const alive = useRef(true);

  const poll = useCallback(async () => {
    let list: CrmNotice[] | null;
    try {
      list = noticesOf(await crmJson<unknown>('/notifications'));
    } catch {
      return;
    }
    if (!list || !alive.current) return;
    setItems(list);
    if (known.current === null) {
      known.current = new Set(list.map((item) => item.id));
      return;
    }
    const fresh = freshNotices(list, known.current);
    for (const item of list) known.current.add(item.id);
    const channel = await alertChannel();
    if (!alive.current) return;
    if (!channel) {
      setPermission(false);
      return;
    }
    const delivered = await raiseAlerts(channel, fresh.map((item) => ({ title: item.title ?? '', body: item.text ?? '' })));
    if (alive.current) setPermission(delivered);
  }, []);

  const refresh = useCallback(() => {
    void poll();
  }, [poll]);

  useEffect(() => {
    alive.current = true;
    known.current = null;
    alertChannel().then((channel) => {
      if (alive.current) setPermission(channel !== null);
    });
    refresh();
    const timer = window.setInterval(refresh, POLL_INTERVAL_MS);
    const stopListening = onRefresh(refresh);
    return () => {
      alive.current = false;
      known.current = null;
      window.clearInterval(timer);
      stopListening();
    };
  }, [refresh]);

  const enable = useCallback(async () => {
    const granted = (await requestAlerts()) !== null;
    if (alive.current) setPermission(granted);
    return granted;
  }, []);

  const count = useMemo(() => unreadCount(items), [items]);
  return { items, count, permission, enable, refresh };
}

const NotificationsContext = createContext<Notifications | null>(null);

/** Runs the hook for as long as the workspace is shown. */
export function NotificationsProvider({ children }: { children: ReactNode }) {
  const notifications = useNotifications();
  return <NotificationsContext.Provider value={notifications}>{children}</NotificationsContext.Provider>;
}

export function useNotificationsContext(): Notifications | null {
  return useContext(NotificationsContext);
}
