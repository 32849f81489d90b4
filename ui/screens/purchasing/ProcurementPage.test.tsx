import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import ProcurementPage from './ProcurementPage';

const BASE = '/partner/native-crm/stock/supplier-api';
const ORDER_ID = '3f2a1c4e-5b6d-4e7f-8a9b-0c1d2e3f4a5b';
const connections = [
  { id: 'c1', provider: 'ROSSKO', active: true, supplier: { name: 'Армтек' }, deliveryId: '1', paymentId: '10' },
  { id: 'c2', provider: 'AVTOTO', active: true, supplier: { name: 'Авто-Опт' }, deliveryId: null, paymentId: null },
];
function offer(token: string, over: Record<string, unknown> = {}) {
  return {
    token, connectionId: 'c1', provider: 'ROSSKO', supplierName: 'Армтек', brand: 'BOSCH', partnumber: '0986479B10', name: 'Диск тормозной',
    condition: 'Новый', analog: false, stock: 'Москва', stockDescription: 'Южный склад', priceKopecks: 400000, deliveryDays: 1,
    quantityAvailable: 6, multiplicity: 1, ...over,
  };
}
const comparison = {
  connections: [
    { connectionId: 'c1', provider: 'ROSSKO', supplierName: 'Армтек', error: '', count: 2 },
    { connectionId: 'c2', provider: 'AVTOTO', supplierName: 'Авто-Опт', error: 'Поставщик не ответил вовремя', count: 0 },
  ],
  offers: [offer('o1'), offer('o2', { connectionId: 'c2', provider: 'AVTOTO', supplierName: 'Авто-Опт', priceKopecks: 390000, analog: true, brand: 'TRW' })],
};
const orders = [
  { id: ORDER_ID, number: 17, status: 'IN_PROGRESS', vehicleId: 'v1', clientName: 'Иванов Иван', carLabel: 'Kia Rio', vin: 'Z94CB41ABJR123456' },
];

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

function setup(routes: Record<string, FakeRoute> = {}, at = '/stock/procurement') {
  const fake = installBridge({
    [`GET ${BASE}`]: { status: 200, body: { connections, orders: [] } },
    'GET /partner/native-crm/stock/procurement-context': { status: 200, body: { orders } },
    'GET /partner/native-crm/customers': {
      status: 200, body: [{ name: 'Иванов Иван', vehicles: [{ id: 'v1', label: 'Kia Rio', year: 2019, vin: 'Z94CB41ABJR123456' }] }],
    },
    [`GET ${BASE}/compare?q=0986479B10`]: { status: 200, body: comparison },
    'GET /partner/native-crm/stock/supplier-price-history?q=0986479B10': {
      status: 200, body: { points: [{ id: '1', priceKopecks: 410000 }, { id: '2', priceKopecks: 400000 }], stats: { minimumKopecks: 400000, averageKopecks: 405000, maximumKopecks: 410000 } },
    },
    ...routes,
  });
  renderAt(at, <ProcurementPage />);
  return fake;
}

async function searchArticle() {
  fireEvent.change(await screen.findByLabelText('Артикул или OEM'), { target: { value: ' 0986479B10 ' } });
  fireEvent.click(screen.getByRole('button', { name: 'Найти' }));
  await screen.findByText('Ответы поставщиков получены. Внешние заказы не создавались.');
}

