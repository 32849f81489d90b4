import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, installBridge, type FakeAnswer, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import SupplierApiPage from './SupplierApiPage';

const BASE = '/partner/native-crm/stock/supplier-api';
const connection = {
  id: 'c1', provider: 'ROSSKO', active: true, supplier: { id: 's1', name: 'Армтек' }, deliveryId: '1', addressId: null,
  paymentId: '10', requisiteId: null, contactName: 'Соколов', contactPhone: '+79991000001',
};
const offer = {
  token: 'off-1', connectionId: 'c1', supplierName: 'Армтек', provider: 'ROSSKO', brand: 'KYB', partnumber: '333114', name: 'Амортизатор',
  condition: 'Новый', analog: false, stock: 'Москва', stockDescription: '', priceKopecks: 512350, deliveryDays: 2, quantityAvailable: 4,
  multiplicity: 2,
};

afterEach(() => vi.restoreAllMocks());

function setup(routes: Record<string, FakeRoute> = {}) {
  const fake = installBridge({
    [`GET ${BASE}`]: { status: 200, body: { connections: [connection], orders: [] } },
    'GET /partner/native-crm/stock/procurement': { status: 200, body: { suppliers: [{ id: 's1', name: 'Армтек' }] } },
    'GET /partner/native-crm/stock': { status: 200, body: { items: [{ id: 'i1', sku: 'KYB-333114', title: 'Амортизатор KYB' }] } },
    'GET /partner/native-crm/orders': { status: 200, body: [] },
    [`GET ${BASE}/search?connectionId=c1&q=KYB+333114`]: { status: 200, body: { offers: [offer] } },
    ...routes,
  });
  renderAt('/stock/suppliers-api', <SupplierApiPage />);
  return fake;
}

describe('supplier purchasing page', () => {
  it('keeps both search buttons off for two characters', async () => {
    setup();
    const field = await screen.findByLabelText('Артикул, бренд или код');
    fireEvent.change(field, { target: { value: ' KY ' } });
    expect(screen.getByRole('button', { name: /Найти предложения/ })).toBeDisabled();
    expect(screen.getByRole('button', { name: /Сравнить ВСЕХ/ })).toBeDisabled();
  });

  it.each([
    ['while the save is on its way', 'save', 'ROSSKO'],
    ['while the reload after saving is on its way', 'reload', 'ROSSKO'],
    ['while a reload of another provider is on its way', 'reload', 'ZAP82'],
  ] as const)('keeps what is typed %s', async (_name, typedDuring, loadedProvider) => {
    const saved = deferred<FakeAnswer>();
    const reloaded = deferred<FakeAnswer>();
    let lists = 0;
    setup({
      [`GET ${BASE}`]: () => (++lists === 1 ? { status: 200, body: { connections: [], orders: [] } } : reloaded.promise),
      [`PUT ${BASE}/connections/s1`]: () => saved.promise,
    });
    const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
    await screen.findByLabelText('KEY2');
    type('Поставщик из справочника', 's1');
    type('KEY1 (доступ только при подключении)', 'first-one');
    type('KEY2', 'first-two');
    fireEvent.click(screen.getByRole('button', { name: /Сохранить зашифрованное подключение/ }));
    const typeNext = () => {
      type('KEY1 (доступ только при подключении)', 'next-one');
      type('KEY2', 'next-two');
      type('Получатель / ФИО', 'Петров');
    };
    if (typedDuring === 'save') typeNext();
    saved.resolve({ status: 200, body: { connection } });
    if (typedDuring === 'reload') {
      await waitFor(() => expect(screen.getByLabelText('KEY2')).toHaveValue(''));
      typeNext();
    }
    reloaded.resolve({ status: 200, body: { connections: [{ ...connection, provider: loadedProvider }], orders: [] } });
    expect(await screen.findByText('Подключение сохранено. Ключи скрыты.')).toBeInTheDocument();
    expect(screen.getByLabelText('KEY1 (доступ только при подключении)')).toHaveValue('next-one');
    expect(screen.getByLabelText('KEY2')).toHaveValue('next-two');
    expect(screen.getByLabelText('Получатель / ФИО')).toHaveValue('Петров');
    expect(screen.getByRole('button', { name: /Сохранить зашифрованное подключение/ })).toBeEnabled();
  });

  it('hides delivery codes for АвтоТО and leaves them out when saving', async () => {
    const fake = setup({ [`PUT ${BASE}/connections/s1`]: { status: 200, body: { connection } } });
    await screen.findByLabelText('Код доставки');
    fireEvent.change(screen.getByLabelText('API-поставщик'), { target: { value: 'AVTOTO' } });
    expect(screen.queryByLabelText('Код доставки')).not.toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Поставщик из справочника'), { target: { value: 's1' } });
    fireEvent.change(screen.getByLabelText('Номер клиента АвтоТО'), { target: { value: '4021' } });
    fireEvent.change(screen.getByLabelText('Логин АвтоТО'), { target: { value: 'motor' } });
    fireEvent.change(screen.getByLabelText('Пароль поставщика'), { target: { value: 'secret' } });
    fireEvent.click(screen.getByRole('button', { name: /Сохранить зашифрованное подключение/ }));
    expect(await screen.findByText('Подключение сохранено. Ключи скрыты.')).toBeInTheDocument();
    const put = fake.requests().find((r) => r.method === 'PUT')!;
    const body = JSON.parse(String(put.body));
    expect(body).toEqual({ provider: 'AVTOTO', active: true, userId: 4021, login: 'motor', password: 'secret', contactName: 'Соколов', contactPhone: '+79991000001' });
    expect(screen.getByLabelText('Пароль поставщика')).toHaveValue('');
  });

  it('refuses a quantity off the pack size and resends the same order token after a failure', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const tokens: string[] = [];
    setup({
      [`POST ${BASE}/orders`]: (request) => {
        tokens.push(JSON.parse(String(request.body)).token);
        return tokens.length === 1
          ? { status: 502, body: { error: 'SUPPLIER_SUBMISSION_UNCERTAIN_CHECK_PROVIDER_ACCOUNT' } }
          : { status: 201, body: { id: 'so1', status: 'SUBMITTED', externalOrderIds: ['RO-123456'] } };
      },
    });
    fireEvent.change(await screen.findByLabelText('Артикул, бренд или код'), { target: { value: 'KYB 333114' } });
    fireEvent.click(screen.getByRole('button', { name: /Найти предложения/ }));
    const row = (await screen.findByText('Амортизатор')).closest('tr')!;
    fireEvent.change(within(row).getByLabelText('В наш склад 333114'), { target: { value: 'i1' } });
    fireEvent.change(within(row).getByLabelText('Количество 333114'), { target: { value: '3' } });
    fireEvent.click(within(row).getByRole('button', { name: 'В заказ' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Выберите складскую карточку и количество с учётом кратности упаковки.');
    fireEvent.change(within(row).getByLabelText('Количество 333114'), { target: { value: '4' } });
    fireEvent.click(within(row).getByRole('button', { name: 'В заказ' }));
    const place = screen.getByRole('button', { name: /Подтвердить и отправить РЕАЛЬНЫЙ заказ/ });
    fireEvent.click(place);
    expect(await screen.findByRole('alert')).toHaveTextContent('Сеть прервалась при оформлении');
    fireEvent.click(place);
    expect(await screen.findByText('Отправлено поставщику: RO-123456')).toBeInTheDocument();
    expect(tokens).toHaveLength(2);
    expect(tokens[1]).toBe(tokens[0]);
    await waitFor(() => expect(screen.getByText('Добавьте предложения из результатов поиска.')).toBeInTheDocument());
  });
});
