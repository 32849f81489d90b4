// Purchasing through supplier APIs: sealed connections, search and comparison of offers, offers mapped
// to stock items, a cart and a real order placed once per order token, and the orders' history.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation } from 'react-router-dom';
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import { SlidersIcon } from '../../shared/icons';
import { formatKopecks } from '../../shared/money';
import { newOperationToken } from '../../shared/operationToken';
import { crmJson, jsonBody, useCrmAction } from '../../shared/useCrm';
import { SupplierCartPanel, SupplierHistory } from './SupplierCartPanel';
import { SupplierConnectionPanel } from './SupplierConnectionPanel';
import { SupplierOffersPanel } from './SupplierOffersPanel';
import {
  acceptedWorkOrder,
  addToCart,
  cartSumKopecks,
  providerLabel,
  sortOffers,
  supplierRefusal,
  type CartLine,
  type OfferPick,
} from './supplierCart';
import type { Comparison, Connection, ConnectionFields, FullOffer, Options, SupplierOrder } from './supplierTypes';
import './supplier.css';

const BASE = '/partner/native-crm/stock/supplier-api';
const EMPTY_FIELDS: ConnectionFields = {
  provider: 'ROSSKO', supplierId: '', key1: '', key2: '', userId: '', login: '', password: '',
  deliveryId: '', addressId: '', paymentId: '', requisiteId: '', contactName: '', contactPhone: '',
};
type WorkOrder = { id: string; number: number | string; status: string };