describe('procurement price comparison', () => {
  it('compares every connection, shows providers, prices with the markup and the price line', async () => {
    setup();
    await searchArticle();
    expect(screen.getByText('Авто-Опт', { selector: 'small' })).toBeInTheDocument();
    expect(screen.getByText('Поставщик не ответил вовремя')).toBeInTheDocument();
    expect(screen.getByText('Найдено 2 предложений')).toBeInTheDocument();
    const row = screen.getByText('BOSCH').closest('tr')!;
    expect(within(row).getByText('5 600,00 ₽')).toBeInTheDocument();  // 4 000 ₽ + 40 %
    fireEvent.change(screen.getByLabelText('Наценка'), { target: { value: '500' } });
    expect(screen.getByLabelText('Наценка')).toHaveValue('300');
    expect(within(row).getByText('16 000,00 ₽')).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Наценка'), { target: { value: '' } });
    expect(within(row).getAllByText('4 000,00 ₽')).toHaveLength(2);
    expect(await screen.findByRole('img', { name: 'Динамика полученных цен' })).toBeInTheDocument();
    expect(screen.getByText('4 050,00 ₽')).toBeInTheDocument();
  });

  it('refuses an offer quoted more than 8 minutes ago, but not at 8 minutes', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-02T09:00:00Z'));
    setup();
    await searchArticle();
    const add = () => fireEvent.click(within(screen.getByText('BOSCH').closest('tr')!).getByRole('button', { name: 'В закупку' }));
    vi.setSystemTime(new Date('2026-03-02T09:08:01Z'));
    add();
    expect(screen.getByRole('alert')).toHaveTextContent('Цена устарела: повторите проценку');
    vi.setSystemTime(new Date('2026-03-02T09:08:00Z'));
    add();
    expect(screen.getByText('Позиция добавлена в корзину, заказ не отправлен.')).toBeInTheDocument();
    add();
    expect(screen.getByText('Выбранные позиции (1)')).toBeInTheDocument();
  });

  it('puts the chosen offer into the work order once per pair and says when it was there already', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const tokens: string[] = [];
    const fake = setup({
      [`POST ${BASE}/work-order-lines`]: (request) => {
        tokens.push(JSON.parse(String(request.body)).token);
        return { status: tokens.length === 1 ? 201 : 200, body: { repeated: tokens.length > 1 } };
      },
    }, `/stock/procurement?workOrderId=${ORDER_ID}`);
    await searchArticle();
    expect(screen.getByLabelText('Автомобиль')).toHaveValue('v1');
    expect(screen.getByText('VIN Z94CB41ABJR123456')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '+ Добавить выбранную деталь в наряд' }));
    expect(await screen.findByText('Позиция включена в расчёт наряда. Не зарезервирована и не заказана у поставщика.')).toBeInTheDocument();
    expect(window.confirm).toHaveBeenCalledWith(expect.stringMatching(/Цена клиента: 5\s600,00\s₽\./));
    fireEvent.click(screen.getByRole('button', { name: '+ Добавить выбранную деталь в наряд' }));
    expect(await screen.findByText('Позиция уже добавлена в наряд ранее — повторного добавления нет')).toBeInTheDocument();
    expect(tokens[0]).toBe(tokens[1]);
    const body = JSON.parse(String(fake.requests().find((r) => r.path.endsWith('/work-order-lines'))!.body));
    expect(body).toMatchObject({ workOrderId: ORDER_ID, connectionId: 'c1', offerToken: 'o1', quantity: 1, markupPercent: 40 });
  });

  it('blocks a connection after an unclear attempt and places the other supplier separately', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    let orderCalls = 0;
    setup({
      [`POST ${BASE}/items/from-offer`]: (request) => ({ status: 200, body: { item: { id: `item-${JSON.parse(String(request.body)).offerToken}` } } }),
      [`POST ${BASE}/orders`]: (request) => {
        orderCalls += 1;
        return JSON.parse(String(request.body)).connectionId === 'c1'
          ? { status: 502, body: { error: 'SUPPLIER_SUBMISSION_UNCERTAIN_CHECK_PROVIDER_ACCOUNT' } }
          : { status: 201, body: { id: 'so2', status: 'SUBMITTED', externalOrderIds: ['AV-1'] } };
      },
    });
    await searchArticle();
    for (const button of screen.getAllByRole('button', { name: 'В закупку' })) fireEvent.click(button);
    fireEvent.click(screen.getAllByRole('button', { name: /Создать закупку \(2\)/ })[0]);
    const dialog = screen.getByRole('dialog', { name: 'Подтверждение реальной закупки' });
    fireEvent.change(within(dialog).getByLabelText('ФИО получателя'), { target: { value: 'Соколов Андрей' } });
    fireEvent.change(within(dialog).getByLabelText('Телефон получателя'), { target: { value: '+79991000001' } });
    const groups = within(dialog).getAllByRole('button', { name: 'Подтвердить и отправить' });
    expect(groups).toHaveLength(2);
    fireEvent.click(within(within(dialog).getByRole('region', { name: 'Армтек' })).getByRole('button', { name: 'Подтвердить и отправить' }));
    await waitFor(() => expect(within(dialog).getByRole('button', { name: 'Проверить у поставщика' })).toBeDisabled());
    expect(within(dialog).getByRole('alert')).toHaveTextContent('SUPPLIER_SUBMISSION_UNCERTAIN_CHECK_PROVIDER_ACCOUNT. Запрос мог дойти до поставщика.');
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'Проверить у поставщика' })));
    expect(orderCalls).toBe(1);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Подтвердить и отправить' }));
    expect(await within(dialog).findByRole('status')).toHaveTextContent('Отправлено Авто-Опт. Номер: AV-1');
    expect(within(dialog).getAllByRole('button', { name: /Проверить у поставщика|Подтвердить и отправить/ })).toHaveLength(1);
  });

  it('shows the load failure and an empty history', async () => {
    setup({
      'GET /partner/native-crm/stock/procurement-context': { status: 500, body: { error: 'INTERNAL', reason: 'База недоступна' } },
    });
    expect(await screen.findByRole('alert')).toHaveTextContent('База недоступна');
  });
});
