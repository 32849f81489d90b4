import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes } from 'react-router-dom';
import { describe, expect, it } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { currentLocation, renderAt } from '../../test/render';
import CustomersListPage from './CustomersListPage';
import type { CustomerRow } from './customerTypes';

const LIST = 'GET /partner/native-crm/customers?q=';

function customer(overrides: Partial<CustomerRow>): CustomerRow {
  return {
    id: 'c1',
    name: 'Попов Дмитрий',
    phone: '+79262223344',
    notes: null,
    avatarPath: null,
    marketplaceUserId: null,
    vehicles: [],
    _count: { appointments: 0 },
    ...overrides,
  };
}

const LONG_NOTES = 'Постоянный клиент, предпочитает оригинальные запчасти и звонок за день до визита, без SMS.';

const ROWS: CustomerRow[] = [
  customer({
    id: 'c1',
    notes: LONG_NOTES,
    vehicles: [
      { id: 'v1', label: 'Toyota Camry', plate: 'Е789КМ177', imagePath: null },
      { id: 'v2', label: 'Lada Largus', plate: null, imagePath: null },
      { id: 'v3', label: 'Kia Rio', plate: 'А123ВС777', imagePath: null },
    ],
    _count: { appointments: 4 },
  }),
  customer({ id: 'c 2', name: 'Лебедев Сергей', phone: null, marketplaceUserId: 'u1', _count: { appointments: 1 } }),
];

function renderList(routes: Record<string, FakeRoute>) {
  const bridge = installBridge(routes);
  renderAt(
    '/customers',
    <Routes>
      <Route path="/customers" element={<CustomersListPage />} />
      <Route path="/customers/:id" element={<p>карточка</p>} />
    </Routes>,
  );
  return bridge;
}

describe('customers list', () => {
  it('shows the counters, two vehicles with the rest counted, cut notes and the source pills', async () => {
    renderList({ [LIST]: { status: 200, body: ROWS } });
    const table = await screen.findByRole('table');
    await within(table).findByText('Попов Дмитрий');
    const tiles = Object.fromEntries(
      [...document.querySelectorAll('.sto-stat-tile')].map((t) => [t.querySelector('span')!.textContent, t.querySelector('b')!.textContent]),
    );
    expect(tiles).toEqual({
      'Клиентов в выдаче': '2',
      Автомобилей: '3',
      'Записей клиентов': '5',
      'Клиентов с контактом': '1',
    });
    expect(screen.getByText('Toyota Camry · Е789КМ177; Lada Largus')).toBeInTheDocument();
    expect(screen.getByText('+1')).toBeInTheDocument();
    const cut = screen.getByTitle(LONG_NOTES);
    expect(cut.textContent).toBe(Array.from(LONG_NOTES).slice(0, 68).join(''));
    expect(screen.getByText('КАЛДЕРОВИН')).toHaveClass('sto-pill', 'teal');
    expect(screen.getByText('СТО')).toHaveClass('sto-pill');
    expect(screen.getByText('Не добавлен')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Открыть Лебедев Сергей' })).toHaveAttribute('href', '/customers/c%202');
    expect(screen.getByRole('link', { name: '+7 (926) 222-33-44' })).toHaveAttribute('href', 'tel:+79262223344');
  });

  it('waits for a pause in typing and sends one request for the settled text', async () => {
    const bridge = renderList({
      [LIST]: { status: 200, body: ROWS },
      [`${LIST}${encodeURIComponent('Е789 км')}`]: { status: 200, body: [ROWS[0]] },
    });
    const search = screen.getByPlaceholderText('Поиск: имя, телефон, авто, госномер');
    for (const text of ['Е', 'Е78', 'Е789', 'Е789 км']) fireEvent.change(search, { target: { value: text } });
    await waitFor(() => expect(bridge.paths()).toHaveLength(1));
    expect(bridge.paths()).toEqual([`${LIST}${encodeURIComponent('Е789 км')}`]);
    await screen.findByText('Попов Дмитрий');
    await new Promise((r) => setTimeout(r, 350));
    expect(bridge.paths()).toHaveLength(1);
  });

  it('keeps the previous rows when a reload fails and shows the empty state', async () => {
    renderList({
      [LIST]: { status: 200, body: [] },
      [`${LIST}x`]: { status: 500, body: { error: 'INTERNAL' } },
    });
    expect(await screen.findByText('Клиенты не найдены. Можно добавить нового клиента.')).toHaveClass('sto-table-empty');
    fireEvent.change(screen.getByPlaceholderText('Поиск: имя, телефон, авто, госномер'), { target: { value: 'x' } });
    expect(await screen.findByRole('alert')).toHaveTextContent('Не удалось загрузить клиентов');
    expect(screen.getByRole('alert')).toHaveClass('sto-alert-danger');
  });

  it.each([
    ['a', true],
    ['  я ', true],
    ['Ян', false],
  ])('keeps "Сохранить клиента" disabled for the name %j: %s', async (name, disabled) => {
    renderList({ [LIST]: { status: 200, body: [] } });
    fireEvent.click(screen.getByRole('button', { name: 'Добавить клиента' }));
    const input = screen.getByPlaceholderText('ФИО или название компании');
    expect(input).toHaveFocus();
    fireEvent.change(input, { target: { value: name } });
    const save = screen.getByRole('button', { name: 'Сохранить клиента' });
    if (disabled) expect(save).toBeDisabled();
    else expect(save).toBeEnabled();
  });

  it('creates a customer and opens the card; a duplicate phone keeps the form', async () => {
    let calls = 0;
    const bridge = renderList({
      [LIST]: { status: 200, body: [] },
      'POST /partner/native-crm/customers': () =>
        ++calls === 1
          ? { status: 409, body: { error: 'CUSTOMER_PHONE_EXISTS' } }
          : { status: 201, body: { id: 'new id' } },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Добавить клиента' }));
    fireEvent.change(screen.getByPlaceholderText('ФИО или название компании'), { target: { value: 'Орлов Глеб' } });
    fireEvent.change(screen.getByPlaceholderText('+7 …'), { target: { value: '8 901 234-56-70' } });
    fireEvent.change(screen.getByPlaceholderText('Предпочтения клиента'), { target: { value: 'Зимняя резина' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить клиента' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Клиент с этим телефоном уже существует');
    expect(screen.getByPlaceholderText('+7 …')).toHaveValue('8 901 234-56-70');
    const sent = bridge.requests().find((r) => r.method === 'POST');
    expect(JSON.parse(sent!.body!)).toEqual({ name: 'Орлов Глеб', phone: '8 901 234-56-70', notes: 'Зимняя резина' });

    fireEvent.click(screen.getByRole('button', { name: 'Сохранить клиента' }));
    await screen.findByText('карточка');
    expect(currentLocation().path).toBe('/customers/new%20id');
  });

  it.each([
    [{ status: 400, body: { error: 'INVALID_PHONE' } }, 'INVALID_PHONE'],
    [{ status: 500, body: 'oops' }, 'Ошибка создания'],
    [new Error('Нет связи с CRM API'), 'Нет связи с CRM API'],
  ])('shows a refused creation as %j', async (answer, text) => {
    renderList({ [LIST]: { status: 200, body: [] }, 'POST /partner/native-crm/customers': answer as FakeRoute });
    fireEvent.click(screen.getByRole('button', { name: 'Добавить клиента' }));
    fireEvent.change(screen.getByPlaceholderText('ФИО или название компании'), { target: { value: 'Орлов Глеб' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить клиента' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
  });
});
