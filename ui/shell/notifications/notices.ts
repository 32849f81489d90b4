// The notification record of GET /notifications and what the hook derives from the list.

export interface CrmNotice {
  id: string;
  title?: string;
  text?: string;
  read?: boolean;
  createdAt?: string;
  href?: string | null;
}

/** Alerts raised by one poll at most. */
export const MAX_ALERTS_PER_POLL = 5;

/** The records whose `id` is a text, in list order. */
export function noticesOf(answer: unknown): CrmNotice[] | null {
  if (!Array.isArray(answer)) return null;
  return answer.filter(
    (item): item is CrmNotice => item !== null && typeof item === 'object' && typeof (item as CrmNotice).id === 'string',
  );
}

/** Unread: `read` false or absent. */
export function isUnread(item: CrmNotice): boolean {
  return item.read === false || item.read == null;
}

export function unreadCount(items: readonly CrmNotice[]): number {
  return items.filter(isUnread).length;
}

/** Unread records not yet known, in list order, at most MAX_ALERTS_PER_POLL. */
export function freshNotices(items: readonly CrmNotice[], known: ReadonlySet<string>): CrmNotice[] {
  return items.filter((item) => isUnread(item) && !known.has(item.id)).slice(0, MAX_ALERTS_PER_POLL);
}

/** An in-app route: begins with "/" but not "//", and holds neither "\" nor "://". */
export function isSafeRoute(href: unknown): href is string {
  return (
    typeof href === 'string' &&
    href.startsWith('/') &&
    !href.startsWith('//') &&
    !href.includes('\\') &&
    !href.includes('://')
  );
}

/** The bell's badge: the count capped at 99. */
export function badgeText(count: number): string {
  return String(Math.min(count, 99));
}
