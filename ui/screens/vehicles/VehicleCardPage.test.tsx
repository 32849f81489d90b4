import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes } from 'react-router-dom';
import { describe, expect, it } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import VehicleCardPage from './VehicleCardPage';
import type { ProfileOrder, VehicleProfile } from './vehicleTypes';

const PATH = '/partner/native-crm/vehicles/v1/profile';
const DAY = 24 * 3600 * 1000;

function order(id: string, status: string, extra: Partial<ProfileOrder> = {}): ProfileOrder {
  return {
    id,
    number: Number(id.slice(1)),
    status,
    startsAt: '2026-12-01T10:00:00.000+03:00',
    workLabel: `Работа ${id}`,
    mileageKm: 86400,
    diagnosis: null,
    totals: { totalRub: 5000 },
    lines: [
      { id: `${id}w`, kind: 'WORK', title: 'Замена масла', quantity: 1, priceRub: 1200 },
      { id: `${id}p`, kind: 'PART', title: 'Фильтр масляный', quantity: 1, priceRub: 890 },
    ],
    documents: [],
    photos: [],
    ...extra,
  };
}

function profile(extra: Partial<VehicleProfile['vehicle']> = {}, rest: Partial<VehicleProfile> = {}): VehicleProfile {
  return {
    status: 'OPEN',
    vehicle: {
      id: 'v1',
      label: 'Haval Jolion',
      plate: null,
      vin: null,
      year: null,
      generation: null,
      engine: null,
      fuel: null,
      transmission: null,
      color: null,
      mileageKm: null,
      warrantyUntil: null,
      imagePath: null,
      customer: { id: 'c1', name: 'Лебедев Сергей', phone: null, marketplaceUserId: 'u1' },
      marketplaceCar: { year: 2023, generation: 'I', vin: 'XZGFF06A5PA234561', fuel: 'Бензин', transmission: 'Робот', engineVolumeL: 1.5, powerHp: 143 },
      ...extra,
    },
    orders: [order('o1050', 'OPEN'), order('o1041', 'CLOSED')],
    documentCount: 0,
    photoCount: 0,
    totalClosedRub: 5000,
    ...rest,
  };
}

function renderCard(routes: Record<string, FakeRoute>) {
  const bridge = installBridge(routes);
  renderAt(
    '/vehicles/v1',
    <Routes>
      <Route path="/vehicles/:id" element={<VehicleCardPage />} />
    </Routes>,
  );
  return bridge;
}

const fact = (label: string) =>
  within(document.querySelector('.sto-vehicle-facts') as HTMLElement).getByText(label).nextElementSibling?.textContent;

