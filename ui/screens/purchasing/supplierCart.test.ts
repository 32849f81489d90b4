import { describe, expect, it } from 'vitest';
import { addToCart, cartSumKopecks, DUPLICATE_REFUSAL, MULTIPLICITY_REFUSAL, sortOffers, type Offer } from './supplierCart';

const offer = (over: Partial<Offer>): Offer => ({
  token: 't', connectionId: 'c', brand: 'KYB', partnumber: '333114', priceKopecks: 1000, deliveryDays: 1,
  quantityAvailable: 10, multiplicity: 1, ...over,
});

describe('supplier cart', () => {
  it.each([
    [{ itemId: '', quantity: '2' }, offer({}), MULTIPLICITY_REFUSAL],
    [{ itemId: 'i', quantity: '5' }, offer({ multiplicity: 2 }), MULTIPLICITY_REFUSAL],
    [{ itemId: 'i', quantity: '4' }, offer({ quantityAvailable: 3 }), MULTIPLICITY_REFUSAL],
    [{ itemId: 'i', quantity: '1.5' }, offer({}), MULTIPLICITY_REFUSAL],
    [{ itemId: 'i', quantity: '0' }, offer({}), MULTIPLICITY_REFUSAL],
  ])('refuses a pick %#', (pick, o, error) => {
    expect(addToCart([], o, pick)).toEqual({ error });
  });

  it('takes one line per stock item and sums in kopecks', () => {
    const first = addToCart([], offer({ token: 'a', multiplicity: 2 }), { itemId: 'i', quantity: '4' });
    expect('cart' in first && first.cart).toHaveLength(1);
    const cart = 'cart' in first ? first.cart : [];
    expect(addToCart(cart, offer({ token: 'b' }), { itemId: 'i', quantity: '1' })).toEqual({ error: DUPLICATE_REFUSAL });
    expect(addToCart(cart, offer({ token: 'c' }), undefined)).toEqual({ error: MULTIPLICITY_REFUSAL });
    expect(cartSumKopecks(cart)).toBe(4000);
  });

  it('sorts by price or delivery with ties kept in server order', () => {
    const offers = [
      offer({ token: 'a', priceKopecks: 500, deliveryDays: 3 }),
      offer({ token: 'b', priceKopecks: 300, deliveryDays: 5 }),
      offer({ token: 'c', priceKopecks: 500, deliveryDays: 1 }),
      offer({ token: 'd', priceKopecks: 500, deliveryDays: 3 }),
    ];
    expect(sortOffers(offers, 'price').map((o) => o.token)).toEqual(['b', 'c', 'a', 'd']);
    expect(sortOffers(offers, 'delivery').map((o) => o.token)).toEqual(['c', 'a', 'd', 'b']);
  });
});

describe('supplier screen rules', () => {
  it('labels providers and maps refusals', async () => {
    const { providerLabel, supplierRefusal, acceptedWorkOrder } = await import('./supplierCart');
    expect(providerLabel('AVTOTO')).toBe('АвтоТО');
    expect(providerLabel('EMEX')).toBe('EMEX');
    expect(supplierRefusal({ error: 'OFFER_EXPIRED_OR_INVALID' })).toBe('Предложение устарело. Выполните поиск заново.');
    expect(supplierRefusal({ error: 'SUPPLIER_REJECTED', reason: 'Снято с продажи' })).toBe('Снято с продажи');
    expect(supplierRefusal({ error: 'X' })).toBe('X');
    expect(supplierRefusal(null)).toBe('Ошибка API поставщика');
    const id = '0b7a3c5e-1111-4222-8333-944455556666';
    expect(acceptedWorkOrder(id, [{ id, status: 'OPEN' }])).toBe(id);
    expect(acceptedWorkOrder(id, [{ id, status: 'CLOSED' }])).toBe('');
    expect(acceptedWorkOrder('not-an-id', [{ id: 'not-an-id', status: 'OPEN' }])).toBe('');
  });
});
