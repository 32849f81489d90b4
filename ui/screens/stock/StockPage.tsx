// The warehouse: one paged register with search and filters, the barcode/SKU lookup, key figures,
// turnover, shortages, the selected item's card and history, and every stock operation as a form.
// The server owns every quantity: the screen sends an operation and reloads.
import { useEffect, useMemo, useState, type FormEvent } from 'react';
import { useLocation } from 'react-router-dom';
import { CrmMessages } from '../../shared/CrmMessages';
import { BarcodeIcon, MoveIcon, ScanIcon, SearchIcon, TruckIcon, WriteOffIcon } from '../../shared/icons';
import { newOperationToken } from '../../shared/operationToken';
import { crmJson, failureText, jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { StockCard, StockHistory, StockMetrics, StockShortage, StockTurnover } from './StockPanels';
import { StockOperationForm, type OperationValues } from './StockOperationForm';
import { StockTable } from './StockTable';
import {
  CATEGORY_LABELS,
  OPERATION_ERRORS,
  type FullItem,
  type ItemAnswer,
  type OperationMode,
  type Warehouse,
  type WorkOrderRef,
} from './stockRules';
import './stock.css';

const STOCK = '/partner/native-crm/stock';
const STATUSES: [string, string][] = [
  ['ALL', 'Все статусы'], ['AVAILABLE', 'В наличии'], ['LOW', 'Низкий остаток'], ['OUT', 'Нет в наличии'], ['INACTIVE', 'Неактивные'],
];

function initialQuery(search: string): string {
  return (new URLSearchParams(search).get('q') ?? '').slice(0, 120);
}

export default function StockPage() {
  const location = useLocation();
  const [searchText, setSearchText] = useState(() => initialQuery(location.search));
  const [applied, setApplied] = useState(() => initialQuery(location.search));
  const [category, setCategory] = useState('ALL');
  const [status, setStatus] = useState('ALL');
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(50);
  const [selectedId, setSelectedId] = useState('');
  const [allMovements, setAllMovements] = useState(false);
  const [code, setCode] = useState('');
  const [mode, setMode] = useState<OperationMode | null>(null);
  const [token, setToken] = useState('');
  const [orders, setOrders] = useState<WorkOrderRef[]>([]);
  const action = useCrmAction({ errors: OPERATION_ERRORS, fallback: 'Ошибка операции' });

  const listPath = `${STOCK}/warehouse?${new URLSearchParams({ q: applied, category, status, page: String(page), pageSize: String(pageSize) })}`;
  const list = useCrmQuery<Warehouse>(listPath, { refusal: () => 'Не удалось получить склад', onRefreshEvent: true });
  const itemQuery = useCrmQuery<ItemAnswer>(selectedId ? `${STOCK}/warehouse/items/${encodeURIComponent(selectedId)}` : null, {
    refusal: () => 'Не удалось открыть товар',
  });
  const warehouse = list.data;
  const itemAnswer = selectedId && itemQuery.data?.item?.id === selectedId ? itemQuery.data : undefined;

  // A list that arrives without a selection selects its first row; closing the card waits for the next list.
  useEffect(() => {
    const first = warehouse?.items[0]?.id;
    if (first) setSelectedId((current) => current || first);
  }, [warehouse]);

  const selected: FullItem | null = useMemo(
    () => itemAnswer?.item ?? warehouse?.items.find((i) => i.id === selectedId) ?? null,
    [itemAnswer, warehouse, selectedId],
  );

  function search(event: FormEvent) {
    event.preventDefault();
    setApplied(searchText);
    setPage(1);
  }

  async function lookup(event: FormEvent) {
    event.preventDefault();
    const trimmed = code.trim();
    if (trimmed.length < 2) return;
    action.setError('');
    try {
      const found = await crmJson<{ item: { id: string; sku: string; title: string } }>(
        `${STOCK}/lookup?${new URLSearchParams({ code: trimmed })}`, {}, { refusal: () => 'Товар с таким штрихкодом или SKU не найден' });
      setSelectedId(found.item.id);
      setSearchText(found.item.sku);
      setApplied(found.item.sku);
      setPage(1);
      action.setNotice(`Найдено: ${found.item.title}`);
    } catch (failure) {
      action.setError(failureText(failure, 'Ошибка сканирования'));
    }
  }

  function open(next: OperationMode, item?: FullItem) {
    if (item) setSelectedId(item.id);
    setMode(next);
    setToken(newOperationToken());
    action.setError('');
    action.setNotice('');
    if (next === 'RESERVE') {
      crmJson<WorkOrderRef[]>('/partner/native-crm/orders').then((answer) => Array.isArray(answer) && setOrders(answer), () => undefined);
    }
  }

  async function submit(values: OperationValues) {
    if (!mode) return;
    if (mode !== 'NEW' && !selected) {
      action.setError('Выберите позицию');
      return;
    }
    const id = selected?.id ?? '';
    const f = values.itemForm;
    const itemBody = {
      sku: f.sku, title: f.title, brand: f.brand || null, category: f.category, unit: f.unit,
      locationCode: f.locationCode || null, purchaseRub: Number(f.purchaseRub), saleRub: Number(f.saleRub), minStock: Number(f.minStock),
    };
    let answer: { repeated?: boolean } | null | undefined;
    if (mode === 'NEW') {
      answer = await action.run(`${STOCK}/items`, jsonBody({ ...itemBody, ...(f.branchId ? { branchId: f.branchId } : {}), ...(f.barcode ? { barcode: f.barcode } : {}) }));
    } else if (mode === 'EDIT') {
      answer = await action.run(`${STOCK}/items/${encodeURIComponent(id)}`, jsonBody({ ...itemBody, barcode: f.barcode }, 'PATCH'));
    } else if (mode === 'RECEIVE' || mode === 'WRITE_OFF') {
      const path = mode === 'RECEIVE' ? 'receive' : 'write-off';
      answer = await action.run(`${STOCK}/warehouse/${path}`, jsonBody({ itemId: id, quantity: values.quantity, note: values.note, token }));
    } else if (mode === 'MOVE') {
      answer = await action.run(`${STOCK}/warehouse/relocate`, jsonBody({ itemId: id, locationCode: values.locationCode, note: values.note, token }));
    } else if (mode === 'RESERVE') {
      if (!values.orderId) return;
      answer = await action.run(`/partner/native-crm/orders/${encodeURIComponent(values.orderId)}/stock/reservations`,
        jsonBody({ itemId: id, quantity: values.quantity, token }));
    } else if (mode === 'PHOTO') {
      if (!values.file) return;
      const form = new FormData();
      form.append('photo', values.file);
      answer = await action.run(`${STOCK}/warehouse/items/${encodeURIComponent(id)}/photo`, { method: 'POST', body: form }, undefined,
        { fallback: 'Ошибка загрузки' });
    }
    if (answer === undefined) return;
    list.reload();
    itemQuery.reload();
    action.setNotice(answer?.repeated ? 'Повторная операция распознана, остатки не изменились'
      : mode === 'PHOTO' ? 'Фото товара обновлено' : 'Операция сохранена');
    setMode(null);
  }

  const error = action.error || list.error || itemQuery.error;
  const history = allMovements ? warehouse?.movements ?? [] : itemAnswer?.movements ?? [];

  return (
    <main className="sto-wh-page sto-page">
      <header className="sto-page-head">
        <div>
          <h1>Склад</h1>
          <p>Учёт запчастей и расходных материалов</p>
        </div>
        <div className="sto-page-actions">
          <button type="button" className="sto-btn" onClick={() => document.getElementById('sto-wh-code')?.focus()}>
            <ScanIcon size={16} /> Сканировать штрихкод
          </button>
          <button type="button" className="sto-btn sto-btn-green" onClick={() => open('RECEIVE')}><TruckIcon size={16} /> Поступление</button>
          <button type="button" className="sto-btn" onClick={() => open('WRITE_OFF')}><WriteOffIcon size={16} /> Списание</button>
          <button type="button" className="sto-btn" onClick={() => open('MOVE')}><MoveIcon size={16} /> Перемещение</button>
        </div>
      </header>
      <CrmMessages error={error} notice={action.notice} />
      {warehouse ? <StockMetrics metrics={warehouse.metrics} /> : null}
      <div className="sto-wh-filters">
        <form onSubmit={lookup} className="sto-wh-lookup">
          <BarcodeIcon size={18} />
          <input id="sto-wh-code" aria-label="Штрихкод или SKU" placeholder="Отсканируйте штрихкод или введите вручную…" value={code}
            onChange={(e) => setCode(e.target.value)} />
          <button type="submit" className="sto-btn">Добавить</button>
        </form>
        <form onSubmit={search} className="sto-wh-search">
          <SearchIcon size={18} />
          <input aria-label="Поиск" placeholder="Поиск: SKU, название, штрихкод…" value={searchText} onChange={(e) => setSearchText(e.target.value)} />
          <button type="submit" className="sto-btn sto-btn-icon" aria-label="Найти"><SearchIcon size={16} /></button>
        </form>
        <label>Категория
          <select value={category} onChange={(e) => { setCategory(e.target.value); setPage(1); }}>
            <option value="ALL">Все категории</option>
            {Object.entries(CATEGORY_LABELS).map(([c, label]) => <option key={c} value={c}>{label}</option>)}
          </select>
        </label>
        <label>Статус
          <select value={status} onChange={(e) => { setStatus(e.target.value); setPage(1); }}>
            {STATUSES.map(([c, label]) => <option key={c} value={c}>{label}</option>)}
          </select>
        </label>
      </div>
      <div className="sto-wh-layout">
        <div className="sto-wh-main">
          <StockTable items={warehouse?.items ?? []} total={warehouse?.total ?? 0} page={page} pageSize={pageSize} selectedId={selectedId}
            onSelect={(item) => setSelectedId(item.id)} onNew={() => open('NEW')} onPage={setPage}
            onPageSize={(size) => { setPageSize(size); setPage(1); }} />
          {warehouse ? <StockTurnover turnover={warehouse.turnover} /> : null}
          {warehouse ? (
            <StockShortage critical={warehouse.critical} count={warehouse.metrics.lowCount} onSelect={setSelectedId}
              onAll={() => { setStatus('LOW'); setPage(1); }} />
          ) : null}
        </div>
        <aside className="sto-wh-side">
          <StockCard item={selected} answer={itemAnswer} onEdit={() => open('EDIT')} onClose={() => setSelectedId('')}
            onOperation={(next) => open(next)} />
          <StockHistory movements={history} allMode={allMovements} onToggle={() => setAllMovements((v) => !v)} />
        </aside>
      </div>
      {mode ? (
        <StockOperationForm key={token} mode={mode} item={selected} branches={warehouse?.branches ?? []} orders={orders} busy={action.busy}
          onSubmit={submit} onClose={() => setMode(null)} />
      ) : null}
    </main>
  );
}
