import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { UUID_V4 } from '../../shared/operationToken';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import StockPage from './StockPage';
import type { FullItem, Warehouse } from './stockRules';

const STOCK = '/partner/native-crm/stock';
const listPath = (q = '', extra: Record<string, string> = {}) =>
  `GET ${STOCK}/warehouse?${new URLSearchParams({ q, category: 'ALL', status: 'ALL', page: '1', pageSize: '50', ...extra })}`;

const item = (over: Partial<FullItem>): FullItem => ({
  id: 'i1', sku: 'MANN-W712', title: 'Фильтр масляный', brand: 'MANN', category: 'FILTERS', unit: 'шт', minStock: 2, onHand: 5,
  reserved: 1, available: 4, active: true, purchaseRub: 540, saleRub: 890, branchId: 'A', ...over,
});

function warehouse(items: FullItem[]): Warehouse {
  return {
    items, total: items.length, critical: [], movements: [], branches: [{ id: 'A', name: 'Мотор-Сити' }],
    metrics: { skuCount: items.length, lowCount: 0, outCount: 0, reserved: 1, waitingOrders: 2, waitingValueRub: 12500 },
    turnover: [{ key: '2026-12', label: 'Дек', incoming: 5, outgoing: 1, reserved: 1 }],
  };
}

function setup(routes: Record<string, FakeRoute> = {}, path = '/stock') {
  const items = [item({}), item({ id: 'i2', sku: 'NGK-1', title: 'Свеча NGK', branchId: 'B' })];
  const fake = installBridge({
    [listPath()]: { status: 200, body: warehouse(items) },
    [`GET ${STOCK}/warehouse/items/i1`]: { status: 200, body: { item: items[0], purchases: [], movements: [] } },
    [`GET ${STOCK}/warehouse/items/i2`]: { status: 200, body: { item: items[1], purchases: [], movements: [] } },
    ...routes,
  });
  renderAt(path, <StockPage />);
  return fake;
}

