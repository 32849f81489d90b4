import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Route, Routes } from 'react-router-dom';
import { installBridge, type FakeBridge } from '../../test/fakeBridge';
import { currentLocation, renderAt } from '../../test/render';
import { NotificationBell } from './NotificationBell';
import { NotificationCentre } from './NotificationCentre';
import type { CrmNotice } from './notices';
import { NotificationsProvider, POLL_INTERVAL_MS } from './useNotifications';

const GRANTED = 'plugin:notification|is_permission_granted';
const REQUEST = 'plugin:notification|request_permission';
const NOTIFY = 'plugin:notification|notify';

function notice(id: string, extra: Partial<CrmNotice> = {}): CrmNotice {
  return { id, title: `Заголовок ${id}`, text: `Текст ${id}`, read: false, createdAt: '2026-12-13T14:05:09.000+03:00', href: null, ...extra };
}

interface Setup {
  list?: unknown[];
  permitted?: boolean;
  grantOnRequest?: unknown;
  at?: string;
}

/** The hook with the bell and the centre, over a server list that the test may change. */
function start({ list = [], permitted = true, grantOnRequest = 'granted', at = '/' }: Setup = {}) {
  const server = { list };
  const bridge = installBridge({
    'GET /notifications': () => ({ status: 200, body: server.list }),
    'PATCH /notifications/read-all': { status: 200, body: { marked: 1 } },
  });
  bridge.commands[GRANTED] = () => permitted;
  bridge.commands[REQUEST] = () => grantOnRequest;
  const view = renderAt(
    at,
    <NotificationsProvider>
      <NotificationBell />
      <Routes>
        <Route path="/notifications" element={<NotificationCentre />} />
        <Route path="*" element={<p>Другой экран</p>} />
      </Routes>
    </NotificationsProvider>,
  );
  return { bridge, server, view };
}

const polls = (bridge: FakeBridge) => bridge.paths().filter((p) => p === 'GET /notifications').length;
const alerts = (bridge: FakeBridge) =>
  bridge.calls.filter((c) => c.cmd === NOTIFY).map((c) => (c.args.options as { title: string; body: string }));
const bell = () => document.querySelector('.desktop-notice-actions button') as HTMLButtonElement;

/** Lets pending bridge answers and the state updates they cause settle. */
async function settle() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

afterEach(() => {
  vi.useRealTimers();
  delete (window as { Notification?: unknown }).Notification;
});

describe('bell', () => {
  it.each([
    ['two unread of three', [notice('a'), notice('b', { read: true }), notice('c')], '2'],
    ['absent read counts as unread', [{ id: 'a', title: 'x' }], '1'],
    ['a numeric id is neither listed nor counted', [notice('a'), { ...notice('b'), id: 7 }], '1'],
    ['120 unread show 99', Array.from({ length: 120 }, (_, i) => notice(`n${i}`)), '99'],
    ['all read show no badge', [notice('a', { read: true })], null],
    ['an answer that is no list changes nothing', { items: [notice('a')] } as unknown as unknown[], null],
  ])('%s', async (_name, list, badge) => {
    start({ list });
    await waitFor(() => expect(bell()).toHaveAttribute('title', 'Уведомления Windows включены'));
    await waitFor(() => expect(document.querySelector('.desktop-unread')?.textContent ?? null).toBe(badge));
  });

  it('with permission opens the centre', async () => {
    start({ list: [notice('a')] });
    await waitFor(() => expect(bell()).toHaveAttribute('title', 'Уведомления Windows включены'));
    fireEvent.click(bell());
    expect(currentLocation().path).toBe('/notifications');
  });

  it('without permission asks for it and stores the answer', async () => {
    const { bridge } = start({ permitted: false });
    await waitFor(() => expect(bridge.count(GRANTED)).toBeGreaterThan(0));
    expect(bell()).toHaveAttribute('title', 'Включить уведомления Windows');
    fireEvent.click(bell());
    await waitFor(() => expect(bell()).toHaveAttribute('title', 'Уведомления Windows включены'));
    expect(bridge.count(REQUEST)).toBe(1);
    expect(currentLocation().path).toBe('/');
  });

  it.each([
    ['granted', false, true, 0],
    ['denied', true, false, 0],
    ['default', false, false, 1],
    ['default', true, true, 1],
  ])('page permission "%s", host answer %s: permitted %s', async (page, hostAnswer, permitted, asked) => {
    (window as { Notification?: unknown }).Notification = { permission: page };
    const { bridge } = start({ permitted: hostAnswer });
    await waitFor(() => expect(polls(bridge)).toBe(1));
    await waitFor(() =>
      expect(bell()).toHaveAttribute('title', permitted ? 'Уведомления Windows включены' : 'Включить уведомления Windows'),
    );
    expect(bridge.count(GRANTED)).toBe(asked);
  });
});

