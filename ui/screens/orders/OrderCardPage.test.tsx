import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderAt } from '../../test/render';
import { installBridge, type FakeAnswer } from '../../test/fakeBridge';
import OrderCardPage from './OrderCardPage';
import type { WorkOrder } from './types';

const BASE = '/partner/native-crm/orders/o1';

function order(change: Partial<WorkOrder> = {}): WorkOrder {
  return {
    id: 'o1',
    number: 1041,
    status: 'OPEN',
    createdAt: '2026-12-13T08:50:00.000+03:00',
    appointmentId: 'a1',
    appointment: { id: 'a1', clientName: 'Смирнов Алексей', phone: '+79161234501', carLabel: 'Kia Rio', workLabel: 'Замена масла', customerId: 'c1', startsAt: '2026-12-13T09:00:00.000+03:00' },
    requestId: null,
    requestStatus: null,
    bookProposal: null,
    mileageKm: 86400,
    fuelLevel: 'HALF',
    intakeNotes: 'Скол',
    diagnosis: '',
    recommendations: '',
    discountRub: 200,
    lines: [
      { id: 'l1', kind: 'WORK', title: 'Замена масла', quantity: 1, priceRub: 1200, costRub: null, sourceAdditionalWorkId: null },
      { id: 'l2', kind: 'PART', title: 'Свеча', quantity: 4, priceRub: 420, costRub: 260, sourceAdditionalWorkId: null },
    ],
    additionalWorks: [],
    statusHistory: [],
    stockReservations: [],
    photos: [],
    totals: { worksRub: 1200, partsRub: 1680, totalRub: 2680, paidRub: 1000, dueRub: 1680, grossProfitRub: 1640 },
    ...change,
  };
}

const journal = { orderNumber: 1041, status: 'OPEN', totalRub: 2680, paidRub: 1000, dueRub: 1680, overpaidRub: 0, ledgerMatchesCache: true, entries: [] };

function bridge(current: WorkOrder, routes: Record<string, FakeAnswer | ((r: never) => FakeAnswer)> = {}) {
  return installBridge({
    [`GET ${BASE}`]: { status: 200, body: current },
    [`GET ${BASE}/payments`]: { status: 200, body: journal },
    [`GET ${BASE}/stock/reservations`]: { status: 200, body: { reservations: [] } },
    [`GET ${BASE}/intake-acts`]: { status: 200, body: { acts: [] } },
    'GET /partner/native-crm/stock': { status: 200, body: { items: [] } },
    ...routes,
  });
}

function renderCard(path = '/orders/o1') {
  return renderAt(
    path,
    <Routes>
      <Route path="/orders/:id" element={<OrderCardPage />} />
    </Routes>,
  );
}

afterEach(() => vi.restoreAllMocks());

