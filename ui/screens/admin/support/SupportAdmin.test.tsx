import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import type { ApiRequest } from '../../../core';
import { installBridge, type FakeRoute } from '../../../test/fakeBridge';
import { SUPPORT_ACTION_MARKER } from './actionMessage';
import { lastOpenedSocket, openedSockets } from './fakeSupportSocket';
import SupportAdmin from './SupportAdmin';
import type { SupportThread } from './threads';

vi.mock('socket.io-client', () => import('./fakeSupportSocket').then((m) => m.fakeSocketModule));

const THREADS = 'GET /admin/support/threads';
const SETTINGS = 'GET /admin/support/settings';
const SAVE_SETTINGS = 'PUT /admin/support/settings';
const TICKET = 'POST /admin/support/realtime-ticket';
const action = (id: string, what: string) => `POST /admin/support/threads/${id}/${what}`;

function thread(id: string, updatedAt: string, more: Partial<SupportThread> = {}): SupportThread {
  return {
    id,
    userName: `Пользователь ${id}`,
    userPhone: '',
    userEmail: '',
    avatar: '',
    status: 'open',
    updatedAt,
    unreadByAdmin: 0,
    messages: [],
    ...more,
  };
}

const anna = thread('t1', '2026-12-13T11:05:00Z', {
  userName: 'Анна Смирнова',
  userPhone: '+79780000001',
  userEmail: 'anna@example.ru',
  avatar: 'А',
  messages: [
    { id: 'm1', author: 'user', text: 'Когда можно приехать?', createdAt: '2026-12-13T11:04:00Z' },
    { id: 'm2', author: 'admin', text: 'Завтра с 9:00', createdAt: '2026-12-13T11:05:00Z' },
  ],
});
const guest = thread('t2', '2026-12-12T08:00:00Z', { userName: 'Гость', messages: [] });

const socket = lastOpenedSocket;
const bodyOf = (request: ApiRequest) => JSON.parse(request.body ?? 'null') as Record<string, unknown>;

function setup(routes: Record<string, FakeRoute> = {}) {
  const bridge = installBridge({
    [THREADS]: { status: 200, body: [guest, anna] },
    [SETTINGS]: { status: 200, body: { firstMessage: 'Добрый день!', buttonLabel: 'Каталог', buttonUrl: '/services' } },
    [TICKET]: { status: 200, body: { ticket: 'one-use' } },
    ...routes,
  });
  const view = render(<SupportAdmin />);
  return { bridge, view };
}

const threadButtons = () => within(document.querySelector('.support-thread-list') as HTMLElement).queryAllByRole('button');
const replyForm = () => screen.getByRole('form', { name: 'Ответ админа' });
const chat = () => document.querySelector('.support-admin-chat') as HTMLElement;

beforeEach(() => {
  openedSockets.length = 0;
});

// The guest's thread after a new message of theirs.
const guestWrote = {
  ...guest,
  unreadByAdmin: 2,
  updatedAt: '2026-12-13T12:10:00Z',
  messages: [{ id: 'g1', author: 'guest', text: 'Есть кто?', createdAt: '2026-12-13T12:10:00Z' }],
};

// The desk drawn with both threads and joined to the live channel; reading the guest's thread succeeds.
async function openConnectedDesk() {
  const desk = setup({ [action('t2', 'read')]: { status: 200, body: { ...guestWrote, unreadByAdmin: 0 } } });
  await screen.findByText('Анна Смирнова', { selector: '.support-thread strong' });
  await act(async () => {
    await socket().accept();
  });
  return desk;
}

