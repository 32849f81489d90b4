import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes } from 'react-router-dom';
import { describe, expect, it } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import type { MaintenanceItem, Recommendation } from './servicePlan';
import VehicleCardPage from './VehicleCardPage';
import type { VehicleProfile } from './vehicleTypes';

const PROFILE = 'GET /partner/native-crm/vehicles/v1/profile';

function item(overrides: Partial<MaintenanceItem>): MaintenanceItem {
  return {
    id: 'm1',
    title: 'Замена масла',
    active: true,
    overdue: false,
    percent: 40,
    kmRemaining: 1500,
    daysRemaining: 30,
    lastServiceKm: 60000,
    lastServiceAt: '2026-06-01',
    dueKm: 70000,
    dueAt: '2027-01-12',
    intervalKm: 10000,
    intervalDays: 225,
    ...overrides,
  };
}

function rec(overrides: Partial<Recommendation>): Recommendation {
  return {
    id: 'r1',
    title: 'Заменить колодки',
    description: null,
    partNumber: 'GDB1550',
    priority: 'URGENT',
    estimatedRub: 4500,
    status: 'OPEN',
    createdAt: '2026-12-01T10:00:00.000+03:00',
    ...overrides,
  };
}

function profile(maintenance: MaintenanceItem[], recommendations: Recommendation[]): VehicleProfile {
  return {
    status: 'NONE',
    vehicle: {
      id: 'v1',
      label: 'Kia Rio',
      plate: null,
      vin: null,
      year: 2019,
      generation: null,
      engine: null,
      fuel: null,
      transmission: null,
      color: null,
      mileageKm: null,
      warrantyUntil: null,
      imagePath: null,
      customer: null,
      marketplaceCar: null,
    },
    orders: [],
    maintenance,
    recommendations,
    openRecommendations: recommendations.filter((r) => r.status === 'OPEN').length,
    documentCount: 0,
    photoCount: 0,
    totalClosedRub: 0,
  };
}

function renderCard(routes: Record<string, FakeRoute>) {
  const bridge = installBridge(routes);
  renderAt('/vehicles/v1', <Routes><Route path="/vehicles/:id" element={<VehicleCardPage />} /></Routes>);
  return bridge;
}

const cards = () => [...document.querySelectorAll('.sto-vehicle-maint-card')] as HTMLElement[];