describe('work order card', () => {
  it('shows the summary, lines with their sums, totals and the transitions of an open order', async () => {
    bridge(order());
    renderCard();
    expect(await screen.findByRole('heading', { name: 'Заказ-наряд № 1041' })).toBeInTheDocument();
    expect(screen.getByText('Позиций: 1 запчастей')).toBeInTheDocument();
    expect(screen.getByText('1 680 ₽', { selector: 'td' })).toBeInTheDocument();
    expect(screen.getByText('Работы: 1 200 ₽ · Запчасти: 1 680 ₽ · Скидка: 200 ₽')).toBeInTheDocument();
    expect(screen.getByText('Всего: 2 680 ₽', { selector: 'p' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Начать работы' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Ремонт завершён' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Закрыть наряд' })).toBeNull();
    expect(screen.getByText('После закрытия наряда связанный клиент сможет подтвердить запись в своей сервисной книжке.')).toBeInTheDocument();
    expect(screen.queryByText('Согласование дополнительных работ с клиентом')).toBeNull();
    expect(screen.getByRole('link', { name: 'Карточка и история клиента →' })).toHaveAttribute('href', '/customers/c1');
    expect(screen.getByRole('link', { name: 'Диагностический лист →' })).toHaveAttribute('href', '/advanced?kind=DIAGNOSTIC&orderId=o1');
  });

  it.each([
    ['READY', ['Закрыть наряд']],
    ['IN_PROGRESS', ['Ремонт завершён']],
  ])('a %s order offers %s', async (status, buttons) => {
    bridge(order({ status }));
    renderCard();
    await screen.findByRole('heading', { name: 'Заказ-наряд № 1041' });
    const offered = ['Начать работы', 'Ремонт завершён', 'Закрыть наряд'].filter((name) => screen.queryByRole('button', { name }));
    expect(offered).toEqual(buttons);
  });

  it.each(['CLOSED', 'CANCELLED'])('a %s order is locked but still prints', async (status) => {
    const print = vi.spyOn(window, 'print').mockImplementation(() => undefined);
    bridge(order({ status, requestId: 'r1', requestStatus: 'IN_PROGRESS' }));
    renderCard();
    await screen.findByRole('heading', { name: 'Заказ-наряд № 1041' });
    for (const name of ['Удалить', 'Добавить', 'Добавить фото', 'Отправить на согласование', 'Начать работы', 'Ремонт завершён', 'Закрыть наряд']) {
      expect(screen.queryByRole('button', { name })).toBeNull();
    }
    expect(screen.getByLabelText('Пробег, км')).toBeDisabled();
    expect(screen.getByLabelText('Рекомендации клиенту')).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Сохранить данные приёмки' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Печать / PDF' }));
    fireEvent.click(screen.getByRole('button', { name: 'Печать / сохранить PDF' }));
    expect(print).toHaveBeenCalledTimes(2);
  });

  it('saves intake data: an empty mileage as null and an empty discount as 0, then reloads', async () => {
    const fake = bridge(order(), { [`PATCH ${BASE}`]: { status: 200, body: order() } });
    renderCard();
    const mileage = await screen.findByLabelText('Пробег, км');
    expect(mileage).toHaveValue(86400);
    fireEvent.change(mileage, { target: { value: '' } });
    fireEvent.change(screen.getByLabelText('Скидка, ₽'), { target: { value: '' } });
    fireEvent.change(screen.getByLabelText('Уровень топлива'), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить данные приёмки' }));
    expect(await screen.findByText('Изменения сохранены')).toHaveAttribute('role', 'status');
    const patch = fake.requests().find((r) => r.method === 'PATCH')!;
    expect(JSON.parse(patch.body!)).toEqual({ mileageKm: null, fuelLevel: null, intakeNotes: 'Скол', diagnosis: '', recommendations: '', discountRub: 0 });
    await waitFor(() => expect(fake.paths().filter((p) => p === `GET ${BASE}`)).toHaveLength(2));
  });

  it('adds a part line with its purchase price and resets the form; a refusal keeps the form', async () => {
    let answer: FakeAnswer = { status: 409, body: { error: 'ORDER_LOCKED' } };
    const fake = bridge(order(), { [`POST ${BASE}/lines`]: () => answer });
    renderCard();
    await screen.findByRole('heading', { name: 'Заказ-наряд № 1041' });
    const add = screen.getByRole('button', { name: 'Добавить' });
    expect(add).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Тип позиции'), { target: { value: 'PART' } });
    fireEvent.change(screen.getByLabelText('Наименование'), { target: { value: '  Фильтр  ' } });
    fireEvent.change(within(document.getElementById('sto-order-work') as HTMLElement).getByLabelText('Количество'), {
      target: { value: '2' },
    });
    fireEvent.change(screen.getByLabelText('Цена'), { target: { value: '890' } });
    fireEvent.change(screen.getByLabelText('Закупка'), { target: { value: '540' } });
    fireEvent.click(add);
    expect(await screen.findByRole('alert')).toHaveTextContent('ORDER_LOCKED');
    expect(screen.getByLabelText('Наименование')).toHaveValue('  Фильтр  ');
    answer = { status: 201, body: order() };
    fireEvent.click(add);
    expect(await screen.findByText('Изменения сохранены')).toHaveAttribute('role', 'status');
    const post = fake.requests().filter((r) => r.method === 'POST').at(-1)!;
    expect(JSON.parse(post.body!)).toEqual({ kind: 'PART', title: 'Фильтр', quantity: 2, priceRub: 890, costRub: 540 });
    expect(screen.getByLabelText('Наименование')).toHaveValue('');
    expect(screen.getByLabelText('Тип позиции')).toHaveValue('WORK');
    expect(screen.queryByLabelText('Закупка')).toBeNull();
  });

  it('deletes a line only after the confirmation', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    const fake = bridge(order(), { [`DELETE ${BASE}/lines/l1`]: { status: 200, body: order() } });
    renderCard();
    await screen.findByRole('heading', { name: 'Заказ-наряд № 1041' });
    fireEvent.click(screen.getAllByRole('button', { name: 'Удалить' })[0]);
    expect(confirm).toHaveBeenCalledWith('Удалить строку из заказ-наряда?');
    expect(fake.paths()).not.toContain(`DELETE ${BASE}/lines/l1`);
    fireEvent.click(screen.getAllByRole('button', { name: 'Удалить' })[0]);
    await waitFor(() => expect(fake.paths()).toContain(`DELETE ${BASE}/lines/l1`));
  });

  it.each([
    ['Bosch', 'Фильтр 0 451 103 316', 'PART', 'Bosch Фильтр 0 451 103 316'],
    ['Bosch', 'x'.repeat(91), 'WORK', ''],
  ])('a catalogue deep link (%s) starts the line form as %s', async (brand, part, kind, title) => {
    bridge(order());
    renderCard(`/orders/o1?catalogPart=${encodeURIComponent(part)}&catalogBrand=${brand}`);
    await screen.findByRole('heading', { name: 'Заказ-наряд № 1041' });
    expect(screen.getByLabelText('Тип позиции')).toHaveValue(kind);
    expect(screen.getByLabelText('Наименование')).toHaveValue(title);
  });

  it('shows extra works of a marketplace order; approved lines stay and the sync button follows them', async () => {
    const works = [
      { id: 'x1', title: 'Балансировка', priceRub: 1200, status: 'APPROVED', comment: 'Биение' },
      { id: 'x2', title: 'Наконечник', priceRub: 2600, status: 'PENDING', photoFileName: 'photo' },
    ];
    const withLine = order({
      requestId: 'r1',
      requestStatus: 'IN_PROGRESS',
      additionalWorks: works,
      lines: [{ id: 'l3', kind: 'WORK', title: 'Балансировка', quantity: 1, priceRub: 1200, sourceAdditionalWorkId: 'x1' }],
    });
    const routes = bridge(order({ requestId: 'r1', requestStatus: 'IN_PROGRESS', additionalWorks: works, lines: [] }), {
      [`POST ${BASE}/import-approved`]: { status: 200, body: withLine },
    });
    renderCard();
    await screen.findByText('Согласование дополнительных работ с клиентом');
    expect(screen.queryByText('Согласование сервисной книжки')).toBeNull();
    expect(screen.getByText('Ожидает клиента')).toBeInTheDocument();
    expect(screen.getByText(/Закрытие наряда с ожидающими решениями заблокировано/)).toBeInTheDocument();
    expect(screen.getByRole('img', { name: 'Фото неисправности: Наконечник' })).toBeInTheDocument();
    routes.routes[`GET ${BASE}`] = { status: 200, body: withLine };
    fireEvent.click(screen.getByRole('button', { name: 'Синхронизировать ранее согласованные работы' }));
    expect(await screen.findByText('Согласовано клиентом')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Синхронизировать ранее согласованные работы' })).toBeNull();
    const row = screen.getByText('Согласовано клиентом').closest('tr')!;
    expect(within(row).queryByRole('button', { name: 'Удалить' })).toBeNull();
  });

  it('proposes an extra work as a form and uploads a photo with its own fallback error', async () => {
    const fake = bridge(order({ requestId: 'r 1', requestStatus: 'IN_PROGRESS' }), {
      'POST /requests/r%201/additional-works': { status: 201, body: {} },
      [`POST ${BASE}/photos`]: { status: 500, body: 'oops' },
    });
    renderCard();
    await screen.findByText('Согласование дополнительных работ с клиентом');
    const send = screen.getByRole('button', { name: 'Отправить на согласование' });
    fireEvent.change(screen.getByLabelText('Дополнительная работа'), { target: { value: ' Замена тяги ' } });
    expect(send).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Стоимость'), { target: { value: '2600' } });
    fireEvent.click(send);
    await screen.findByText('Изменения сохранены');
    const form = fake.requests().find((r) => r.path === '/requests/r%201/additional-works')!.form!;
    expect(form).toEqual([
      { name: 'title', value: 'Замена тяги' },
      { name: 'priceRub', value: '2600' },
    ]);

    const upload = screen.getByRole('button', { name: 'Добавить фото' });
    expect(upload).toBeDisabled();
    const file = new File([new Uint8Array([0xff, 0xd8, 0xff])], 'a.jpg', { type: 'image/jpeg' });
    fireEvent.change(screen.getByLabelText('Файл фото'), { target: { files: [file] } });
    fireEvent.click(upload);
    expect(await screen.findByRole('alert')).toHaveTextContent('Не удалось загрузить фотографию');
  });

  it('stays at the loading text when the order cannot load', async () => {
    bridge(order(), { [`GET ${BASE}`]: { status: 404, body: { error: 'ORDER_NOT_FOUND' } } });
    renderCard();
    expect(await screen.findByRole('alert')).toHaveTextContent('Не удалось загрузить заказ-наряд');
    expect(screen.getByText('Загружаем заказ-наряд…')).toBeInTheDocument();
    expect(screen.getByRole('heading', { name: 'Заказ-наряд № …' })).toBeInTheDocument();
  });
});