describe('stock page', () => {
  it('searches for the first 120 characters of the address query', async () => {
    const long = 'я'.repeat(130);
    const fake = setup({ [listPath('я'.repeat(120))]: { status: 200, body: warehouse([]) } }, `/stock?q=${encodeURIComponent(long)}`);
    expect(await screen.findByText('Товары не найдены. Измените фильтры или добавьте позицию.')).toBeInTheDocument();
    expect(fake.paths()[0]).toBe(listPath('я'.repeat(120)));
  });

  it('selects the first row, and a closed card stays empty until the next list', async () => {
    setup();
    const card = (await screen.findByText('Карточка товара')).closest('section')!;
    await waitFor(() => expect(within(card).getByText('Фильтр масляный')).toBeInTheDocument());
    fireEvent.click(within(card).getByTitle('Закрыть карточку'));
    expect(within(card).getByText('Выберите товар из таблицы')).toBeInTheDocument();
  });

  it('resends the same receipt token after a failure and says when the server recognised the repeat', async () => {
    const bodies: { token: string }[] = [];
    let attempt = 0;
    setup({
      [`POST ${STOCK}/warehouse/receive`]: (request) => {
        bodies.push(JSON.parse(String(request.body)));
        attempt += 1;
        return attempt === 1 ? { status: 503, body: { error: 'UPSTREAM' } } : { status: 200, body: { ok: true, repeated: true } };
      },
    });
    await screen.findAllByText('Фильтр масляный');
    fireEvent.click(screen.getByRole('button', { name: /Поступление/ }));
    const form = screen.getByRole('dialog', { name: 'Поступление' });
    fireEvent.change(within(form).getByLabelText('Количество'), { target: { value: '3' } });
    fireEvent.click(within(form).getByRole('button', { name: /Подтвердить/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent('UPSTREAM');
    fireEvent.click(within(form).getByRole('button', { name: /Подтвердить/ }));
    expect(await screen.findByText('Повторная операция распознана, остатки не изменились')).toHaveAttribute('role', 'status');
    expect(bodies).toHaveLength(2);
    expect(bodies[0].token).toMatch(UUID_V4);
    expect(bodies[1]).toEqual(bodies[0]);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  });

  it('offers open orders of the item branch for a reservation and maps the shortage code', async () => {
    setup({
      'GET /partner/native-crm/orders': {
        status: 200,
        body: [
          { id: 'o1', number: 101, status: 'OPEN', branchId: 'A' },
          { id: 'o2', number: 102, status: 'OPEN', branchId: 'B' },
          { id: 'o3', number: 103, status: 'CLOSED', branchId: 'A' },
          { id: 'o4', number: 104, status: 'IN_PROGRESS', branchId: null },
        ],
      },
      'POST /partner/native-crm/orders/o4/stock/reservations': { status: 409, body: { error: 'INSUFFICIENT_STOCK' } },
    });
    const card = (await screen.findByText('Карточка товара')).closest('section')!;
    await waitFor(() => expect(within(card).getByText('Фильтр масляный')).toBeInTheDocument());
    fireEvent.click(within(card).getByRole('button', { name: 'Резервировать' }));
    const form = screen.getByRole('dialog', { name: 'Резервирование в наряд' });
    const select = within(form).getByLabelText('Заказ-наряд');
    await waitFor(() => expect(within(select).getAllByRole('option').map((o) => o.textContent)).toEqual(['Выберите открытый наряд', '№ 101', '№ 104']));
    expect(within(form).getByLabelText('Количество')).toHaveAttribute('max', '4');
    fireEvent.change(select, { target: { value: 'o4' } });
    fireEvent.click(within(form).getByRole('button', { name: /Подтвердить/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Недостаточно товара');
  });

  it('keeps the reservation token until a success and makes a new one for the next reservation', async () => {
    const bodies: { itemId: string; quantity: number; token: string }[] = [];
    setup({
      'GET /partner/native-crm/orders': { status: 200, body: [{ id: 'o1', number: 101, status: 'OPEN', branchId: 'A' }] },
      'POST /partner/native-crm/orders/o1/stock/reservations': (request) => {
        bodies.push(JSON.parse(String(request.body)));
        return bodies.length === 1 ? { status: 503, body: { error: 'UPSTREAM' } } : { status: 201, body: { ok: true } };
      },
    });
    const card = (await screen.findByText('Карточка товара')).closest('section')!;
    await waitFor(() => expect(within(card).getByText('Фильтр масляный')).toBeInTheDocument());
    const reserve = async () => {
      fireEvent.click(within(card).getByRole('button', { name: 'Резервировать' }));
      const form = screen.getByRole('dialog', { name: 'Резервирование в наряд' });
      await within(form).findByRole('option', { name: '№ 101' });
      fireEvent.change(within(form).getByLabelText('Заказ-наряд'), { target: { value: 'o1' } });
      fireEvent.change(within(form).getByLabelText('Количество'), { target: { value: '2' } });
      return form;
    };
    const form = await reserve();
    fireEvent.click(within(form).getByRole('button', { name: /Подтвердить/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent('UPSTREAM');
    fireEvent.click(within(form).getByRole('button', { name: /Подтвердить/ }));
    expect(await screen.findByText('Операция сохранена')).toHaveAttribute('role', 'status');
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    fireEvent.click(within(await reserve()).getByRole('button', { name: /Подтвердить/ }));
    await waitFor(() => expect(bodies).toHaveLength(3));
    expect(bodies[0]).toEqual({ itemId: 'i1', quantity: 2, token: expect.stringMatching(UUID_V4) });
    expect(bodies[1]).toEqual(bodies[0]);
    expect(bodies[2].token).toMatch(UUID_V4);
    expect(bodies[2].token).not.toBe(bodies[0].token);
  });

  it('finds an item by barcode and applies its SKU as the search', async () => {
    setup({
      [`GET ${STOCK}/lookup?code=4011558738108`]: { status: 200, body: { item: { id: 'i2', sku: 'NGK-1', title: 'Свеча NGK' } } },
      [listPath('NGK-1')]: { status: 200, body: warehouse([item({ id: 'i2', sku: 'NGK-1', title: 'Свеча NGK' })]) },
    });
    await screen.findAllByText('Фильтр масляный');
    fireEvent.change(screen.getByLabelText('Штрихкод или SKU'), { target: { value: ' 4011558738108 ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Добавить' }));
    expect(await screen.findByText('Найдено: Свеча NGK')).toHaveAttribute('role', 'status');
    expect(screen.getByLabelText('Поиск')).toHaveValue('NGK-1');
  });

  describe('thumbnails', () => {
    afterEach(() => {
      cleanup();
      delete (URL as { createObjectURL?: unknown }).createObjectURL;
      delete (URL as { revokeObjectURL?: unknown }).revokeObjectURL;
    });

    it('show photos through the relay, keep the box for items without one or with a failed answer', async () => {
      let made = 0;
      URL.createObjectURL = vi.fn(() => `blob:stock-${++made}`);
      URL.revokeObjectURL = vi.fn();
      const items = [
        item({ imageFileName: 'i1.png' }),
        item({ id: 'i2', sku: 'NGK-1', title: 'Свеча NGK', imageFileName: 'i2.png' }),
        item({ id: 'i3', sku: 'KYB-1', title: 'Амортизатор KYB', imageFileName: null }),
      ];
      const fake = installBridge({
        [listPath()]: { status: 200, body: warehouse(items) },
        [`GET ${STOCK}/warehouse/items/i1`]: { status: 200, body: { item: items[0], purchases: [], movements: [] } },
        [`GET ${STOCK}/warehouse/items/i1/photo`]: { status: 200, body: 'png-bytes', contentType: 'image/png' },
        [`GET ${STOCK}/warehouse/items/i2/photo`]: { status: 200, body: '<html>', contentType: 'text/html' },
      });
      renderAt('/stock', <StockPage />);
      const row = async (title: string) => (await screen.findByRole('radio', { name: `Выбрать ${title}` })).closest('tr')!;

      await waitFor(async () => expect(within(await row('Фильтр масляный')).getByAltText('Фото товара')).toHaveAttribute('src', expect.stringMatching(/^blob:stock-/)));
      const card = screen.getByText('Карточка товара').closest('section')!;
      await waitFor(() => expect(card.querySelector('.sto-wh-thumb.large img')).toHaveAttribute('alt', 'Фото товара'));
      expect(card.querySelector('.sto-wh-thumb.large img')).toHaveAttribute('loading', 'lazy');

      await waitFor(() => expect(fake.paths()).toContain(`GET ${STOCK}/warehouse/items/i2/photo`));
      expect(within(await row('Свеча NGK')).queryByAltText('Фото товара')).toBeNull();
      expect((await row('Свеча NGK')).querySelector('.sto-wh-thumb svg')).not.toBeNull();
      expect(within(await row('Амортизатор KYB')).queryByAltText('Фото товара')).toBeNull();
      expect(fake.paths()).not.toContain(`GET ${STOCK}/warehouse/items/i3/photo`);
    });
  });
});