describe('polling and desktop alerts', () => {
  it('polls at start, every 60 s and at once on crm:refresh, and stops with the workspace', async () => {
    vi.useFakeTimers();
    const { bridge, view } = start();
    await settle();
    expect(polls(bridge)).toBe(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS - 1);
    });
    expect(polls(bridge)).toBe(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(polls(bridge)).toBe(2);
    act(() => {
      window.dispatchEvent(new Event('crm:refresh'));
    });
    await settle();
    expect(polls(bridge)).toBe(3);
    view.unmount();
    window.dispatchEvent(new Event('crm:refresh'));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3 * POLL_INTERVAL_MS);
    });
    expect(polls(bridge)).toBe(3);
  });

  it('never alerts on the first poll, then alerts the first 5 fresh unread ones only once', async () => {
    vi.useFakeTimers();
    const { bridge, server } = start({ list: [notice('old1'), notice('old2')] });
    await settle();
    expect(alerts(bridge)).toEqual([]);

    const arrived = Array.from({ length: 8 }, (_, i) => notice(`new${i}`));
    server.list = [...arrived, notice('seen', { read: true }), notice('readNew', { read: true }), notice('old1'), notice('old2')];
    act(() => {
      window.dispatchEvent(new Event('crm:refresh'));
    });
    await settle();
    expect(alerts(bridge)).toEqual(arrived.slice(0, 5).map((n) => ({ title: n.title, body: n.text })));

    await act(async () => {
      await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    });
    expect(alerts(bridge)).toHaveLength(5);
  });

  it('uses the fallback title and body for empty ones', async () => {
    vi.useFakeTimers();
    const { bridge, server } = start();
    await settle();
    server.list = [notice('x', { title: '', text: '' })];
    act(() => {
      window.dispatchEvent(new Event('crm:refresh'));
    });
    await settle();
    expect(alerts(bridge)).toEqual([{ title: 'КАЛДЕРОВИН CRM', body: 'Новое событие' }]);
  });

  it('without permission raises nothing and does not alert the missed ones later', async () => {
    vi.useFakeTimers();
    const { bridge, server } = start({ permitted: false });
    await settle();
    server.list = [notice('missed')];
    act(() => {
      window.dispatchEvent(new Event('crm:refresh'));
    });
    await settle();
    bridge.commands[GRANTED] = () => true;
    act(() => {
      window.dispatchEvent(new Event('crm:refresh'));
    });
    await settle();
    expect(alerts(bridge)).toEqual([]);
    expect(bell()).toHaveAttribute('title', 'Уведомления Windows включены');
  });

  it('keeps the list and count when a poll fails', async () => {
    vi.useFakeTimers();
    const { bridge } = start({ list: [notice('a')] });
    await settle();
    expect(document.querySelector('.desktop-unread')).toHaveTextContent('1');
    bridge.routes['GET /notifications'] = { status: 500, body: { error: 'INTERNAL' } };
    await act(async () => {
      await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    });
    bridge.routes['GET /notifications'] = new Error('Нет связи с CRM API');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    });
    expect(polls(bridge)).toBe(3);
    expect(document.querySelector('.desktop-unread')).toHaveTextContent('1');
  });
});

describe('one path for alerts and the permission state', () => {
  /** A page notification interface whose constructor records or refuses. */
  function pageApi(permission: string, refuses = false) {
    const shown: { title: string; body: string }[] = [];
    const Page = function (this: unknown, title: string, options: { body: string }) {
      if (refuses) throw new Error('blocked');
      shown.push({ title, body: options.body });
    } as unknown as { permission: string };
    Page.permission = permission;
    (window as { Notification?: unknown }).Notification = Page;
    return shown;
  }

  it.each([
    ['page granted: the page shows it, the host is not used', 'granted', false, true, true, 'page'],
    ['page granted but its alerts are refused: the bell says off', 'granted', true, true, false, 'none'],
    ['page does not know, host grants: the host shows it', 'default', false, true, true, 'host'],
    ['page does not know, host grants but refuses to show: off', 'default', false, 'fails', false, 'none'],
    ['page refused: off, nothing raised', 'denied', false, true, false, 'none'],
  ])('%s', async (_name, page, pageRefuses, host, on, where) => {
    vi.useFakeTimers();
    const shown = pageApi(page, pageRefuses);
    const { bridge, server } = start();
    if (host === 'fails') {
      bridge.commands[NOTIFY] = () => {
        throw new Error('no notification daemon');
      };
    }
    await settle();
    server.list = [notice('fresh')];
    act(() => {
      window.dispatchEvent(new Event('crm:refresh'));
    });
    await settle();
    expect(bell()).toHaveAttribute('title', on ? 'Уведомления Windows включены' : 'Включить уведомления Windows');
    expect(shown.length > 0).toBe(where === 'page');
    expect(alerts(bridge).length > 0 && host !== 'fails').toBe(where === 'host');
  });

  it('a page that refused alerts stays off even when the host would grant them', async () => {
    pageApi('denied');
    const { bridge } = start({ permitted: true, grantOnRequest: 'granted' });
    await waitFor(() => expect(polls(bridge)).toBe(1));
    fireEvent.click(bell());
    await act(async () => undefined);
    expect(bell()).toHaveAttribute('title', 'Включить уведомления Windows');
  });

  it("asks through the page's own request where the page has one", async () => {
    const shown = pageApi('default');
    (window.Notification as unknown as { requestPermission: () => Promise<string> }).requestPermission = async () => {
      (window.Notification as unknown as { permission: string }).permission = 'granted';
      return 'granted';
    };
    const { bridge, server } = start({ permitted: false });
    await waitFor(() => expect(polls(bridge)).toBe(1));
    fireEvent.click(bell());
    await waitFor(() => expect(bell()).toHaveAttribute('title', 'Уведомления Windows включены'));
    expect(bridge.count(REQUEST)).toBe(0);
    server.list = [notice('fresh')];
    act(() => {
      window.dispatchEvent(new Event('crm:refresh'));
    });
    await waitFor(() => expect(shown).toEqual([{ title: 'Заголовок fresh', body: 'Текст fresh' }]));
  });
});

