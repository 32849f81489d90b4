import { act, configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import TelephonyPage from './TelephonyPage';

configure({ asyncUtilTimeout: 4000 });

const STATE = 'GET /partner/native-crm/telephony';
const CALLS = 'GET /partner/native-crm/telephony/calls';
const ROTATE = 'POST /partner/native-crm/telephony/rotate';
const TOGGLE = 'PATCH /partner/native-crm/telephony';

const connected = { connected: true, enabled: true, endpoint: 'https://crm.example.ru/telephony/webhook/abc', updatedAt: null };
const missed = {
  id: 'c1',
  occurredAt: '2026-10-17T09:00:00.000Z',
  direction: 'INBOUND',
  outcome: 'MISSED',
  durationSeconds: 0,
  notes: null,
  hasRecordingReference: true,
  lead: { id: 'lead 1', name: 'Пётр Звонарёв', phone: '+79780000000', carLabel: null, customerId: 'cu1', appointmentId: null },
};

function setup(routes: Record<string, FakeRoute> = {}) {
  const bridge = installBridge({
    [STATE]: { status: 200, body: connected },
    [CALLS]: { status: 200, body: { calls: [missed] } },
    ...routes,
  });
  renderAt('/telephony', <TelephonyPage />);
  return bridge;
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('TelephonyPage', { timeout: 20_000 }, () => {
  it('shows the journal and the card of the first call with its links', async () => {
    setup();
    expect(await screen.findByText('Пётр Звонарёв', { selector: 'td' })).toBeInTheDocument();
    const card = screen.getByRole('region', { name: 'Карточка звонка' });
    expect(within(card).getByText('Запись: Есть ссылка в АТС, воспроизведение не подключено')).toBeInTheDocument();
    expect(within(card).getByRole('link', { name: 'Открыть заявку' })).toHaveAttribute('href', expect.stringContaining('leadId=lead%201'));
    expect(within(card).getByRole('link', { name: 'Клиент' })).toHaveAttribute('href', expect.stringContaining('/customers/cu1'));
    expect(screen.getByRole('img', { name: 'Принято 0, пропущено 1, другие 0' })).toBeInTheDocument();
    expect(screen.getByDisplayValue(connected.endpoint)).toBeInTheDocument();
  });

  it('issues the first key without asking and shows it once', async () => {
    const confirm = vi.spyOn(window, 'confirm');
    const bridge = setup({
      [STATE]: { status: 200, body: { connected: false, enabled: false, endpoint: null } },
      [ROTATE]: { status: 200, body: { ...connected, signingSecret: 'sek-1' } },
    });
    expect(await screen.findByText('АТС не подключена. Данные появятся только после подключения настоящего провайдера.')).toBeInTheDocument();
    await userEvent.click(await screen.findByRole('button', { name: 'Создать подключение и ключ' }));
    expect(await screen.findByDisplayValue('sek-1')).toBeInTheDocument();
    expect(within(screen.getByRole('main')).getByRole('status')).toHaveTextContent('Ключ выпущен. Сохраните его сейчас — повторно он не показывается.');
    expect(confirm).not.toHaveBeenCalled();
    expect(bridge.paths()).toContain(ROTATE);
  });

  it.each([
    ['declined', false, 0],
    ['confirmed', true, 1],
  ])('asks before re-issuing a key: %s', async (_what, answer, rotations) => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(answer);
    const bridge = setup({ [ROTATE]: { status: 200, body: { ...connected, signingSecret: 'sek-2' } } });
    await userEvent.click(await screen.findByRole('button', { name: 'Перевыпустить ключ' }));
    expect(confirm).toHaveBeenCalledWith('Новый ключ сразу отключит старый. Продолжить?');
    await waitFor(() => expect(bridge.paths().filter((p) => p === ROTATE)).toHaveLength(rotations));
  });

  it('switches reception off with the opposite value and forgets the shown secret', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const bridge = setup({
      [ROTATE]: { status: 200, body: { ...connected, signingSecret: 'sek-3' } },
      [TOGGLE]: { status: 200, body: { ...connected, enabled: false } },
    });
    await userEvent.click(await screen.findByRole('button', { name: 'Перевыпустить ключ' }));
    expect(await screen.findByDisplayValue('sek-3')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Отключить приём' }));
    await waitFor(() => expect(within(screen.getByRole('main')).getByRole('status')).toHaveTextContent('Настройки сохранены.'));
    expect(screen.queryByDisplayValue('sek-3')).toBeNull();
    const toggle = bridge.requests().find((r) => r.method === 'PATCH');
    expect(JSON.parse(String(toggle?.body))).toEqual({ enabled: false });
  });

  it.each([
    ['the reply code', { status: 403, body: { error: 'ROLE_FORBIDDEN' } }, 'ROLE_FORBIDDEN'],
    ['the fallback', { status: 500, body: {} }, 'Не удалось обновить интеграцию'],
  ])('shows a refused key action with %s', async (_what, reply, text) => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    setup({ [ROTATE]: reply });
    await userEvent.click(await screen.findByRole('button', { name: 'Перевыпустить ключ' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
  });

  it('says the journal is unavailable when it is refused', async () => {
    setup({ [CALLS]: { status: 500, body: {} } });
    expect(await screen.findByRole('alert')).toHaveTextContent('Журнал недоступен');
    expect(screen.getByText('Нет реальных звонков по выбранным фильтрам')).toBeInTheDocument();
  });
});

describe('a long call journal', { timeout: 20_000 }, () => {
  // Stands in for the viewport: `scrollToEnd` makes the observed marker row intersect.
  const observed = new Set<{ callback: IntersectionObserverCallback; node: Element | null }>();
  class FakeObserver {
    entry: { callback: IntersectionObserverCallback; node: Element | null };
    constructor(callback: IntersectionObserverCallback) {
      this.entry = { callback, node: null };
      observed.add(this.entry);
    }
    observe(node: Element) {
      this.entry.node = node;
    }
    disconnect() {
      observed.delete(this.entry);
    }
  }
  const scrollToEnd = () => {
    for (const { callback, node } of [...observed]) {
      callback([{ isIntersecting: true, target: node } as unknown as IntersectionObserverEntry], {} as IntersectionObserver);
    }
  };
  const rows = () => document.querySelectorAll('.sto-telephony-table tbody tr:not(.sto-telephony-more)').length;

  afterEach(() => {
    vi.unstubAllGlobals();
    observed.clear();
  });

  it('draws a page of rows at a time as the end comes into view, and starts again for a new filter', async () => {
    vi.stubGlobal('IntersectionObserver', FakeObserver);
    const calls = Array.from({ length: 450 }, (_, i) => ({
      ...missed,
      id: `c${i}`,
      lead: { ...missed.lead, id: `lead-${i}`, phone: `+7903100${String(i).padStart(4, '0')}` },
    }));
    setup({ [CALLS]: { status: 200, body: { calls } } });
    await waitFor(() => expect(rows()).toBe(200));
    act(() => scrollToEnd());
    await waitFor(() => expect(rows()).toBe(400));
    act(() => scrollToEnd());
    await waitFor(() => expect(rows()).toBe(450));
    expect(document.querySelector('.sto-telephony-more')).toBeNull();

    await userEvent.type(screen.getByRole('searchbox', { name: 'Телефон или клиент' }), '903100');
    await waitFor(() => expect(rows()).toBe(200));
    expect(document.querySelector('.sto-telephony-more')).not.toBeNull();
  });
});
