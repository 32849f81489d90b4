import { fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import PartsCatalogPage from './PartsCatalogPage';

const BASE = '/partner/native-crm/parts-catalog';
const rio = {
  id: 'rio', makeName: 'Kia', modelName: 'Rio', generationTitle: 'IV', trimName: '1.6 AT', yearFrom: 2017, yearTo: null, engineCode: 'G4FG',
  powerHp: 123, fuel: 'Бензин', market: null, imagePath: null,
};
const pads = { id: 'p1', brand: 'Bosch', number: '0 986 494 123', title: 'Колодки', sourceName: 'Демо', partType: 'Тормозные колодки', verified: true };
const filter = { id: 'p2', brand: 'MANN', number: 'W 811/80', title: null, sourceName: 'Демо', partType: '', verified: false };

afterEach(() => vi.restoreAllMocks());

function setup(routes: Record<string, FakeRoute> = {}) {
  const fake = installBridge({
    [`GET ${BASE}/status`]: { status: 200, body: { counts: { vehicles: 12345, verifiedFitments: 40, crossReferences: 6 }, job: { status: 'Импорт завершён', scanned: 90, passes: 2 } } },
    'GET /partner/native-crm/customers': { status: 200, body: [{ name: 'Иванов', vehicles: [{ id: 'v1', label: 'Kia Rio', plate: null, vin: null }] }] },
    'GET /partner/native-crm/orders': { status: 200, body: [{ id: 'wo1', number: 7, status: 'OPEN' }, { id: 'wo2', number: 8, status: 'CLOSED' }] },
    [`GET ${BASE}/vehicles?q=Kia+Rio&page=1`]: { status: 200, body: { items: [rio], more: false } },
    [`GET ${BASE}/vehicles/rio/parts`]: { status: 200, body: { parts: [pads, filter] } },
    [`GET ${BASE}/parts?q=0986494123`]: {
      status: 200,
      body: { items: [pads, filter], analogs: [{ original: { brand: 'KIA', number: '58101' }, alternative: { brand: 'Bosch', number: '0 986 494 123' }, sourceName: 'Демо', verified: true }] },
    },
    ...routes,
  });
  renderAt('/parts-catalog', <PartsCatalogPage />);
  return fake;
}

describe('parts catalogue', () => {
  it('finds a modification from a customer car, lists its parts by category and keeps "Дальше" off without a further page', async () => {
    setup();
    expect(await screen.findByText('12 345 индексированных модификаций')).toBeInTheDocument();
    fireEvent.change(await screen.findByLabelText('Автомобили клиентов'), { target: { value: 'v1' } });
    const row = (await screen.findByText('1.6 AT')).closest('tr')!;
    expect(screen.getByRole('button', { name: /Дальше/ })).toBeDisabled();
    fireEvent.click(within(row).getByRole('button', { name: 'Выбрать' }));
    expect(await screen.findByText('2 позиций')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: /Тормозная система/ }));
    expect(screen.getByText('1 позиций')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: /Охлаждение/ }));
    expect(screen.getByText(/Для этой модификации пока нет подтверждённой применимости/)).toBeInTheDocument();
    fireEvent.click(within(row).getByRole('button', { name: 'Выбрать' }));
    expect(screen.getByRole('button', { name: /Все категории/ })).toHaveAttribute('aria-pressed', 'true');
  });

  it('keeps the vehicle search off below 2 characters', async () => {
    setup();
    const field = await screen.findByLabelText('Марка или модель');
    fireEvent.change(field, { target: { value: ' a ' } });
    expect(screen.getByRole('button', { name: /Найти автомобиль/ })).toBeDisabled();
  });

  it('creates a stock card with the SKU rule and maps a duplicate SKU', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const fake = setup({ 'POST /partner/native-crm/stock/items': { status: 409, body: { error: 'SKU_ALREADY_EXISTS' } } });
    fireEvent.click(await screen.findByRole('tab', { name: /OEM \/ артикул/ }));
    fireEvent.change(screen.getByLabelText('Артикул'), { target: { value: '0986494123' } });
    fireEvent.click(screen.getByRole('button', { name: 'Искать деталь' }));
    expect(await screen.findByText('Проверено')).toBeInTheDocument();
    expect(screen.getByText('Не проверено')).toBeInTheDocument();
    expect(screen.getByText('KIA 58101 → Bosch 0 986 494 123 · Демо · проверен')).toBeInTheDocument();
    fireEvent.click(screen.getAllByRole('button', { name: 'Подробнее' })[0]);
    expect(screen.getByRole('link', { name: 'Проверить реальные цены и остатки у поставщиков' }).getAttribute('href')).toContain('q=0+986+494+123');
    fireEvent.click(screen.getByRole('button', { name: 'Создать карточку на складе (без цены и остатков)' }));
    expect(window.confirm).toHaveBeenCalledWith('Создать карточку складского товара BOSCH-0 986 494 123 без остатков и цен? Покупка и резервирование не выполняются.');
    expect(await screen.findByRole('alert')).toHaveTextContent('Товар с этим SKU уже есть на складе');
    const body = JSON.parse(String(fake.requests().find((r) => r.method === 'POST')!.body));
    expect(body).toEqual({ sku: 'BOSCH-0 986 494 123', title: 'Колодки', brand: 'Bosch', category: 'OTHER', purchaseRub: 0, saleRub: 0, minStock: 0 });
    fireEvent.click(screen.getByRole('tab', { name: 'Аналоги' }));
    expect(screen.getByText('KIA 58101 → Bosch 0 986 494 123: подтверждено')).toBeInTheDocument();
  });

  it('refuses a SKU longer than 60 characters before asking', async () => {
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    const long = { ...pads, id: 'p9', brand: 'B'.repeat(30), number: 'N'.repeat(30) };  // 61 characters with the hyphen
    setup({ [`GET ${BASE}/parts?q=NNN`]: { status: 200, body: { items: [long], analogs: [] } } });
    fireEvent.click(await screen.findByRole('tab', { name: /OEM \/ артикул/ }));
    fireEvent.change(screen.getByLabelText('Артикул'), { target: { value: 'NNN' } });
    fireEvent.click(screen.getByRole('button', { name: 'Искать деталь' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Подробнее' }));
    fireEvent.click(screen.getByRole('button', { name: 'Создать карточку на складе (без цены и остатков)' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Артикул слишком длинный для SKU склада. Создайте позицию вручную.');
    expect(window.confirm).not.toHaveBeenCalled();
  });
});