export default function SupplierApiPage() {
  const location = useLocation();
  const params = useMemo(() => new URLSearchParams(location.search), [location.search]);
  const [loaded, setLoaded] = useState(false);
  const [connections, setConnections] = useState<Connection[]>([]);
  const [orders, setOrders] = useState<SupplierOrder[]>([]);
  const [suppliers, setSuppliers] = useState<{ id: string; name: string }[]>([]);
  const [items, setItems] = useState<{ id: string; sku: string; title: string }[]>([]);
  const [workOrders, setWorkOrders] = useState<WorkOrder[]>([]);
  const [chosenId, setChosenId] = useState('');
  const [fields, setFields] = useState<ConnectionFields>(EMPTY_FIELDS);
  const [options, setOptions] = useState<Options | null>(null);
  const [query, setQuery] = useState(() => (params.get('q') ?? '').slice(0, 100));
  const [sort, setSort] = useState<'price' | 'delivery'>('price');
  const [offers, setOffers] = useState<FullOffer[]>([]);
  const [comparison, setComparison] = useState<Comparison | null>(null);
  const [picks, setPicks] = useState<Record<string, OfferPick>>({});
  const [cart, setCart] = useState<CartLine[]>([]);
  const [workOrderId, setWorkOrderId] = useState('');
  const [shipmentDate, setShipmentDate] = useState('');
  const [comment, setComment] = useState('');
  const [partial, setPartial] = useState(true);
  const orderToken = useRef(newOperationToken());
  const connectionCount = useRef(-1);
  const action = useCrmAction({ refusal: supplierRefusal, fallback: 'Ошибка подключения' });
  const { setError } = action;

  const chosen = connections.find((c) => c.id === chosenId);
  const chosenRef = useRef(chosenId);
  chosenRef.current = chosenId;
  // Set once the user types into the connection form; a background reload then leaves the draft alone.
  const draftTouched = useRef(false);
  const applyConnection = useCallback((c: Connection | undefined) => {
    if (!c) return;
    setFields((f) => ({
      ...f, provider: c.provider, deliveryId: c.deliveryId ?? '', addressId: c.addressId ?? '', paymentId: c.paymentId ?? '',
      requisiteId: c.requisiteId ?? '', contactName: c.contactName ?? '', contactPhone: c.contactPhone ?? '',
    }));
  }, []);

  const load = useCallback(async () => {
    try {
      const [base, procurement, stock] = await Promise.all([
        crmJson<{ connections: Connection[]; orders: SupplierOrder[] }>(BASE),
        crmJson<{ suppliers?: { id: string; name: string }[] }>('/partner/native-crm/stock/procurement'),
        crmJson<{ items?: { id: string; sku: string; title: string }[] }>('/partner/native-crm/stock'),
      ]);
      setConnections(base.connections);
      setOrders(base.orders);
      setSuppliers(procurement.suppliers ?? []);
      setItems(stock.items ?? []);
      const current = chosenRef.current;
      const next = base.connections.some((c) => c.id === current) ? current : base.connections.find((c) => c.active)?.id ?? '';
      setChosenId(next);
      if (connectionCount.current !== base.connections.length && !draftTouched.current) {
        applyConnection(base.connections.find((c) => c.id === next));
      }
      connectionCount.current = base.connections.length;
    } catch {
      setError('Не удалось загрузить закупки или подключённых поставщиков.');
    } finally {
      setLoaded(true);
    }
  }, [setError, applyConnection]);

  useEffect(() => {
    void load();
    crmJson<unknown>('/partner/native-crm/orders').then(
      (answer) => setWorkOrders(Array.isArray(answer) ? (answer as WorkOrder[]) : []),
      () => setWorkOrders([]),
    );
  }, [load]);

  useEffect(() => {
    const accepted = acceptedWorkOrder(params.get('workOrderId'), workOrders);
    if (accepted) setWorkOrderId(accepted);
  }, [params, workOrders]);

  const setField = (key: keyof ConnectionFields, value: string) => {
    draftTouched.current = true;
    setFields((f) => ({ ...f, [key]: value }));
  };
  const trimmed = query.trim();
  const activeCount = connections.filter((c) => c.active).length;

  function choose(id: string) {
    setChosenId(id);
    chosenRef.current = id;
    draftTouched.current = false;
    applyConnection(connections.find((c) => c.id === id));
    setOffers([]);
    setCart([]);
    setOptions(null);
  }

  async function save() {
    const f = fields;
    const codes = f.provider === 'ROSSKO' || f.provider === 'ZAP82';
    const body: Record<string, unknown> = { provider: f.provider, active: true };
    if (f.provider === 'ROSSKO') Object.assign(body, { key1: f.key1, key2: f.key2 });
    else if (f.provider === 'AVTOTO') Object.assign(body, { userId: Number(f.userId), login: f.login, password: f.password });
    else Object.assign(body, { login: f.login, password: f.password });
    if (codes) {
      for (const key of ['deliveryId', 'addressId', 'paymentId', 'requisiteId'] as const) if (f[key]) body[key] = f[key];
    }
    if (f.contactName) body.contactName = f.contactName;
    if (f.contactPhone) body.contactPhone = f.contactPhone;
    draftTouched.current = false;
    const answer = await action.run(`${BASE}/connections/${encodeURIComponent(f.supplierId)}`, jsonBody(body, 'PUT'));
    if (answer === undefined) {
      draftTouched.current = true;
      return;
    }
    // Empty the secrets that were sent; anything typed while the save was on its way stays.
    setFields((current) => ({
      ...current,
      key1: current.key1 === f.key1 ? '' : current.key1,
      key2: current.key2 === f.key2 ? '' : current.key2,
      password: current.password === f.password ? '' : current.password,
    }));
    await load();
    action.setNotice('Подключение сохранено. Ключи скрыты.');
  }

  async function loadOptions() {
    const answer = await action.run<Options>(`${BASE}/connections/${encodeURIComponent(chosenId)}/options`);
    if (answer) setOptions(answer);
  }

  async function search() {
    const answer = await action.run<{ offers: FullOffer[] }>(`${BASE}/search?${new URLSearchParams({ connectionId: chosenId, q: trimmed })}`);
    if (!answer) return;
    setOffers(answer.offers);
    setCart([]);
    action.setNotice(`Получено предложений: ${answer.offers.length}`);
  }

  async function compare() {
    const answer = await action.run<Comparison>(`${BASE}/compare?${new URLSearchParams({ q: trimmed })}`);
    if (!answer) return;
    setComparison(answer);
    action.setNotice(`Сравнение по всем подключениям: ${answer.offers.length} предложений. Заказы не создавались.`);
  }

  function pickConnection(offer: FullOffer) {
    const connection = connections.find((c) => c.id === offer.connectionId);
    setChosenId(offer.connectionId);
    applyConnection(connection);
    setOffers((comparison?.offers ?? []).filter((o) => o.connectionId === offer.connectionId));
    setCart([]);
    setPicks({});
    setOptions(null);
    action.setNotice(`Выбран ${offer.supplierName}. Теперь можно добавить деталь в склад и подготовить заказ.`);
  }

  async function toCatalogue(offer: FullOffer) {
    const answer = await action.run<{ item: { id: string; sku: string } }>(`${BASE}/items/from-offer`,
      jsonBody({ connectionId: chosenId, offerToken: offer.token }));
    if (!answer) return;
    await load();
    setPicks((all) => ({ ...all, [offer.token]: { itemId: answer.item.id, quantity: all[offer.token]?.quantity ?? String(offer.multiplicity) } }));
    action.setNotice(`Складская карточка создана или найдена: ${answer.item.sku}`);
  }

  function add(offer: FullOffer) {
    const result = addToCart(cart, offer, picks[offer.token]);
    if ('error' in result) {
      action.setError(result.error);
      return;
    }
    setCart(result.cart);
    action.setError('');
  }

  async function place() {
    if (!chosen) return;
    action.setError('');
    action.setNotice('');
    const question = `РАЗМЕСТИТЬ РЕАЛЬНЫЙ заказ в ${providerLabel(chosen.provider)} на ${formatKopecks(cartSumKopecks(cart))}? Проверьте артикулы, количество, оплату и доставку. Это не тестовая операция.`;
    if (!window.confirm(question)) return;
    const body: Record<string, unknown> = {
      token: orderToken.current, connectionId: chosen.id, contactName: fields.contactName, contactPhone: fields.contactPhone,
      partialDelivery: partial, lines: cart.map((l) => ({ offerToken: l.offer.token, itemId: l.itemId, quantity: l.quantity })),
    };
    if (workOrderId) body.workOrderId = workOrderId;
    if (comment) body.comment = comment;
    if (chosen.provider === 'ZAP82' && shipmentDate) body.shipmentDate = shipmentDate;
    const answer = await action.run<{ id: string; status: string; externalOrderIds?: string[] }>(`${BASE}/orders`, jsonBody(body));
    if (!answer) return;
    await load();
    setCart([]);
    orderToken.current = newOperationToken();
    const numbers = answer.externalOrderIds ?? [];
    action.setNotice(answer.status === 'UNKNOWN' ? 'Статус неизвестен. Проверьте кабинет поставщика и не отправляйте заказ повторно.'
      : `Отправлено поставщику: ${numbers.length ? numbers.join(', ') : answer.id}`);
  }

  async function sync(id: string) {
    const answer = await action.run<{ orders: unknown[] }>(`${BASE}/orders/${encodeURIComponent(id)}/sync`, jsonBody({}));
    if (!answer) return;
    action.setNotice(`Статусы обновлены. Получено записей: ${answer.orders.length}`);
    await load();
  }

  if (!loaded) return <main className="sto-sup-page sto-page"><p>Загрузка…</p></main>;
  const contactMissing = !fields.contactName || !fields.contactPhone;
  return (
    <main className="sto-sup-page sto-page">
      <header className="sto-page-head">
        <div>
          <h1>Закупки и поставщики</h1>
          <p>Сравнение цен, подбор и закупка запчастей для заказ-нарядов</p>
        </div>
        <div className="sto-page-actions">
          <CrmLink href="/stock/procurement/manage">История и приёмка</CrmLink>
          <CrmLink href="#sto-supplier-config"><SlidersIcon size={16} /> Настройки поставщиков</CrmLink>
        </div>
      </header>
      <p className="sto-muted">
        Поиск ROSSKO, АвтоТО, Автопитер, ЗАП82 доступен после подключения аккаунта каждого поставщика. Цены требуют перепроверки перед
        реальным заказом.
      </p>
      <CrmMessages error={action.error} notice={action.notice} />
      <SupplierConnectionPanel fields={fields} setField={setField} suppliers={suppliers} connections={connections} chosen={chosen}
        options={options} busy={action.busy} onSave={save} onChoose={choose} onOptions={loadOptions} />
      <SupplierOffersPanel query={query} setQuery={setQuery} sort={sort} setSort={setSort}
        canSearch={!action.busy && Boolean(chosen?.active) && trimmed.length >= 3}
        canCompare={!action.busy && trimmed.length >= 3 && activeCount > 0} onSearch={search} onCompare={compare}
        comparison={comparison} onPickConnection={pickConnection} offers={sortOffers(offers, sort) as FullOffer[]} items={items}
        picks={picks} onPick={(token, pick) => setPicks((all) => ({ ...all, [token]: pick }))} onCatalogue={toCatalogue} onAdd={add}
        busy={action.busy} />
      <SupplierCartPanel cart={cart} workOrders={workOrders} workOrderId={workOrderId} setWorkOrderId={setWorkOrderId}
        zap82={chosen?.provider === 'ZAP82'} shipmentDate={shipmentDate} setShipmentDate={setShipmentDate} comment={comment}
        setComment={setComment} partial={partial} setPartial={setPartial} contactMissing={contactMissing}
        canPlace={!action.busy && Boolean(chosen) && cart.length > 0 && !contactMissing}
        onRemove={(itemId) => setCart((c) => c.filter((l) => l.itemId !== itemId))} onPlace={place} />
      <SupplierHistory orders={orders} busy={action.busy} onSync={sync} />
    </main>
  );
}
