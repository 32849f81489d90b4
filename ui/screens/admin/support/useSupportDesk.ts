// The desk's state: the sorted thread list and the selection, fed by the load at mount, the
// realtime pushes and the answered threads of reads, replies and closings.
import { useCallback, useEffect, useRef, useState } from 'react';
import { CRM_API_ORIGIN, listSupportThreads, markSupportThreadRead } from '../../../core';
import { openSupportFeed } from './supportRealtime';
import {
  afterChangedThread,
  afterPushedList,
  filterThreads,
  replaceThread,
  selectionAfterLoad,
  shownThread,
  sortThreads,
  threadsOf,
  type DeskState,
  type SupportThread,
  type ThreadId,
} from './threads';

/** One answered thread, or nothing when the answer is no thread. */
function threadOf(value: unknown): SupportThread | null {
  return threadsOf([value])[0] ?? null;
}

export function useSupportDesk() {
  const [desk, setDesk] = useState<DeskState>({ threads: [], selected: null });
  const [query, setQuery] = useState('');
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    listSupportThreads()
      .then((list) => {
        if (!mounted.current) return;
        const threads = sortThreads(threadsOf(list));
        setDesk((current) => ({ threads, selected: selectionAfterLoad(threads, current.selected) }));
      })
      .catch(() => undefined);
    const close = openSupportFeed({
      origin: CRM_API_ORIGIN,
      onThreads: (list) => {
        if (mounted.current) setDesk((current) => afterPushedList(current, list));
      },
      onThreadChanged: (thread) => {
        if (mounted.current) setDesk((current) => afterChangedThread(current, thread));
      },
    });
    return () => {
      mounted.current = false;
      close();
    };
  }, []);

  /** Puts an answered thread in place of its old self; an answer that is no thread changes nothing. */
  const putThread = useCallback((answer: unknown) => {
    const thread = threadOf(answer);
    if (!thread || !mounted.current) return;
    setDesk((current) => ({ ...current, threads: replaceThread(current.threads, thread) }));
  }, []);

  const select = useCallback((id: ThreadId) => setDesk((current) => ({ ...current, selected: id })), []);

  const visible = filterThreads(desk.threads, query);
  const shown = shownThread(visible, desk.selected);

  const shownId = shown?.id;
  const shownUnread = shown?.unreadByAdmin ?? 0;
  useEffect(() => {
    if (shownId === undefined || shownUnread <= 0) return undefined;
    let current = true;
    markSupportThreadRead(shownId)
      .then((answer) => {
        if (current) putThread(answer);
      })
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [shownId, shownUnread, putThread]);

  return { visible, shown, query, setQuery, select, putThread };
}
