import { configure, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useNavigate } from 'react-router-dom';
import { describe, expect, it } from 'vitest';
import { deferred, installBridge, type FakeAnswer, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import LeadsPage from './LeadsPage';

function GoTo({ path }: { path: string }) {
  const navigate = useNavigate();
  return (
    <button type="button" onClick={() => navigate(path)}>
      к заявке
    </button>
  );
}

const BOARD = 'GET /partner/native-crm/leads/board';
const now = Date.now();

function lead(id: string, name: string, patch: Record<string, unknown> = {}) {
  return {
    id,
    name,
    phone: '+79990001122',
    subject: 'Замена масла',
    carLabel: 'Kia Rio',
    source: 'PHONE',
    stage: 'NEW',
    createdAt: new Date(now - 3_600_000).toISOString(),
    nextContactAt: null,
    assigneeId: null,
    appointmentId: null,
    appointmentStartsAt: null,
    orderId: null,
    orderNumber: null,
    totalRub: null,
    notes: null,
    calls: [],
    ...patch,
  };
}

const board = {
  items: [
    lead('11111111-aaaa', 'Григорий'),
    lead('22222222-bbbb', 'Ирина', { stage: 'BOOKED', appointmentId: 'ap1', orderId: 'o1', orderNumber: 1042, totalRub: 5400 }),
  ],
  staff: [{ id: 's1', user: { name: 'Ольга Смирнова' }, phone: '+79991000003' }],
  branches: [{ id: 'b1', name: 'Мотор-Сити' }],
  missedCalls: [],
  truncated: false,
  filterNote: null,
};

function setup(extra: Record<string, FakeRoute> = {}) {
  const bridge = installBridge({ [BOARD]: { status: 200, body: board }, ...extra });
  renderAt('/leads', <LeadsPage />);
  return bridge;
}

function column(label: string) {
  return screen.getByRole('region', { name: label });
}

function dropOn(label: string, id: string) {
  fireEvent.drop(column(label), { dataTransfer: { getData: () => id, dropEffect: 'move' } });
}

const writes = (bridge: ReturnType<typeof installBridge>) => bridge.requests().filter((r) => r.method !== 'GET');

// Whole pages on a shared machine: generous waits.
configure({ asyncUtilTimeout: 4000 });

describe('LeadsPage', { timeout: 20_000 }, () => {
  it('draws the columns with counts and sums, and the table', async () => {
    setup();
    expect(await within(column('Новые')).findByText('Григорий')).toBeInTheDocument();
    expect(within(column('Записаны')).getByText('5 400 ₽')).toBeInTheDocument();
    expect(within(column('В работе')).getByText('Нет заявок в этом этапе')).toBeInTheDocument();
    expect(screen.getByText('2 заявок')).toBeInTheDocument();
    expect(screen.getAllByText('5 400 ₽')).toHaveLength(2); // the column head and the table
    expect(screen.getByRole('button', { name: 'Открыть Ирина' })).toBeInTheDocument();
  });

  it('refuses a drop on "Записаны" without an appointment and opens the lead', async () => {
    const bridge = setup();
    await screen.findAllByText('Григорий');
    dropOn('Записаны', '11111111-aaaa');
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Для этапа «Записаны» или «В работе» сначала создайте запись в календаре.',
    );
    expect(screen.getByRole('dialog', { name: 'Карточка заявки Григорий' })).toBeInTheDocument();
    expect(writes(bridge)).toEqual([]);
  });

  it('confirms a drop on "Закрыты" and sets WON', async () => {
    const bridge = setup({ 'PATCH /partner/native-crm/leads/11111111-aaaa': { status: 200, body: {} } });
    await screen.findAllByText('Григорий');
    dropOn('Закрыты', '11111111-aaaa');
    const dialog = screen.getByRole('dialog', { name: 'Закрыть заявку успешно?' });
    await userEvent.click(within(dialog).getByRole('button', { name: 'Подтвердить' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(writes(bridge).map((r) => [r.path, JSON.parse(r.body ?? '')])).toEqual([
      ['/partner/native-crm/leads/11111111-aaaa', { stage: 'WON' }],
    ]);
    expect(bridge.paths().filter((p) => p.startsWith(BOARD)).length).toBeGreaterThanOrEqual(2);
  });

  it('asks a reason of at least two characters for "Отказ" and maps save errors', async () => {
    const bridge = setup({
      'PATCH /partner/native-crm/leads/11111111-aaaa': { status: 400, body: { error: 'LOST_REASON_REQUIRED' } },
    });
    await userEvent.click((await screen.findAllByRole('button', { name: 'Григорий' }))[0]);
    const drawer = screen.getByRole('dialog', { name: 'Карточка заявки Григорий' });
    await userEvent.selectOptions(within(drawer).getByLabelText('Этап заявки'), 'LOST');
    const confirm = screen.getByRole('dialog', { name: 'Причина отказа' });
    const ok = within(confirm).getByRole('button', { name: 'Подтвердить' });
    await userEvent.type(within(confirm).getByPlaceholderText('Причина отказа'), ' a ');
    expect(ok).toBeDisabled();
    await userEvent.type(within(confirm).getByPlaceholderText('Причина отказа'), 'б');
    expect(ok).toBeEnabled();
    await userEvent.click(ok);
    expect(await screen.findByRole('alert')).toHaveTextContent('Для отказа укажите причину');
    expect(JSON.parse(writes(bridge)[0].body ?? '')).toEqual({ stage: 'LOST', lostReason: 'a б' });
  });

  it('records a call without a duration and keeps an untouched reminder', async () => {
    const reminder = '2030-01-02T10:00:30.500Z';
    const bridge = installBridge({
      [BOARD]: { status: 200, body: { ...board, items: [lead('11111111-aaaa', 'Григорий', { nextContactAt: reminder })] } },
      'POST /partner/native-crm/leads/11111111-aaaa/calls': { status: 201, body: {} },
      'PATCH /partner/native-crm/leads/11111111-aaaa': { status: 200, body: {} },
    });
    renderAt('/leads?leadId=11111111-aaaa', <LeadsPage />);
    const drawer = await screen.findByRole('dialog', { name: 'Карточка заявки Григорий' });
    await userEvent.type(within(drawer).getByLabelText('Итог разговора'), 'Перезвонит');
    await userEvent.click(within(drawer).getByRole('button', { name: /Зафиксировать звонок/ }));
    await userEvent.click(within(drawer).getByRole('button', { name: /Сохранить заметки и напоминание/ }));
    await waitFor(() => expect(writes(bridge)).toHaveLength(2));
    expect(writes(bridge).map((r) => JSON.parse(r.body ?? ''))).toEqual([
      { direction: 'OUTBOUND', outcome: 'ANSWERED', notes: 'Перезвонит' },
      { notes: '', nextContactAt: reminder },
    ]);
  });

  it('a new leadId while on /leads opens that lead, and the drawer writes to it', async () => {
    const bridge = installBridge({
      [BOARD]: { status: 200, body: board },
      'PATCH /partner/native-crm/leads/22222222-bbbb': { status: 200, body: {} },
    });
    renderAt(
      '/leads?leadId=11111111-aaaa',
      <>
        <LeadsPage />
        <GoTo path="/leads?leadId=22222222-bbbb" />
      </>,
    );
    expect(await screen.findByRole('dialog', { name: 'Карточка заявки Григорий' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'к заявке' }));
    const drawer = await screen.findByRole('dialog', { name: 'Карточка заявки Ирина' });
    expect(screen.queryByRole('dialog', { name: 'Карточка заявки Григорий' })).toBeNull();
    await userEvent.click(within(drawer).getByRole('button', { name: /Сохранить заметки и напоминание/ }));
    await waitFor(() => expect(writes(bridge).map((r) => r.path)).toEqual(['/partner/native-crm/leads/22222222-bbbb']));
  });

  it('creates a lead from the form', async () => {
    const bridge = setup({ 'POST /partner/native-crm/leads': { status: 201, body: {} } });
    await screen.findAllByText('Григорий');
    await userEvent.click(screen.getByRole('button', { name: /Новая заявка/ }));
    const add = within(screen.getByRole('region', { name: 'Новая заявка' })).getByRole('button', { name: /Добавить заявку/ });
    expect(add).toBeDisabled();
    await userEvent.type(screen.getByPlaceholderText('Имя клиента'), 'Олег');
    await userEvent.type(screen.getByPlaceholderText('Что необходимо сделать'), 'Диагностика');
    await userEvent.click(add);
    await waitFor(() => expect(writes(bridge)).toHaveLength(1));
    expect(JSON.parse(writes(bridge)[0].body ?? '')).toEqual({
      name: 'Олег',
      phone: '',
      subject: 'Диагностика',
      carLabel: '',
      source: 'PHONE',
    });
  });

  it('keeps the board on screen while a filtered board loads, then shows the filtered one', async () => {
    const filtered = deferred<FakeAnswer>();
    setup({ [`${BOARD}?source=WEBSITE`]: () => filtered.promise });
    await within(column('Новые')).findByText('Григорий');
    await userEvent.selectOptions(screen.getByLabelText('Источник'), 'WEBSITE');
    expect(await screen.findByText('Обновляем…')).toBeInTheDocument();
    expect(within(column('Новые')).getByText('Григорий')).toBeInTheDocument();
    filtered.resolve({ status: 200, body: { ...board, items: [lead('33333333-cccc', 'Семён', { source: 'WEBSITE' })] } });
    expect(await within(column('Новые')).findByText('Семён')).toBeInTheDocument();
    expect(within(column('Новые')).queryByText('Григорий')).toBeNull();
    expect(screen.getByText('1 заявок')).toBeInTheDocument();
  });

  it('explains a refused board request', async () => {
    installBridge({ [BOARD]: { status: 400, body: { error: 'INVALID_FILTER' } } });
    renderAt('/leads', <LeadsPage />);
    expect(await screen.findByRole('alert')).toHaveTextContent('Проверьте диапазон дат и фильтры');
  });
});