describe('notification centre', () => {
  it('shows the cards in list order with unread marks and Moscow creation time', async () => {
    start({
      at: '/notifications',
      list: [notice('a', { title: 'Новая заявка', text: 'Иванов — ТО' }), notice('b', { read: true, createdAt: '2026-01-05T07:08:09Z' })],
    });
    const cards = await screen.findAllByRole('article');
    expect(cards).toHaveLength(2);
    expect(cards[0]).toHaveClass('unread');
    expect(cards[1]).not.toHaveClass('unread');
    expect(within(cards[0]).getByText('Новая заявка').tagName).toBe('B');
    expect(within(cards[0]).getByText('Иванов — ТО')).toBeInTheDocument();
    expect(within(cards[0]).getByText('13.12.2026, 14:05:09')).toBeInTheDocument();
    expect(within(cards[1]).getByText('05.01.2026, 10:08:09')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Уведомления' })).toBeInTheDocument();
  });

  it('says so when there are none', async () => {
    const { bridge } = start({ at: '/notifications' });
    await waitFor(() => expect(polls(bridge)).toBe(1));
    expect(screen.getByText('Новых уведомлений пока нет.')).toBeInTheDocument();
  });

  it.each([
    ['unread with an in-app route', notice('a', { href: '/leads?leadId=7' }), true, '/leads?leadId=7'],
    ['read with an in-app route', notice('a', { read: true, href: '/orders/5' }), false, '/orders/5'],
    ['unread with an outside address', notice('a', { href: 'https://evil.example/x' }), true, '/notifications'],
    ['unread with a "//" address', notice('a', { href: '//evil.example' }), true, '/notifications'],
    ['unread with a backslash', notice('a', { href: '/\\evil.example' }), true, '/notifications'],
    ['unread with a scheme inside', notice('a', { href: '/go?to=https://evil.example' }), true, '/notifications'],
    ['unread without a route', notice('a'), true, '/notifications'],
  ])('"Открыть" on %s', async (_name, item, marks, landing) => {
    const { bridge } = start({ at: '/notifications', list: [item] });
    bridge.routes['PATCH /notifications/a/read'] = { status: 200, body: {} };
    fireEvent.click(await screen.findByRole('button', { name: 'Открыть' }));
    expect(currentLocation().path).toBe(landing);
    if (marks) await waitFor(() => expect(polls(bridge)).toBe(2));
    expect(bridge.paths().includes('PATCH /notifications/a/read')).toBe(marks);
  });

  it('encodes the id in the mark path', async () => {
    const { bridge } = start({ at: '/notifications', list: [notice('a/b c')] });
    fireEvent.click(await screen.findByRole('button', { name: 'Открыть' }));
    await waitFor(() => expect(bridge.paths()).toContain('PATCH /notifications/a%2Fb%20c/read'));
  });

  it('"Прочитать все" marks all read, then polls; " Обновить" polls', async () => {
    const { bridge, server } = start({ at: '/notifications', list: [notice('a'), notice('b')] });
    await screen.findAllByRole('article');
    bridge.routes['PATCH /notifications/read-all'] = () => {
      server.list = [notice('a', { read: true }), notice('b', { read: true })];
      return { status: 200, body: { marked: 2 } };
    };
    fireEvent.click(screen.getByRole('button', { name: 'Прочитать все' }));
    await waitFor(() => expect(document.querySelectorAll('article.unread')).toHaveLength(0));
    expect(bridge.paths()).toEqual(['GET /notifications', 'PATCH /notifications/read-all', 'GET /notifications']);
    expect(document.querySelector('.desktop-unread')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Обновить' }));
    await waitFor(() => expect(polls(bridge)).toBe(3));
  });

  it('a failed mark shows no message and polls again', async () => {
    const { bridge } = start({ at: '/notifications', list: [notice('a')] });
    bridge.routes['PATCH /notifications/read-all'] = { status: 500, body: { error: 'INTERNAL' } };
    await screen.findAllByRole('article');
    fireEvent.click(screen.getByRole('button', { name: 'Прочитать все' }));
    await waitFor(() => expect(polls(bridge)).toBe(2));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.querySelectorAll('article.unread')).toHaveLength(1);
  });
});
