import { configure, screen, waitFor, within } from '@testing-library/react';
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
