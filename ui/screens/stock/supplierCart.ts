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
