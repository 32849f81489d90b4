// The parts catalogue: modifications by make and model with their confirmed parts, parts and cross
// numbers by OEM or article number, and a part card that leads to supplier prices, a stock card or a
// work order.
import { useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import { BarcodeIcon, CarIcon, CartIcon, FingerprintIcon, SearchIcon, SettingsIcon, WarningIcon } from '../../shared/icons';
import { jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { ConfirmedPartsPanel, ModificationsPanel, NumberResultsPanel } from './CatalogueResults';
import { ChosenVehiclePanel, CustomerCarsPanel, IndexPanel } from './CatalogueSide';
import { PartCard, type CardTab } from './PartCard';
import {
  SKU_LIMIT,
  customerVehicles,
  inCategory,
  openOrders,
  skuOf,
  type CataloguePart,
  type CatalogueStatus,
  type CategoryCode,
  type CrossReference,
  type CustomerVehicle,
  type Modification,
} from './catalogueModel';
import './catalogue.css';

const BASE = '/partner/native-crm/parts-catalog';
type SearchTab = 'VEHICLE' | 'OEM' | 'VIN';
const SEARCH_TABS: readonly [SearchTab, string, typeof CarIcon][] = [
  ['VEHICLE', 'Автомобиль', CarIcon],
  ['OEM', 'OEM / артикул', BarcodeIcon],
  ['VIN', 'VIN', FingerprintIcon],
];

export default function PartsCatalogPage() {
  const status = useCrmQuery<CatalogueStatus>(`${BASE}/status`, { intervalMs: 30_000 });
  const customers = useCrmQuery<unknown>('/partner/native-crm/customers');
  const orders = useCrmQuery<unknown>('/partner/native-crm/orders');
  const vehicles = customers.error ? [] : customerVehicles(customers.data);
  const open = orders.error ? [] : openOrders(orders.data);
  const action = useCrmAction({ fallback: 'Ошибка' });

  const [tab, setTab] = useState<SearchTab>('VEHICLE');
  const [vehicleText, setVehicleText] = useState('');
  const [modifications, setModifications] = useState<Modification[]>([]);
  const [page, setPage] = useState(1);
  const [more, setMore] = useState(false);
  const [chosen, setChosen] = useState<Modification | null>(null);
  const [chosenParts, setChosenParts] = useState<CataloguePart[]>([]);
  const [category, setCategory] = useState<CategoryCode>('ALL');
  const [numberText, setNumberText] = useState('');
  const [numberParts, setNumberParts] = useState<CataloguePart[]>([]);
  const [crosses, setCrosses] = useState<CrossReference[]>([]);
  const [vin, setVin] = useState('');
  const [part, setPart] = useState<CataloguePart | null>(null);
  const [cardTab, setCardTab] = useState<CardTab>('STOCK');

  function switchTab(next: SearchTab) {
    setTab(next);
    action.setError('');
  }

  async function searchVehicles(text: string, wanted: number) {
    const q = text.trim();
    if (q.length < 2) {
      action.setError('Введите хотя бы 2 символа');
      return;
    }
    const answer = await action.run<{ items: Modification[]; more: boolean }>(
      `${BASE}/vehicles?${new URLSearchParams({ q, page: String(wanted) })}`,
      {},
      undefined,
      { message: 'Поиск автомобиля не удался' },
    );
    if (!answer) return;
    setModifications(answer.items ?? []);
    setPage(wanted);
    setMore(Boolean(answer.more));
    setChosen(null);
    setChosenParts([]);
  }

  function chooseCustomerVehicle(v: CustomerVehicle) {
    setTab('VEHICLE');
    setVehicleText(v.label);
    void searchVehicles(v.label, 1);
  }

  async function chooseModification(m: Modification) {
    setChosen(m);
    setChosenParts([]);
    setCategory('ALL');
    action.setError('');
    const answer = await action.run<{ parts: CataloguePart[] }>(`${BASE}/vehicles/${encodeURIComponent(m.id)}/parts`, {}, undefined, {
      message: 'Не удалось получить применимость',
    });
    if (answer) setChosenParts(answer.parts ?? []);
  }

  async function searchNumber() {
    const q = numberText.trim();
    if (q.length < 3) {
      action.setError('Введите хотя бы 3 символа номера');
      return;
    }
    const answer = await action.run<{ items: CataloguePart[]; analogs: CrossReference[] }>(
      `${BASE}/parts?${new URLSearchParams({ q })}`,
      {},
      undefined,
      { message: 'Поиск по артикулу не удался' },
    );
    if (!answer) return;
    setNumberParts(answer.items ?? []);
    setCrosses(answer.analogs ?? []);
  }

  async function createStockCard() {
    if (!part || action.busy) return;
    const sku = skuOf(part);
    if (sku.length > SKU_LIMIT) {
      action.setError('Артикул слишком длинный для SKU склада. Создайте позицию вручную.');
      return;
    }
    if (!window.confirm(`Создать карточку складского товара ${sku} без остатков и цен? Покупка и резервирование не выполняются.`)) return;
    const body = {
      sku,
      title: (part.title || sku).slice(0, 160),
      brand: part.brand.slice(0, 100),
      category: 'OTHER',
      purchaseRub: 0,
      saleRub: 0,
      minStock: 0,
    };
    await action.run('/partner/native-crm/stock/items', jsonBody(body),
      `Карточка ${sku} добавлена без остатков и цен. Укажите реальные цены в разделе «Склад».`,
      { errors: { SKU_ALREADY_EXISTS: 'Товар с этим SKU уже есть на складе' }, fallback: 'Ошибка добавления', failed: 'Ошибка добавления' });
  }

  const shownParts = chosenParts.filter((p) => inCategory(p.partType, category));
  return (
    <main className="sto-page sto-cat-page">
      <header className="sto-page-head">
        <div>
          <h1>Каталог запчастей / VIN / OEM</h1>
          <p>Поиск автомобилей, оригинальных номеров, аналогов и подтверждённой применимости</p>
        </div>
        <div className="sto-page-actions">
          <CrmLink href="/stock/suppliers-api" className="sto-btn sto-btn-primary"><CartIcon size={16} /> Проценка поставщиков</CrmLink>
          <CrmLink href="/advanced" className="sto-btn"><SettingsIcon size={16} /> Внутренние нормы работ</CrmLink>
        </div>
      </header>
      <CrmMessages error={action.error} notice={action.notice} />

      <div className="sto-cat-top">
        <section className="sto-panel sto-cat-search">
          <div className="sto-cat-tabs" role="tablist" aria-label="Поиск">
            {SEARCH_TABS.map(([code, label, Glyph]) => (
              <button key={code} type="button" role="tab" aria-selected={tab === code} className={tab === code ? 'active' : undefined}
                onClick={() => switchTab(code)}>
                <Glyph size={16} /> {label}
              </button>
            ))}
          </div>
          {tab === 'VEHICLE' ? (
            <form className="sto-cat-row" onSubmit={(e) => { e.preventDefault(); void searchVehicles(vehicleText, 1); }}>
              <CarIcon size={18} />
              <label>
                Марка или модель
                <input value={vehicleText} placeholder="Марка, модель, двигатель: Lada Granta, Haval..." onChange={(e) => setVehicleText(e.target.value)} />
              </label>
              <button type="submit" className="sto-btn sto-btn-primary" disabled={action.busy || vehicleText.trim().length < 2}>
                <SearchIcon size={16} /> Найти автомобиль
              </button>
            </form>
          ) : null}
          {tab === 'OEM' ? (
            <form className="sto-cat-row" onSubmit={(e) => { e.preventDefault(); void searchNumber(); }}>
              <SearchIcon size={18} />
              <label>
                Артикул
                <input value={numberText} placeholder="Введите OEM-номер или артикул" onChange={(e) => setNumberText(e.target.value)} />
              </label>
              <button type="submit" className="sto-btn sto-btn-primary" disabled={action.busy || numberText.trim().length < 3}>
                Искать деталь
              </button>
            </form>
          ) : null}
          {tab === 'VIN' ? (
            <div>
              <div className="sto-cat-row">
                <label>
                  VIN автомобиля
                  <input value={vin} maxLength={17} placeholder="Введите VIN из 17 символов" onChange={(e) => setVin(e.target.value.toUpperCase())} />
                </label>
                <span title="Лицензированный VIN-декодер не подключён">
                  <button type="button" className="sto-btn" disabled title="Лицензированный VIN-декодер не подключён">Подобрать по VIN</button>
                </span>
              </div>
              <p className="sto-muted">
                Полный VIN-декодер и применимость деталей по VIN пока не подключены. VIN можно хранить в карточке клиента; выбор модификации
                доступен во вкладке «Автомобиль».
              </p>
            </div>
          ) : null}
        </section>
        <IndexPanel status={status.data} />
      </div>
      <CustomerCarsPanel vehicles={vehicles} onChoose={chooseCustomerVehicle} />

      <div className="sto-cat-layout">
        <ChosenVehiclePanel modification={chosen} category={category} onCategory={setCategory} />
        <div className="sto-cat-centre">
          {tab === 'VEHICLE' ? (
            <ModificationsPanel items={modifications} chosenId={chosen?.id ?? ''} page={page} more={more} busy={action.busy}
              onChoose={(m) => void chooseModification(m)} onPage={(n) => void searchVehicles(vehicleText, n)} />
          ) : null}
          {chosen ? <ConfirmedPartsPanel modification={chosen} parts={shownParts} onOpen={setPart} /> : null}
          {tab === 'OEM' ? <NumberResultsPanel parts={numberParts} crosses={crosses} onOpen={setPart} /> : null}
          {part ? (
            <PartCard part={part} tab={cardTab} setTab={setCardTab} crosses={crosses} modification={chosen} modificationParts={chosenParts}
              orders={open} busy={action.busy} onCreate={() => void createStockCard()} onClose={() => setPart(null)} />
          ) : null}
        </div>
      </div>
      <p className="sto-cat-foot">
        <WarningIcon size={16} /> Даже найденный OEM или кросс не гарантирует совместимость. Перед заказом проверьте применимость к
        конкретной модификации.
      </p>
    </main>
  );
}