describe('vehicle card', () => {
  it('completes the facts from the catalogue record and links the shortcuts', async () => {
    renderCard({ [`GET ${PATH}`]: { status: 200, body: profile() } });
    expect(await screen.findByRole('heading', { level: 1 })).toHaveTextContent('Haval Jolion Открыт');
    expect(fact('Год выпуска')).toBe('2023');
    expect(fact('VIN')).toBe('XZGFF06A5PA234561');
    expect(fact('Двигатель')).toBe('1.5 л · 143 л.с.Бензин');
    expect(fact('Коробка передач')).toBe('Робот');
    expect(fact('Пробег')).toBe('Не указан');
    expect(screen.getByText('Аккаунт приложения связан', { exact: false })).toBeInTheDocument();
    expect(screen.getByRole('link', { name: /Создать заказ-наряд/ })).toHaveAttribute('href', '/orders?vehicleId=v1');
    expect(screen.getByRole('link', { name: /Записать/ })).toHaveAttribute('href', '/partner/calendar?vehicleId=v1');
    expect(screen.getByRole('link', { name: /Подобрать запчасть/ })).toHaveAttribute(
      'href',
      '/stock/suppliers-api?q=Haval%20Jolion',
    );
  });

  it.each([
    [new Date(Date.now() - DAY).toISOString(), 'Истекла'],
    [new Date(Date.now() + 30 * DAY).toISOString(), 'Действует'],
    [null, 'Нет данных'],
  ])('reads a warranty until %s as %s', async (until, state) => {
    renderCard({ [`GET ${PATH}`]: { status: 200, body: profile({ warrantyUntil: until }) } });
    await screen.findByText('Гарантия');
    const box = document.querySelector('.sto-vehicle-warranty') as HTMLElement;
    expect(within(box).getByText(state)).toBeInTheDocument();
    if (!until) expect(within(box).getByText('Укажите дату в характеристиках')).toBeInTheDocument();
  });

  it('lists an open order in the timeline but not among the done works', async () => {
    renderCard({ [`GET ${PATH}`]: { status: 200, body: profile() } });
    await screen.findByText('История обслуживания');
    expect(screen.getByText('2 нарядов')).toBeInTheDocument();
    expect(screen.getAllByText('Работа o1050')).toHaveLength(1);
    const done = document.querySelector('.sto-vehicle-done') as HTMLElement;
    expect(within(done).queryByText('Работа o1050')).toBeNull();
    expect(within(done).getByText('Работа o1041')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('tab', { name: /Запчасти/ }));
    expect(screen.getAllByRole('link', { name: 'Подобрать' })[0]).toHaveAttribute(
      'href',
      `/stock/suppliers-api?q=${encodeURIComponent('Фильтр масляный')}`,
    );
  });

  it('shows the placeholder for a photo answer that is not an image', async () => {
    const withPhoto = profile({}, {
      photoCount: 1,
      orders: [order('o1050', 'OPEN', { photos: [{ id: 'p1', caption: null, createdAt: '2026-12-01T10:00:00.000+03:00' }] })],
    });
    const bridge = renderCard({
      [`GET ${PATH}`]: { status: 200, body: withPhoto },
      'GET /partner/native-crm/orders/o1050/photos/p1': { status: 200, body: '<html>', contentType: 'text/html' },
    });
    fireEvent.click(await screen.findByRole('tab', { name: /Фото осмотра/ }));
    await waitFor(() => expect(bridge.paths()).toContain('GET /partner/native-crm/orders/o1050/photos/p1'));
    expect(document.querySelector('.sto-vehicle-secure-placeholder')).not.toBeNull();
    expect(document.querySelector('.sto-vehicle-secure-thumbnail')).toBeNull();
  });

  it('saves the specifications with empty fields as null and closes the dialog', async () => {
    let loads = 0;
    const bridge = renderCard({
      [`GET ${PATH}`]: () => ({ status: 200, body: profile({ year: 2022, mileageKm: 15200 }, { status: String(++loads) }) }),
      [`PATCH ${PATH}`]: { status: 200, body: {} },
    });
    fireEvent.click(await screen.findByRole('button', { name: /Изменить/ }));
    const dialog = screen.getByRole('dialog', { name: 'Редактирование' });
    fireEvent.change(within(dialog).getByLabelText('Пробег, км'), { target: { value: ' ' } });
    fireEvent.change(within(dialog).getByLabelText('Цвет'), { target: { value: 'Серый' } });
    fireEvent.change(within(dialog).getByLabelText('Гарантия до'), { target: { value: '2027-03-31' } });
    fireEvent.click(within(dialog).getByRole('button', { name: /Сохранить/ }));
    expect(await screen.findByText('Изменения сохранены')).toHaveClass('sto-alert-info');
    expect(screen.queryByRole('dialog')).toBeNull();
    const sent = JSON.parse(bridge.requests().find((r) => r.method === 'PATCH')!.body!);
    expect(sent).toEqual({
      year: 2022,
      generation: null,
      engine: null,
      fuel: null,
      transmission: null,
      color: 'Серый',
      mileageKm: null,
      warrantyUntil: '2027-03-31',
    });
  });

  it('keeps the dialog open with the error of a refused save, and clears the error with ×', async () => {
    renderCard({
      [`GET ${PATH}`]: { status: 200, body: profile() },
      [`PATCH ${PATH}`]: { status: 400, body: { error: 'VALIDATION_ERROR' } },
    });
    fireEvent.click(await screen.findByRole('button', { name: /Изменить/ }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: /Сохранить/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent('VALIDATION_ERROR');
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    fireEvent.click(within(screen.getByRole('alert')).getByRole('button', { name: 'Закрыть' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows the load failure with the way back', async () => {
    renderCard({ [`GET ${PATH}`]: { status: 404, body: { error: 'VEHICLE_NOT_FOUND' } } });
    expect(await screen.findByRole('alert')).toHaveTextContent('Не удалось открыть автомобиль вашего СТО');
    expect(screen.getByRole('link', { name: '← Автомобили' })).toHaveAttribute('href', '/vehicles');
  });
});
