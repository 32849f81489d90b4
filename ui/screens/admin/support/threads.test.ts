import { describe, expect, it } from 'vitest';
import {
  afterChangedThread,
  afterPushedList,
  filterThreads,
  lastMessagePreview,
  replaceThread,
  selectionAfterLoad,
  selectionAfterPush,
  shownThread,
  sortThreads,
  threadsOf,
  type SupportThread,
} from './threads';
import { SUPPORT_ACTION_MARKER } from './actionMessage';

function thread(id: string, updatedAt: string, unreadByAdmin = 0, more: Partial<SupportThread> = {}): SupportThread {
  return { id, userName: `Имя ${id}`, userPhone: '', userEmail: '', avatar: '', status: 'open', updatedAt, unreadByAdmin, messages: [], ...more };
}

const ids = (threads: SupportThread[]) => threads.map((t) => t.id);

describe('support threads', () => {
  it('sort newest first, unreadable times last', () => {
    const sorted = sortThreads([
      thread('a', '2026-12-01T10:00:00Z'),
      thread('b', 'вчера'),
      thread('c', '2026-12-03T10:00:00Z'),
      thread('d', '2026-12-02T10:00:00+03:00'),
    ]);
    expect(ids(sorted)).toEqual(['c', 'd', 'a', 'b']);
  });

  it('put an answered thread in place and sort again', () => {
    const list = [thread('a', '2026-12-03T10:00:00Z'), thread('b', '2026-12-02T10:00:00Z')];
    expect(ids(replaceThread(list, thread('b', '2026-12-04T10:00:00Z')))).toEqual(['b', 'a']);
  });

  it('keep the selection after a load while its thread is there, else take the first', () => {
    const list = [thread('a', '2026-12-03T10:00:00Z'), thread('b', '2026-12-02T10:00:00Z')];
    expect(selectionAfterLoad(list, 'b')).toBe('b');
    expect(selectionAfterLoad(list, 'gone')).toBe('a');
    expect(selectionAfterLoad([], 'b')).toBeNull();
  });

  it.each([
    {
      name: 'two threads gain unread: the newer one',
      before: [thread('a', '2026-12-01T10:00:00Z', 0), thread('b', '2026-12-01T09:00:00Z', 1)],
      after: [thread('b', '2026-12-01T12:00:00Z', 2), thread('a', '2026-12-01T11:00:00Z', 1)],
      selected: 'x',
      chosen: 'b',
    },
    {
      name: 'a new thread with unread counts from 0',
      before: [thread('a', '2026-12-01T10:00:00Z', 3)],
      after: [thread('n', '2026-12-01T12:00:00Z', 1), thread('a', '2026-12-01T10:00:00Z', 3)],
      selected: 'a',
      chosen: 'n',
    },
    {
      name: 'fewer or equal unread: the selection stays',
      before: [thread('a', '2026-12-01T10:00:00Z', 2), thread('b', '2026-12-01T09:00:00Z', 1)],
      after: [thread('a', '2026-12-01T10:00:00Z', 0), thread('b', '2026-12-01T09:00:00Z', 1)],
      selected: 'b',
      chosen: 'b',
    },
    {
      name: 'a new thread without unread: the selection stays',
      before: [],
      after: [thread('n', '2026-12-01T12:00:00Z', 0)],
      selected: null,
      chosen: null,
    },
  ])('choose after a push when $name', ({ before, after, selected, chosen }) => {
    expect(selectionAfterPush(before, after, selected)).toBe(chosen);
  });

  const desk = {
    threads: [
      thread('a', '2026-12-01T10:00:00Z', 0),
      thread('b', '2026-12-01T09:00:00Z', 2),
      thread('c', '2026-12-01T08:00:00Z'),
    ],
    selected: 'c',
  };
  it.each([
    {
      name: 'an older thread gains unread: it moves up and is chosen',
      change: thread('c', '2026-12-01T12:00:00Z', 1),
      order: ['c', 'a', 'b'],
      chosen: 'c',
    },
    {
      name: 'another thread gains unread: it is chosen',
      change: thread('b', '2026-12-01T12:00:00Z', 3),
      order: ['b', 'a', 'c'],
      chosen: 'b',
    },
    {
      name: 'a new thread with unread: added and chosen',
      change: thread('n', '2026-12-01T11:00:00Z', 1),
      order: ['n', 'a', 'b', 'c'],
      chosen: 'n',
    },
    {
      name: 'a thread read elsewhere: the selection stays',
      change: thread('b', '2026-12-01T09:00:00Z', 0),
      order: ['a', 'b', 'c'],
      chosen: 'c',
    },
    {
      name: 'an answer without new unread: the selection stays',
      change: thread('a', '2026-12-01T13:00:00Z', 0),
      order: ['a', 'b', 'c'],
      chosen: 'c',
    },
    {
      name: 'a new thread without unread: the selection stays',
      change: thread('n', '2026-12-01T07:00:00Z', 0),
      order: ['a', 'b', 'c', 'n'],
      chosen: 'c',
    },
  ])('merge a pushed change when $name, as the complete list would', ({ change, order, chosen }) => {
    const merged = afterChangedThread(desk, change);
    expect(ids(merged.threads)).toEqual(order);
    expect(merged.selected).toBe(chosen);
    expect(merged.threads.find((t) => t.id === change.id)).toEqual(change);
    const complete = [...desk.threads.filter((t) => t.id !== change.id), change];
    expect(merged).toEqual(afterPushedList(desk, complete));
  });

  it('ignore a pushed change that is no thread', () => {
    for (const value of [null, 'x', { userName: 'без id' }, [thread('a', '')]]) {
      expect(afterChangedThread(desk, value)).toBe(desk);
    }
  });

  it('filter on name, phone and e-mail, case-blind, with the query trimmed', () => {
    const list = [
      thread('a', '', 0, { userName: 'Пётр Иванов', userPhone: '+79780000001', userEmail: 'Petr@Mail.ru' }),
      thread('b', '', 0, { userName: 'Гость', userPhone: '', userEmail: '' }),
    ];
    expect(ids(filterThreads(list, '  пЁТР '))).toEqual(['a']);
    expect(ids(filterThreads(list, '0001'))).toEqual(['a']);
    expect(ids(filterThreads(list, 'petr@mail'))).toEqual(['a']);
    expect(ids(filterThreads(list, 'иванов +7978'))).toEqual(['a']);
    expect(ids(filterThreads(list, '   '))).toEqual(['a', 'b']);
    expect(filterThreads(list, 'никто')).toEqual([]);
  });

  it('show the selected thread when it passes the filter, else the first that does, else none', () => {
    const list = [thread('a', ''), thread('b', '')];
    expect(shownThread(list, 'b')?.id).toBe('b');
    expect(shownThread(list, 'x')?.id).toBe('a');
    expect(shownThread([], 'b')).toBeNull();
  });

  it.each([
    [[], 'Новый диалог'],
    [[{ id: 1, author: 'user', text: 'Сколько стоит замена масла?', createdAt: '' }], 'Сколько стоит замена масла?'],
    [[{ id: 1, author: 'admin', text: `${SUPPORT_ACTION_MARKER}{"text":"","buttonLabel":"Записаться","url":"/book"}`, createdAt: '' }], '🔗 Записаться'],
    [[{ id: 1, author: 'admin', text: `${SUPPORT_ACTION_MARKER}{"text":"Вот запись","buttonLabel":"Записаться","url":"/book"}`, createdAt: '' }], 'Вот запись'],
  ])('preview %#', (messages, preview) => {
    expect(lastMessagePreview(thread('a', '', 0, { messages }))).toBe(preview);
  });

  it('read only thread objects from a list', () => {
    expect(ids(threadsOf([thread('a', ''), null, 'x', { userName: 'без id' }]))).toEqual(['a']);
    expect(threadsOf({ threads: [] })).toEqual([]);
  });
});
