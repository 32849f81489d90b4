// The rules of the procurement price comparison: provider labels, offer filters and sorting, the
// markup, the 8-minute life of a quotation, the cart and the checks before an order is placed.

export type Offer = {
  token: string;
  connectionId: string;
  provider: string;
  supplierName?: string;
  brand: string;
  partnumber: string;
  name: string;
  analog: boolean;
  stock: string;
  stockDescription: string;
  priceKopecks: number;
  deliveryDays: number;
  quantityAvailable: number;
  multiplicity: number;
};

export type ComparisonEntry = { connectionId: string; provider?: string; supplierName?: string; error: string; count: number };
export type Comparison = { connections: ComparisonEntry[]; offers: Offer[] };

export type Connection = {
  id: string;
  provider: string;
  active: boolean;
  supplier?: { name?: string };
  deliveryId?: string | null;
  paymentId?: string | null;
};

export type CartLine = { offer: Offer; quantity: number; quotedAt: number };

export const OFFER_LIFETIME_MS = 480_000;
export const STALE_PRICE = 'Цена устарела: повторите проценку';

const PROVIDER_LABELS: Readonly<Record<string, string>> = { ROSSKO: 'ROSSKO', AVTOTO: 'АвтоТО', AUTOPITER: 'Автопитер', ZAP82: 'ЗАП82' };

export function providerLabel(code: string | undefined): string {
  return code && Object.prototype.hasOwnProperty.call(PROVIDER_LABELS, code) ? PROVIDER_LABELS[code] : code ?? '';
}

/** The pack size an ordered quantity must be a multiple of (at least 1). */
export function packOf(offer: Pick<Offer, 'multiplicity'>): number {
  return Math.max(1, Number(offer.multiplicity) || 1);
}

export function isStale(quotedAt: number, now: number): boolean {
  return now - quotedAt > OFFER_LIFETIME_MS;
}

/** The markup field's value: 0 to 300; anything that is not a number counts as 0. */
export function clampMarkup(text: string): number {
  const n = Number(text.trim().replace(',', '.'));
  if (text.trim() === '' || !Number.isFinite(n)) return 0;
  return Math.min(300, Math.max(0, n));
}

/** The preliminary customer price: the price with the markup, rounded to a whole kopeck. */
export function customerPriceKopecks(priceKopecks: number, markup: number): number {
  return Math.round(priceKopecks * (1 + markup / 100));
}

export type PartKind = 'ALL' | 'ORIGINAL' | 'ANALOG';
export type DeliveryLimit = 'ALL' | '1' | '3' | '7';
export type SortKey = 'price' | 'days' | 'qty';
export type OfferFilters = { kind: PartKind; inStockOnly: boolean; delivery: DeliveryLimit; place: string; sort: SortKey };

export const DEFAULT_FILTERS: OfferFilters = { kind: 'ALL', inStockOnly: true, delivery: 'ALL', place: '', sort: 'price' };

export function shownOffers(offers: readonly Offer[], f: OfferFilters): Offer[] {
  const place = f.place.trim().toLowerCase();
  const kept = offers.filter((o) => {
    if (f.kind === 'ORIGINAL' && o.analog) return false;
    if (f.kind === 'ANALOG' && !o.analog) return false;
    if (f.inStockOnly && !(o.quantityAvailable > 0)) return false;
    if (f.delivery !== 'ALL' && o.deliveryDays > Number(f.delivery)) return false;
    if (place && !`${o.stock} ${o.stockDescription}`.toLowerCase().includes(place)) return false;
    return true;
  });
  const byPrice = (a: Offer, b: Offer) => a.priceKopecks - b.priceKopecks || a.deliveryDays - b.deliveryDays;
  const byDays = (a: Offer, b: Offer) => a.deliveryDays - b.deliveryDays || a.priceKopecks - b.priceKopecks;
  const byQty = (a: Offer, b: Offer) => b.quantityAvailable - a.quantityAvailable;
  return kept.sort(f.sort === 'days' ? byDays : f.sort === 'qty' ? byQty : byPrice);
}

