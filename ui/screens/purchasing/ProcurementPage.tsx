// Procurement price comparison: live offers of every active supplier connection for one article,
// filtered and sorted, with a preliminary customer price; the article's price history; a cart placed
// as real orders one supplier at a time; or an offer put into a work order as a priced line.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useLocation } from 'react-router-dom';
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import { BoxIcon, CartIcon, ChevronRightIcon, HistoryIcon, SettingsIcon } from '../../shared/icons';
import { formatKopecks } from '../../shared/money';
import { newOperationToken } from '../../shared/operationToken';
import { CrmRequestError, crmJson, failureText, jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { AlternativesPanel } from './compare/AlternativesPanel';
import { CheckoutDialog, type Recipient } from './compare/CheckoutDialog';
import { ResultsPanel, SearchPanel } from './compare/OffersPanel';
import { PriceHistoryPanel, type PriceHistory } from './compare/PriceHistoryPanel';
import { CartPanel, VehiclePanel, WorkOrderPanel, customerCars, type ProcurementOrder } from './compare/SidePanels';
import {
  DEFAULT_FILTERS,
  STALE_PRICE,
  addToCart,
  addressWorkOrderId,
  checkoutGroups,
  clampMarkup,
  customerPriceKopecks,
  hasStock,
  isStale,
  placingProblem,
  refusalText,
  shownOffers,
  workOrderQuantity,
  type CartLine,
  type CheckoutGroup,
  type Comparison,
  type Connection,
  type Offer,
} from './compare/offerRules';
import './compare/compare.css';

const BASE = '/partner/native-crm/stock/supplier-api';
const HISTORY = '/partner/native-crm/stock/supplier-price-history';
const refusal = (body: unknown) => refusalText(body);

/** What the markup field keeps of a typed text: numbers beyond 0..300 become the nearest bound. */
function markupFieldText(text: string): string {
  const n = Number(text.trim().replace(',', '.'));
  return text.trim() !== '' && Number.isFinite(n) && (n > 300 || n < 0) ? String(clampMarkup(text)) : text;
}

export default function ProcurementPage() {
  const location = useLocation();
  const params = useMemo(() => new URLSearchParams(location.search), [location.search]);
  const overview = useCrmQuery<{ connections?: Connection[] }>(BASE, { refusal });
  const context = useCrmQuery<{ orders?: ProcurementOrder[] }>('/partner/native-crm/stock/procurement-context', { refusal });
  const customers = useCrmQuery<unknown>('/partner/native-crm/customers', { refusal });
  const action = useCrmAction({ refusal });

  const [query, setQuery] = useState(() => (params.get('q') ?? '').slice(0, 100));
  const [workOrderId, setWorkOrderId] = useState(() => addressWorkOrderId(params.get('workOrderId')));
  const [vehicleId, setVehicleId] = useState('');
  const [comparison, setComparison] = useState<Comparison | null>(null);
  const [searched, setSearched] = useState('');
  const [quotedAt, setQuotedAt] = useState(0);
  const [chosenToken, setChosenToken] = useState('');
  const [filters, setFilters] = useState(DEFAULT_FILTERS);
  const [markupText, setMarkupText] = useState('40');
  const [cart, setCart] = useState<CartLine[]>([]);
  const [history, setHistory] = useState<PriceHistory | null>(null);
  const [checkout, setCheckout] = useState(false);
  const [recipient, setRecipient] = useState<Recipient>({ name: '', phone: '', comment: '' });
  const [uncertain, setUncertain] = useState<ReadonlySet<string>>(new Set());
  const [placing, setPlacing] = useState(false);
  const placingRef = useRef(false);
  const orderTokens = useRef(new Map<string, string>());
  const lineTokens = useRef(new Map<string, string>());
  const addressOrderApplied = useRef(false);

  const connections = overview.data?.connections ?? [];
  const orders = context.data?.orders ?? [];
  const cars = customerCars(customers.data);
  const markup = clampMarkup(markupText);
  const busy = action.busy || placing;
  const offers = shownOffers(comparison?.offers ?? [], filters);
  const chosen = offers.find((o) => o.token === chosenToken) ?? offers[0];
  const loadError = overview.error || context.error || customers.error;
  const firstLoad = !loadError && (overview.data === undefined || context.data === undefined || customers.data === undefined);

  useEffect(() => {
    if (addressOrderApplied.current || !workOrderId || context.data === undefined) return;
    addressOrderApplied.current = true;
    const order = orders.find((o) => o.id === workOrderId);
    if (order?.vehicleId) setVehicleId((current) => current || order.vehicleId!);
  }, [context.data, orders, workOrderId]);

  function reloadAll() {
    overview.reload();
    context.reload();
    customers.reload();
  }

  async function loadHistory(article: string) {
    try {
      setHistory(await crmJson<PriceHistory>(`${HISTORY}?${new URLSearchParams({ q: article })}`, {}, { refusal }));
    } catch {
      setHistory(null);
    }
  }

  async function refreshHistory() {
    if (!searched) return;
    try {
      setHistory(await crmJson<PriceHistory>(`${HISTORY}?${new URLSearchParams({ q: searched })}`, {}, { refusal }));
    } catch {
      // a failed refresh keeps what is shown
    }
  }

  async function search() {
    const q = query.trim();
    if (busy || q.length < 3) return;
    const answer = await action.run<Comparison>(`${BASE}/compare?${new URLSearchParams({ q })}`, {},
      'Ответы поставщиков получены. Внешние заказы не создавались.', { failed: 'Ошибка поиска' });
    if (!answer) return;
    setComparison({ connections: answer.connections ?? [], offers: answer.offers ?? [] });
    setSearched(q);
    setQuotedAt(Date.now());
    setChosenToken(answer.offers?.[0]?.token ?? '');
    await loadHistory(q);
  }

  function add(offer: Offer) {
    const result = addToCart(cart, offer, quotedAt, Date.now());
    if (result.error) {
      action.setError(result.error);
      return;
    }
    action.setError('');
    setCart(result.cart);
    action.setNotice('Позиция добавлена в корзину, заказ не отправлен.');
  }

  function chooseOrder(id: string) {
    setWorkOrderId(id);
    const order = orders.find((o) => o.id === id);
    if (order?.vehicleId) setVehicleId(order.vehicleId);
  }

  async function addToWorkOrder() {
    if (busy || !chosen) return;
    if (!workOrderId) return action.setError('Сначала выберите заказ-наряд справа');
    if (isStale(quotedAt, Date.now())) return action.setError(STALE_PRICE);
    const quantity = workOrderQuantity(cart, chosen);
    if (quantity === null) return action.setError('Проверьте количество и кратность упаковки');
    const price = formatKopecks(customerPriceKopecks(chosen.priceKopecks, markup) * quantity);
    if (!window.confirm(`Добавить ${chosen.brand} ${chosen.partnumber} (${quantity} шт.) в расчёт заказ-наряда? Цена клиента: ${price}. Запчасть не резервируется, внешняя закупка не отправляется.`)) return;
    const pair = `${workOrderId}|${chosen.token}`;
    const token = lineTokens.current.get(pair) ?? newOperationToken();
    lineTokens.current.set(pair, token);
    const answer = await action.run<{ repeated?: boolean }>(`${BASE}/work-order-lines`, jsonBody({
      token, workOrderId, connectionId: chosen.connectionId, offerToken: chosen.token, quantity, markupPercent: markup,
    }), undefined, { failed: 'Не удалось добавить позицию' });
    if (!answer) return;
    action.setNotice(answer.repeated ? 'Позиция уже добавлена в наряд ранее — повторного добавления нет'
      : 'Позиция включена в расчёт наряда. Не зарезервирована и не заказана у поставщика.');
  }

  async function place(group: CheckoutGroup) {
    if (busy || placingRef.current || uncertain.has(group.connectionId)) return;
    const connection = connections.find((c) => c.id === group.connectionId);
    const problem = placingProblem(connection, group, recipient, Date.now());
    if (problem) return action.setError(problem);
    if (!window.confirm(`ОТПРАВИТЬ РЕАЛЬНЫЙ ЗАКАЗ ${group.name} на ${formatKopecks(group.sumKopecks)}? Это внешняя закупка, а не тестовый заказ.`)) return;
    placingRef.current = true;
    setPlacing(true);
    action.setError('');
    action.setNotice('');
    const token = orderTokens.current.get(group.connectionId) ?? newOperationToken();
    orderTokens.current.set(group.connectionId, token);
    const markUncertain = () => setUncertain((set) => new Set(set).add(group.connectionId));
    try {
      const lines: { itemId: string; offerToken: string; quantity: number }[] = [];
      for (const line of group.lines) {
        const made = await crmJson<{ item: { id: string } }>(`${BASE}/items/from-offer`,
          jsonBody({ connectionId: group.connectionId, offerToken: line.offer.token }), { refusal });
        if (lines.some((l) => l.itemId === made.item.id)) throw new Error('Дублируются складские позиции. Выберите разные артикулы.');
        lines.push({ itemId: made.item.id, offerToken: line.offer.token, quantity: line.quantity });
      }
      const body: Record<string, unknown> = {
        token, connectionId: group.connectionId, contactName: recipient.name.trim(), contactPhone: recipient.phone.trim(),
        partialDelivery: true, lines,
      };
      if (workOrderId) body.workOrderId = workOrderId;
      if (recipient.comment.trim()) body.comment = recipient.comment.trim();
      const answer = await crmJson<{ id: string; status: string; externalOrderIds?: string[] }>(`${BASE}/orders`, jsonBody(body), { refusal });
      if (answer.status === 'UNKNOWN') {
        markUncertain();
        action.setError('Ответ неизвестен. Проверьте заказ у поставщика и не отправляйте его повторно.');
        return;
      }
      const tokens = new Set(group.lines.map((l) => l.offer.token));
      setCart((all) => all.filter((l) => !tokens.has(l.offer.token)));
      orderTokens.current.delete(group.connectionId);
      const numbers = answer.externalOrderIds ?? [];
      action.setNotice(`Отправлено ${group.name}. Номер: ${numbers.length ? numbers.join(', ') : answer.id}`);
      reloadAll();
    } catch (failure) {
      markUncertain();
      const text = failure instanceof CrmRequestError ? failure.message : failureText(failure, 'Ошибка');
      action.setError(`${text}. Запрос мог дойти до поставщика. Сначала проверьте личный кабинет.`);
    } finally {
      placingRef.current = false;
      setPlacing(false);
    }
  }

  const error = action.error || loadError;
  return (
    <main className="sto-page sto-cmp-page">
      <header className="sto-page-head">
        <div>
          <h1>Закупки и поставщики</h1>
          <p>Сравнение цен поставщиков и формирование заказов на закупку</p>
        </div>
        <div className="sto-page-actions">
          <button type="button" className="sto-btn" disabled={!searched} onClick={() => void refreshHistory()}>
            <HistoryIcon size={16} /> История цен
          </button>
          <button type="button" className="sto-btn sto-btn-primary" onClick={() => setCheckout(true)}>
            <CartIcon size={16} /> Создать закупку {cart.length > 0 ? `(${cart.length})` : ''}
          </button>
          <CrmLink href="/stock/suppliers-api#sto-supplier-config" className="sto-btn"><SettingsIcon size={16} /> Настройки поставщиков</CrmLink>
        </div>
      </header>
      <CrmMessages error={error} notice={action.notice} />
      {firstLoad ? (
        <p>Загружаем подключения и заказ-наряды…</p>
      ) : (
        <div className="sto-cmp-layout">
          <div className="sto-cmp-main">
            <SearchPanel query={query} setQuery={setQuery} busy={busy} onSearch={() => void search()} />
            <ResultsPanel searched={searched} comparison={comparison} offers={offers} connectionsCount={connections.length} filters={filters}
              setFilters={setFilters} chosenToken={chosen?.token ?? ''} onChoose={(o) => setChosenToken(o.token)} markup={markup}
              markupText={markupText} setMarkupText={(text) => setMarkupText(markupFieldText(text))}
              busy={busy} onAdd={add} />
            <AlternativesPanel offers={offers} chosen={chosen} onAdd={add} />
            <PriceHistoryPanel article={searched} history={history} onRefresh={() => void refreshHistory()} />
          </div>
          <aside className="sto-cmp-side">
            <VehiclePanel cars={cars} vehicleId={vehicleId} setVehicleId={setVehicleId} />
            <WorkOrderPanel orders={orders} orderId={workOrderId} onChoose={chooseOrder}
              canAdd={Boolean(workOrderId && chosen && !busy && hasStock(chosen))} onAdd={() => void addToWorkOrder()} />
            <CartPanel cart={cart} markup={markup} orderHref={workOrderId ? `/orders/${workOrderId}` : '/orders'}
              setQuantity={(token, quantity) => setCart((all) => all.map((l) => (l.offer.token === token ? { ...l, quantity } : l)))}
              onRemove={(token) => setCart((all) => all.filter((l) => l.offer.token !== token))} onClear={() => setCart([])}
              onCheckout={() => setCheckout(true)} />
            <section className="sto-panel">
              <CrmLink href="/stock/procurement/manage"><BoxIcon size={16} /> Приёмка, накладные, возвраты, партии и инвентаризация <ChevronRightIcon size={14} /></CrmLink>
              <p><CrmLink href="/stock/suppliers-api">Статусы закупок →</CrmLink></p>
            </section>
          </aside>
        </div>
      )}
      {checkout ? (
        <CheckoutDialog groups={checkoutGroups(cart, connections)} recipient={recipient} setRecipient={setRecipient} uncertain={uncertain}
          busy={busy} error={action.error} notice={action.notice} onPlace={(g) => void place(g)} onClose={() => setCheckout(false)} />
      ) : null}
    </main>
  );
}

