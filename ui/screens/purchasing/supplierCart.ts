// The supplier purchasing cart: offer order in the table and the refusals of "В заказ".

export type Offer = {
  token: string;
  connectionId: string;
  brand: string;
  partnumber: string;
  priceKopecks: number;
  deliveryDays: number;
  quantityAvailable: number;
  multiplicity: number;
};

export type CartLine = { offer: Offer; itemId: string; quantity: number };
export type OfferPick = { itemId: string; quantity: string };

/** "price": cheaper first, ties by delivery; "delivery": faster first, ties by price; equal offers keep their order. */
export function sortOffers(offers: Offer[], sort: 'price' | 'delivery'): Offer[] {
  const key = (o: Offer) => (sort === 'price' ? [o.priceKopecks, o.deliveryDays] : [o.deliveryDays, o.priceKopecks]);
  return offers
    .map((offer, index) => ({ offer, index }))
    .sort((a, b) => {
      const [a1, a2] = key(a.offer);
      const [b1, b2] = key(b.offer);
      return a1 - b1 || a2 - b2 || a.index - b.index;
    })
    .map((x) => x.offer);
}

export const MULTIPLICITY_REFUSAL = 'Выберите складскую карточку и количество с учётом кратности упаковки.';
export const DUPLICATE_REFUSAL = 'Одна складская позиция может быть только в одной строке заказа.';

/** Adds an offer to the cart, or answers the refusal text for the error line. */
export function addToCart(cart: CartLine[], offer: Offer, pick: OfferPick | undefined): { cart: CartLine[] } | { error: string } {
  const chosen = pick ?? { itemId: '', quantity: '1' };
  const quantity = Number(chosen.quantity);
  const multiplicity = Math.max(1, offer.multiplicity);
  if (
    !chosen.itemId ||
    !Number.isInteger(quantity) ||
    quantity <= 0 ||
    quantity > offer.quantityAvailable ||
    quantity % multiplicity !== 0
  ) {
    return { error: MULTIPLICITY_REFUSAL };
  }
  if (cart.some((line) => line.itemId === chosen.itemId)) return { error: DUPLICATE_REFUSAL };
  return { cart: [...cart, { offer, itemId: chosen.itemId, quantity }] };
}

export function cartSumKopecks(cart: CartLine[]): number {
  return cart.reduce((sum, line) => sum + line.offer.priceKopecks * line.quantity, 0);
}

export type Provider = 'ROSSKO' | 'AVTOTO' | 'AUTOPITER' | 'ZAP82';

/** Short provider labels; an unknown code shows as the code itself. */
export function providerLabel(code: string): string {
  return ({ ROSSKO: 'ROSSKO', AVTOTO: 'АвтоТО', AUTOPITER: 'Автопитер', ZAP82: 'ЗАП82' } as Record<string, string>)[code] ?? code;
}

export const PROVIDER_OPTIONS: [Provider, string][] = [
  ['ROSSKO', 'ROSSKO — Росско'],
  ['AVTOTO', 'АвтоТО — avtoto.ru'],
  ['AUTOPITER', 'Автопитер — autopiter.ru'],
  ['ZAP82', 'ЗАП82 — zap82.ru (ABCP)'],
];

export const SUPPLIER_ERRORS: Record<string, string> = {
  SUPPLIER_ENCRYPTION_NOT_CONFIGURED: 'На сервере не настроено защищённое хранение API-ключей.',
  SELECT_PROVIDER_DELIVERY_FIRST: 'Укажите способ доставки в настройках подключения.',
  SELECT_DELIVERY_AND_PAYMENT_FIRST: 'Укажите способы доставки и оплаты.',
  SUPPLIER_API_RATE_LIMIT: 'Слишком много запросов к поставщику. Повторите позже.',
  OFFER_EXPIRED_OR_INVALID: 'Предложение устарело. Выполните поиск заново.',
  OFFER_INSUFFICIENT_OR_MULTIPLICITY: 'Недостаточно остатка или нарушена кратность упаковки.',
  SUPPLIER_SUBMISSION_UNCERTAIN_CHECK_PROVIDER_ACCOUNT: 'Сеть прервалась при оформлении. Проверьте заказ у поставщика вручную — не повторяйте.',
  NO_PROVIDER_ORDER_ID_VERIFY_MANUALLY: 'Нет номера заказа. Уточните статус в кабинете поставщика.',
};

/** A refused supplier call: the table's message, else `reason`, else the code, else the generic text. */
export function supplierRefusal(body: unknown): string {
  const b = (body ?? {}) as { error?: unknown; reason?: unknown };
  const code = typeof b.error === 'string' ? b.error : '';
  if (code && SUPPLIER_ERRORS[code]) return SUPPLIER_ERRORS[code];
  if (typeof b.reason === 'string' && b.reason) return b.reason;
  return code || 'Ошибка API поставщика';
}

export const ORDER_STATUS_LABELS: Record<string, string> = {
  SENDING: 'Отправляется: проверить перед повтором',
  SUBMITTED: 'Размещён у поставщика',
  REJECTED: 'Отклонён поставщиком',
  UNKNOWN: 'Статус неопределён, проверить у поставщика',
};

/** A `workOrderId` of the address, accepted only for an open order of the loaded list. */
export function acceptedWorkOrder(id: string | null, orders: { id: string; status: string }[]): string {
  if (!id || !/^[0-9a-fA-F-]{36}$/.test(id)) return '';
  const order = orders.find((o) => o.id === id);
  return order && order.status !== 'CLOSED' && order.status !== 'CANCELLED' ? id : '';
}