export function hasStock(offer: Offer): boolean {
  return offer.quantityAvailable >= packOf(offer);
}

/** Adds an offer to the cart once per token; the error text when it may not enter. */
export function addToCart(cart: readonly CartLine[], offer: Offer, quotedAt: number, now: number): { cart: CartLine[]; error?: string } {
  if (!hasStock(offer)) return { cart: [...cart], error: 'Нет доступного остатка' };
  if (isStale(quotedAt, now)) return { cart: [...cart], error: STALE_PRICE };
  if (cart.some((line) => line.offer.token === offer.token)) return { cart: [...cart] };
  return { cart: [...cart, { offer, quantity: packOf(offer), quotedAt }] };
}

export function lineSumKopecks(line: CartLine): number {
  return line.offer.priceKopecks * line.quantity;
}

export function quantityFits(quantity: number, offer: Offer): boolean {
  return Number.isInteger(quantity) && quantity >= 1 && quantity <= offer.quantityAvailable && quantity % packOf(offer) === 0;
}

export type CheckoutGroup = { connectionId: string; name: string; lines: CartLine[]; sumKopecks: number };

/** One group per connection of the cart, in the order of first appearance. */
export function checkoutGroups(cart: readonly CartLine[], connections: readonly Connection[]): CheckoutGroup[] {
  const groups: CheckoutGroup[] = [];
  for (const line of cart) {
    let group = groups.find((g) => g.connectionId === line.offer.connectionId);
    if (!group) {
      const connection = connections.find((c) => c.id === line.offer.connectionId);
      group = { connectionId: line.offer.connectionId, name: connection?.supplier?.name || providerLabel(line.offer.provider), lines: [], sumKopecks: 0 };
      groups.push(group);
    }
    group.lines.push(line);
    group.sumKopecks += lineSumKopecks(line);
  }
  return groups;
}

/** Why a group may not be placed yet, in the order the checks run; null when it may. */
export function placingProblem(
  connection: Connection | undefined,
  group: CheckoutGroup,
  recipient: { name: string; phone: string },
  now: number,
): string | null {
  if (!connection?.active) return 'Подключение поставщика выключено';
  if (recipient.name.trim().length < 3 || recipient.phone.trim().length < 5) return 'Заполните ФИО и телефон получателя';
  if ((connection.provider === 'ROSSKO' || connection.provider === 'ZAP82') && (!connection.deliveryId || !connection.paymentId)) {
    return `Сначала укажите доставку и оплату для ${group.name}`;
  }
  if (group.lines.some((line) => !quantityFits(line.quantity, line.offer))) return 'Проверьте остатки и кратность упаковки';
  if (group.lines.some((line) => isStale(line.quotedAt, now))) return 'Часть предложений устарела. Очистите корзину и повторите проценку.';
  return null;
}

/** The quantity put into a work order: the cart line's, else one pack; null when it does not fit the offer. */
export function workOrderQuantity(cart: readonly CartLine[], offer: Offer): number | null {
  const quantity = cart.find((line) => line.offer.token === offer.token)?.quantity ?? packOf(offer);
  return quantity > offer.quantityAvailable || quantity % packOf(offer) !== 0 ? null : quantity;
}

/** The failure text of a refused call: its `reason`, else its `error`, else "Ошибка запроса". */
export function refusalText(body: unknown): string {
  const b = (body ?? {}) as { reason?: unknown; error?: unknown };
  if (typeof b.reason === 'string' && b.reason) return b.reason;
  if (typeof b.error === 'string' && b.error) return b.error;
  return 'Ошибка запроса';
}

/** A work order id given in the address: 36 hexadecimal digits and hyphens. */
export function addressWorkOrderId(value: string | null): string {
  return value && /^[0-9a-fA-F-]{36}$/.test(value) ? value : '';
}