describe('support desk', { timeout: 20_000 }, () => {
  it('loads threads newest first with the greeting, shows the first thread and its messages in Moscow time', async () => {
    setup();
    expect(await screen.findByText('Анна Смирнова', { selector: '.support-thread strong' })).toBeInTheDocument();
    expect(threadButtons().map((b) => b.querySelector('strong')?.textContent)).toEqual(['Анна Смирнова', 'Гость']);
    const [first, second] = threadButtons();
    expect(first).toHaveClass('active');
    expect(first).toHaveTextContent('ААнна СмирноваЗавтра с 9:00Открыт · 13.12, 14:05');
    expect(second.querySelector('.support-avatar')).toHaveTextContent('П');
    expect(second).toHaveTextContent('Новый диалог');

    const bubbles = chat().querySelectorAll('.support-admin-message');
    expect([...bubbles].map((b) => b.className)).toEqual(['support-admin-message user', 'support-admin-message admin']);
    expect(bubbles[0]).toHaveTextContent('Когда можно приехать?Анна Смирнова · 13.12, 14:04');
    expect(bubbles[1]).toHaveTextContent('Завтра с 9:00Администратор · 13.12, 14:05');
    expect(within(chat()).getByText('+79780000001 · anna@example.ru')).toBeInTheDocument();
    expect(within(chat()).getByText('Диалог активен')).toBeInTheDocument();
    expect(await screen.findByDisplayValue('Добрый день!')).toBeInTheDocument();
    expect(screen.getByDisplayValue('/services')).toBeInTheDocument();
  });

  it('selects the newer of two threads that gain unread messages in a push, and marks it read', async () => {
    const { bridge } = await openConnectedDesk();
    expect(socket().joins()).toBe(1);

    const gained = [{ ...anna, unreadByAdmin: 1, updatedAt: '2026-12-13T12:00:00Z' }, guestWrote];
    act(() => socket().receive('support:threads', gained));
    await waitFor(() => expect(threadButtons()[0]).toHaveClass('active'));
    expect(threadButtons()[0]).toHaveTextContent('Гость');
    expect(within(chat()).getByText('Есть кто?')).toBeInTheDocument();
    await waitFor(() => expect(threadButtons()[0].querySelector('.support-thread-badge')).toBeNull());
    expect(bridge.paths()).toContain(action('t2', 'read'));
    expect(bridge.paths()).not.toContain(action('t1', 'read'));
    expect(within(threadButtons()[1]).getByText('+1')).toBeInTheDocument();
  });

  it('merges a pushed thread change into the list: the chat follows it, the filter still holds, a shown unread thread is read', async () => {
    const { bridge } = await openConnectedDesk();

    const colleagueAnswered = {
      ...anna,
      updatedAt: '2026-12-13T11:30:00Z',
      messages: [...anna.messages, { id: 'm3', author: 'admin', text: 'Ответ коллеги', createdAt: '2026-12-13T11:30:00Z' }],
    };
    act(() => socket().receive('support:thread-changed', colleagueAnswered));
    expect(await within(chat()).findByText('Ответ коллеги')).toBeInTheDocument();
    expect(threadButtons().map((b) => b.querySelector('strong')?.textContent)).toEqual(['Анна Смирнова', 'Гость']);
    expect(threadButtons()[0]).toHaveClass('active');

    await userEvent.type(screen.getByPlaceholderText('Имя, телефон или email'), 'anna@');
    act(() => socket().receive('support:thread-changed', guestWrote));
    expect(threadButtons()).toHaveLength(1);
    expect(threadButtons()[0]).toHaveTextContent('Анна Смирнова');
    expect(within(chat()).getByText('Ответ коллеги')).toBeInTheDocument();
    expect(bridge.paths()).not.toContain(action('t2', 'read'));

    await userEvent.clear(screen.getByPlaceholderText('Имя, телефон или email'));
    await waitFor(() => expect(threadButtons()[0]).toHaveClass('active'));
    expect(threadButtons()[0]).toHaveTextContent('Гость');
    expect(within(chat()).getByText('Есть кто?')).toBeInTheDocument();
    await waitFor(() => expect(threadButtons()[0].querySelector('.support-thread-badge')).toBeNull());
    expect(bridge.paths().filter((path) => path.endsWith('/read'))).toEqual([action('t2', 'read')]);
  });

  it('shows the empty list and no thread when the search matches nothing', async () => {
    setup();
    await screen.findByText('Анна Смирнова', { selector: '.support-thread strong' });
    await userEvent.type(screen.getByPlaceholderText('Имя, телефон или email'), '  ANNA@example ');
    expect(threadButtons()).toHaveLength(1);
    await userEvent.clear(screen.getByPlaceholderText('Имя, телефон или email'));
    await userEvent.type(screen.getByPlaceholderText('Имя, телефон или email'), 'никого');
    expect(screen.getByText('Обращений пока нет.')).toHaveClass('support-empty');
    expect(within(chat()).getByText('Выберите диалог')).toBeInTheDocument();
    expect(within(chat()).getByText('Обращения появятся слева.')).toBeInTheDocument();
  });

  it('scrolls the messages to their end when their number changes', async () => {
    const scrolled = vi.fn();
    const original = Element.prototype.scrollTo;
    Element.prototype.scrollTo = scrolled as unknown as typeof Element.prototype.scrollTo;
    onTestFinished(() => {
      Element.prototype.scrollTo = original;
    });
    setup();
    await screen.findByText('Когда можно приехать?');
    scrolled.mockClear();
    act(() =>
      socket().receive('support:threads', [
        { ...anna, messages: [...anna.messages, { id: 'm3', author: 'admin', text: 'Ждём', createdAt: '2026-12-13T11:06:00Z' }] },
        guest,
      ]),
    );
    await within(chat()).findByText('Ждём');
    expect(scrolled).toHaveBeenCalledWith(expect.objectContaining({ behavior: 'smooth' }));
  });

  it('sends a plain answer trimmed and puts the answered thread in place; a failed answer says so', async () => {
    const sent: string[] = [];
    const answered = {
      ...anna,
      updatedAt: '2026-12-13T11:30:00Z',
      messages: [...anna.messages, { id: 'm3', author: 'admin', text: 'Ждём вас', createdAt: '2026-12-13T11:30:00Z' }],
    };
    let fail = true;
    const { bridge } = setup({
      [action('t1', 'reply')]: (request) => {
        sent.push(bodyOf(request).text as string);
        return fail ? { status: 500, body: { error: 'BROKEN' } } : { status: 200, body: answered };
      },
    });
    await screen.findByText('Когда можно приехать?');
    const text = screen.getByPlaceholderText('Напишите ответ пользователю...');

    await userEvent.click(screen.getByRole('button', { name: 'Отправить' }));
    expect(bridge.paths()).not.toContain(action('t1', 'reply'));

    await userEvent.type(text, '  Ждём вас  ');
    await userEvent.click(screen.getByRole('button', { name: 'Отправить' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Не удалось отправить ответ.');
    expect(text).toHaveValue('  Ждём вас  ');

    fail = false;
    await userEvent.click(screen.getByRole('button', { name: 'Отправить' }));
    expect(await within(chat()).findByText('Ждём вас')).toBeInTheDocument();
    expect(text).toHaveValue('');
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    expect(sent).toEqual(['Ждём вас', 'Ждём вас']);
  });

  it('sends an answer with a link button as an action message with the label cut to 80 and the link made safe', async () => {
    const sent: string[] = [];
    const { bridge } = setup({
      [action('t1', 'reply')]: (request) => {
        sent.push(bodyOf(request).text as string);
        return { status: 200, body: { ...anna, messages: [...anna.messages, { id: 'm9', author: 'admin', text: sent[0], createdAt: '2026-12-13T11:31:00Z' }] } };
      },
    });
    await screen.findByText('Когда можно приехать?');
    const toggle = screen.getByRole('button', { name: 'Кнопка-ссылка' });
    await userEvent.click(toggle);
    expect(toggle).toHaveTextContent('Убрать кнопку');
    expect(toggle).toHaveClass('active');

    await userEvent.type(screen.getByPlaceholderText('Текст кнопки'), 'Записаться');
    await userEvent.type(within(replyForm()).getByPlaceholderText('https://... или /страница'), 'javascript:alert(1)');
    await userEvent.click(screen.getByRole('button', { name: 'Отправить' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Введите текст кнопки и корректную ссылку.');
    expect(bridge.paths()).not.toContain(action('t1', 'reply'));
    await userEvent.click(toggle);
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    await userEvent.click(toggle);

    const label = 'Б'.repeat(100);
    const url = within(replyForm()).getByPlaceholderText('https://... или /страница');
    await userEvent.clear(screen.getByPlaceholderText('Текст кнопки'));
    await userEvent.click(screen.getByPlaceholderText('Текст кнопки'));
    await userEvent.paste(label);
    await userEvent.clear(url);
    await userEvent.type(url, ' www.example.ru/book ');
    await userEvent.type(screen.getByPlaceholderText('Напишите ответ пользователю...'), 'Запишитесь');
    await userEvent.click(screen.getByRole('button', { name: 'Отправить' }));

    await waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0].slice(0, 33)).toBe(SUPPORT_ACTION_MARKER);
    expect(JSON.parse(sent[0].slice(33))).toEqual({ text: 'Запишитесь', buttonLabel: 'Б'.repeat(80), url: 'https://www.example.ru/book' });
    const button = await within(chat()).findByRole('link', { name: 'Б'.repeat(80) });
    expect(button).toHaveAttribute('href', 'https://www.example.ru/book');
    expect(button).toHaveAttribute('target', '_blank');
    expect(screen.getByRole('button', { name: 'Кнопка-ссылка' })).toHaveAttribute('aria-pressed', 'false');
    expect(screen.queryByPlaceholderText('Текст кнопки')).not.toBeInTheDocument();
  });

  it('shows broken action messages whole and site-path buttons in the same window', async () => {
    const broken = `${SUPPORT_ACTION_MARKER}{"text":"сломано`;
    const sitePath = `${SUPPORT_ACTION_MARKER}${JSON.stringify({ text: 'Каталог услуг', buttonLabel: 'Открыть', url: '/services' })}`;
    setup({
      [THREADS]: {
        status: 200,
        body: [{ ...anna, messages: [{ id: 'a', author: 'admin', text: broken, createdAt: '' }, { id: 'b', author: 'admin', text: sitePath, createdAt: '' }] }],
      },
    });
    expect(await within(chat()).findByText(broken)).toBeInTheDocument();
    const link = within(chat()).getByRole('link', { name: 'Открыть' });
    expect(link).toHaveAttribute('href', '/services');
    expect(link).not.toHaveAttribute('target');
    expect(chat().querySelectorAll('.support-admin-message-meta')[0].textContent).toBe('Администратор · ');
  });

  it('closes the shown thread with the answered thread; a refused close changes nothing', async () => {
    let refuse = true;
    setup({
      [action('t1', 'close')]: () => (refuse ? { status: 403, body: { error: 'ADMIN_ONLY' } } : { status: 200, body: { ...anna, status: 'closed' } }),
    });
    await screen.findByText('Когда можно приехать?');
    await userEvent.click(within(chat()).getByRole('button', { name: 'Закрыть' }));
    expect(within(chat()).getByText('Диалог активен')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    refuse = false;
    await userEvent.click(within(chat()).getByRole('button', { name: 'Закрыть' }));
    expect(await within(chat()).findByText('Диалог закрыт')).toBeInTheDocument();
    expect(threadButtons()[0]).toHaveTextContent('Закрыт · ');
  });

  it('saves the greeting as typed and says whether it was saved', async () => {
    const saved: unknown[] = [];
    let fail = false;
    setup({
      [SAVE_SETTINGS]: (request) => {
        saved.push(bodyOf(request));
        return fail ? { status: 400, body: { error: 'BAD_LINK' } } : { status: 200, body: bodyOf(request) };
      },
    });
    const first = await screen.findByDisplayValue('Добрый день!');
    await userEvent.clear(first);
    await userEvent.type(first, 'Привет');
    await userEvent.click(screen.getByRole('button', { name: 'Сохранить приветствие' }));
    expect(await screen.findByRole('status')).toHaveTextContent('Сохранено');
    expect(saved).toEqual([{ firstMessage: 'Привет', buttonLabel: 'Каталог', buttonUrl: '/services' }]);
    fail = true;
    await userEvent.click(screen.getByRole('button', { name: 'Сохранить приветствие' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Ошибка сохранения');
  });

  it('keeps the default greeting and an empty desk when the loads fail, and closes the channel when left', async () => {
    const { view } = setup({ [THREADS]: { status: 500, body: {} }, [SETTINGS]: new Error('Нет связи с CRM API') });
    expect(screen.getByDisplayValue('Здравствуйте! Чем я могу вам помочь?')).toBeInTheDocument();
    expect(await screen.findByText('Обращений пока нет.')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    const channel = socket();
    view.unmount();
    expect(channel.disconnected).toBe(true);
  });

  const HOSTILE = [
    '<script>window.__owned = 1</script>',
    '<img src=x onerror="window.__owned = 1">',
    '<a href="javascript:window.__owned = 1">жми</a>',
    'javascript:window.__owned = 1',
  ];

  it.each(HOSTILE)('draws %j as inert text everywhere', async (hostile) => {
    const asButton = `${SUPPORT_ACTION_MARKER}${JSON.stringify({ text: hostile, buttonLabel: hostile, url: hostile })}`;
    const evil = thread('h', '2026-12-13T12:00:00Z', {
      userName: hostile,
      userPhone: hostile,
      userEmail: hostile,
      avatar: hostile,
      messages: [
        { id: 'p', author: hostile, text: hostile, createdAt: hostile },
        { id: 'q', author: 'admin', text: asButton, createdAt: '2026-12-13T12:00:00Z' },
      ],
    });
    setup({
      [THREADS]: { status: 200, body: [evil] },
      [SETTINGS]: { status: 200, body: { firstMessage: hostile, buttonLabel: hostile, buttonUrl: hostile } },
    });
    await waitFor(() => expect(within(chat()).getAllByText(hostile).length).toBeGreaterThan(0));
    const desk = document.querySelector('.support-admin-wrap') as HTMLElement;
    expect(desk.querySelectorAll('script, img, iframe')).toHaveLength(0);
    expect([...desk.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual([]);
    expect(desk.querySelector('[onerror]')).toBeNull();
    expect(threadButtons()[0].querySelector('.support-avatar')).toHaveTextContent(hostile);
    expect((window as { __owned?: number }).__owned).toBeUndefined();
  });
});
