// The support desk's thread list: ordering, the selection after loads and pushes, the filter.
import { readSupportMessage } from './actionMessage';

export interface SupportMessage {
  id: string | number;
  author: string;
  text: string;
  createdAt: string;
}

export interface SupportThread {
  id: string | number;
  userName: string;
  userPhone: string;
  userEmail: string;
  avatar: string;
  status: string;
  updatedAt: string;
  unreadByAdmin: number;
  messages: SupportMessage[];
}

export type ThreadId = SupportThread['id'];

const sameId = (a: ThreadId, b: ThreadId) => String(a) === String(b);

function moment(value: unknown): number {
  const time = typeof value === 'string' || typeof value === 'number' ? new Date(value).getTime() : NaN;
  return Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
}

/** A thread list as the server sent it: the threads that are objects with an id, the rest left out. */
export function threadsOf(value: unknown): SupportThread[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((item): item is Record<string, unknown> => !!item && typeof item === 'object' && 'id' in item)
    .map((item) => ({
      ...(item as unknown as SupportThread),
      messages: Array.isArray(item.messages) ? (item.messages as SupportMessage[]) : [],
      unreadByAdmin: Number(item.unreadByAdmin) || 0,
    }));
}

/** Newest `updatedAt` first; unreadable times last; equal times keep their order. */
export function sortThreads(threads: readonly SupportThread[]): SupportThread[] {
  return [...threads].sort((a, b) => moment(b.updatedAt) - moment(a.updatedAt) || 0);
}

/** The list with `thread` in place of the one of the same id (added when missing), sorted again. */
export function replaceThread(threads: readonly SupportThread[], thread: SupportThread): SupportThread[] {
  const known = threads.some((item) => sameId(item.id, thread.id));
  const next = known ? threads.map((item) => (sameId(item.id, thread.id) ? thread : item)) : [...threads, thread];
  return sortThreads(next);
}

/** After a load: the selection stays while its thread is in the list, else the first thread. */
export function selectionAfterLoad(threads: readonly SupportThread[], selected: ThreadId | null): ThreadId | null {
  if (selected !== null && threads.some((thread) => sameId(thread.id, selected))) return selected;
  return threads.length > 0 ? threads[0].id : null;
}

/**
 * After a pushed list (already sorted): the first thread that gained unread messages since the
 * previous list (a new thread had none), else the selection unchanged.
 */
export function selectionAfterPush(
  previous: readonly SupportThread[],
  next: readonly SupportThread[],
  selected: ThreadId | null,
): ThreadId | null {
  const before = (id: ThreadId) => previous.find((thread) => sameId(thread.id, id))?.unreadByAdmin ?? 0;
  const gained = next.find((thread) => thread.unreadByAdmin > before(thread.id));
  return gained ? gained.id : selected;
}

/** The desk's list and selection. */
export interface DeskState {
  threads: SupportThread[];
  selected: ThreadId | null;
}

/** A pushed complete list replaces the list; the selection follows the first thread that gained unread messages. */
export function afterPushedList(current: DeskState, list: unknown): DeskState {
  const threads = sortThreads(threadsOf(list));
  return { threads, selected: selectionAfterPush(current.threads, threads, current.selected) };
}

/**
 * A pushed change of one thread is merged into the list (replacing its old self, or added), with the
 * same selection rule as a complete list; a push that is no thread changes nothing.
 */
export function afterChangedThread(current: DeskState, value: unknown): DeskState {
  const [thread] = threadsOf([value]);
  if (!thread) return current;
  const threads = replaceThread(current.threads, thread);
  return { threads, selected: selectionAfterPush(current.threads, threads, current.selected) };
}

/** The threads whose name, phone and e-mail (lower case) hold the trimmed, lower-cased query. */
export function filterThreads(threads: readonly SupportThread[], query: string): SupportThread[] {
  const needle = query.trim().toLowerCase();
  if (needle === '') return [...threads];
  return threads.filter((thread) =>
    `${thread.userName ?? ''} ${thread.userPhone ?? ''} ${thread.userEmail ?? ''}`.toLowerCase().includes(needle),
  );
}

/** The selected thread when it passes the filter, else the first that does, else none. */
export function shownThread(visible: readonly SupportThread[], selected: ThreadId | null): SupportThread | null {
  const chosen = selected === null ? undefined : visible.find((thread) => sameId(thread.id, selected));
  return chosen ?? visible[0] ?? null;
}

export function isSameThread(a: ThreadId | null | undefined, b: ThreadId | null | undefined): boolean {
  return a !== null && a !== undefined && b !== null && b !== undefined && sameId(a, b);
}

/** The list's line for the last message: its text, else the button it carries, else "Новый диалог". */
export function lastMessagePreview(thread: SupportThread): string {
  const last = thread.messages[thread.messages.length - 1];
  if (!last) return 'Новый диалог';
  const message = readSupportMessage(last.text);
  if (message.text === '' && message.buttonLabel !== '') return `🔗 ${message.buttonLabel}`;
  return message.text;
}

export const avatarOf = (thread: SupportThread): string => thread.avatar || 'П';
export const isClosed = (thread: SupportThread): boolean => thread.status === 'closed';