describe('vehicle service plan', () => {
  it('fills the first card and leaves the other two as placeholders; a switched-off item stays only in the list', async () => {
    renderCard({
      [PROFILE]: { status: 200, body: profile([item({}), item({ id: 'm2', title: 'Свечи', active: false })], []) },
    });
    const next = (await screen.findByText('Следующее ТО')).closest('section')!;
    expect(next.textContent).toContain('1\u00a0500 км или 30 дней');
    expect(within(next).getByText('40%')).toBeTruthy();
    const [first, second, third] = cards();
    expect(first.textContent).toContain('Замена масла');
    expect(first.textContent).toContain('Последнее ТО: 60\u00a0000 км 01.06.2026');
    for (const [card, title] of [[second, 'Воздушный фильтр'], [third, 'Тормозные колодки']] as const) {
      expect(card.textContent).toContain(title);
      expect(card.textContent).toContain('Не настроено');
      expect(card.textContent).toContain('—');
      expect(card.textContent).toContain('Добавьте регламент и пробег');
    }
    const list = document.querySelector('.sto-vehicle-maint-list') as HTMLElement;
    const rows = within(list).getAllByRole('listitem');
    expect(rows[1].textContent).toContain('Отключено');
    expect((within(rows[1]).getByRole('button', { name: 'Отключить' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('reads overdue and termless items', async () => {
    renderCard({
      [PROFILE]: {
        status: 200,
        body: profile([item({ overdue: true, percent: 100 }), item({ id: 'm2', title: 'Антифриз', kmRemaining: null, daysRemaining: null, percent: null })], []),
      },
    });
    expect(await screen.findByText('Пора обслуживать')).toBeTruthy();
    expect(cards()[0].textContent).toContain('Требуется обслуживание');
    expect(cards()[1].textContent).toContain('Без срока');
    expect(within(document.querySelector('.sto-vehicle-maint-list') as HTMLElement).getByText('Просрочено')).toBeTruthy();
  });

  it('keeps the dialog text after "Отмена" and after a refusal, empties it after a success', async () => {
    let attempts = 0;
    const bridge = renderCard({
      [PROFILE]: { status: 200, body: profile([], []) },
      'POST /partner/native-crm/vehicles/v1/maintenance': () =>
        ++attempts === 1 ? { status: 400, body: { error: 'LAST_SERVICE_IN_FUTURE' } } : { status: 201, body: {} },
    });
    expect(await screen.findByText('Регламент не настроен')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Добавить' }));
    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Сохранить' }));
    expect(await screen.findByText('Укажите вид обслуживания')).toBeTruthy();
    expect(bridge.requests().some((r) => r.method === 'POST')).toBe(false);

    fireEvent.change(screen.getByLabelText('Вид ТО'), { target: { value: 'Ремень ГРМ' } });
    fireEvent.change(screen.getByLabelText('Интервал, км'), { target: { value: '60000' } });
    fireEvent.click(screen.getByRole('button', { name: 'Отмена' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Добавить ТО' }));
    expect((screen.getByLabelText('Вид ТО') as HTMLInputElement).value).toBe('Ремень ГРМ');

    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Сохранить' }));
    expect(await screen.findByText('Дата последнего ТО не может быть в будущем.')).toBeTruthy();
    expect((screen.getByLabelText('Вид ТО') as HTMLInputElement).value).toBe('Ремень ГРМ');

    fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Сохранить' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    const sent = bridge.requests().filter((r) => r.method === 'POST').map((r) => JSON.parse(String(r.body)));
    expect(sent[1]).toEqual({ title: 'Ремень ГРМ', intervalKm: 60000, intervalDays: null, lastServiceKm: null, lastServiceAt: null, dueKm: null, dueAt: null });
    fireEvent.click(screen.getByRole('button', { name: 'Добавить ТО' }));
    expect((screen.getByLabelText('Вид ТО') as HTMLInputElement).value).toBe('');
  });

  it('a dismissed recommendation leaves the open panel and the badge drops', async () => {
    let dismissed = false;
    const recs = () => [rec({ status: dismissed ? 'DISMISSED' : 'OPEN' }), rec({ id: 'r2', title: 'Промыть инжектор', priority: 'NORMAL', partNumber: null, estimatedRub: null })];
    const bridge = renderCard({
      [PROFILE]: () => ({ status: 200, body: profile([], recs()) }),
      'PATCH /partner/native-crm/vehicles/v1/recommendations/r1': () => {
        dismissed = true;
        return { status: 200, body: {} };
      },
    });
    const panel = (await screen.findByText('Открытые рекомендации')).closest('section')!;
    expect(within(panel).getAllByRole('listitem')).toHaveLength(2);
    expect(panel.querySelector('.sto-vehicle-rec-symbol.urgent')).not.toBeNull();
    expect(panel.textContent).toContain('от 4\u00a0500 ₽');
    const tab = screen.getByRole('tab', { name: /Рекомендации/ });
    expect(tab.textContent).toContain('2');

    fireEvent.click(within(panel).getByRole('button', { name: 'Все рекомендации →' }));
    const first = (await screen.findByText('Заменить колодки')).closest('li')!;
    fireEvent.click(within(first).getByRole('button', { name: 'Отклонить' }));
    await waitFor(() => expect(screen.getByRole('tab', { name: /Рекомендации/ }).textContent).toContain('1'));
    expect(JSON.parse(String(bridge.requests().find((r) => r.method === 'PATCH')?.body))).toEqual({ status: 'DISMISSED' });
    expect(within(screen.getByText('Заменить колодки').closest('li')!).getByText('Отклонено')).toBeTruthy();
  });
});
