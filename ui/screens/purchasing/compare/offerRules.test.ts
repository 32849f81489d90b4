import { describe, expect, it } from 'vitest';
import {
  DEFAULT_FILTERS,
  addToCart,
  addressWorkOrderId,
  checkoutGroups,
  clampMarkup,
  customerPriceKopecks,
  isStale,
  placingProblem,
  providerLabel,
  refusalText,
  shownOffers,
  workOrderQuantity,
  type CartLine,
  type Connection,
  type Offer,
  type OfferFilters,
} from './offerRules';

function offer(token: string, over: Partial<Offer> = {}): Offer {
  return {
    token, connectionId: 'c1', provider: 'ROSSKO', brand: 'BOSCH', partnumber: '0986479B10', name: 'Диск', analog: false,
    stock: 'Москва', stockDescription: 'Южный склад', priceKopecks: 100_00, deliveryDays: 2, quantityAvailable: 10, multiplicity: 1, ...over,
  };
}

const offers = [
  offer('a', { priceKopecks: 300_00, deliveryDays: 0 }),
  offer('b', { priceKopecks: 100_00, deliveryDays: 5, analog: true }),
  offer('c', { priceKopecks: 100_00, deliveryDays: 1, stock: 'Казань', stockDescription: 'Под заказ' }),
  offer('d', { priceKopecks: 50_00, deliveryDays: 7, quantityAvailable: 0 }),
  offer('e', { priceKopecks: 200_00, deliveryDays: 3, quantityAvailable: 40 }),
];

describe('offer filters and sorting', () => {
  it.each<[string, Partial<OfferFilters>, string[]]>([
    ['default: in stock, by price then days', {}, ['c', 'b', 'e', 'a']],
    ['out of stock kept when asked', { inStockOnly: false }, ['d', 'c', 'b', 'e', 'a']],
    ['originals only', { kind: 'ORIGINAL' }, ['c', 'e', 'a']],
    ['analogs only', { kind: 'ANALOG' }, ['b']],
    ['up to 1 day keeps 0 and 1', { delivery: '1' }, ['c', 'a']],
    ['1–3 days keeps 0 to 3', { delivery: '3' }, ['c', 'e', 'a']],
    ['place matches stock and remark, any case', { place: ' казань под ' }, ['c']],
    ['by delivery days then price', { sort: 'days' }, ['a', 'c', 'e', 'b']],
    ['by quantity, largest first', { sort: 'qty' }, ['e', 'a', 'b', 'c']],
  ])('%s', (_name, filters, tokens) => {
    expect(shownOffers(offers, { ...DEFAULT_FILTERS, ...filters }).map((o) => o.token)).toEqual(tokens);
  });
});

describe('markup and prices', () => {
  it.each([
    ['', 0], ['40', 40], ['500', 300], ['-5', 0], ['abc', 0], ['12,5', 12.5], ['300', 300],
  ])('markup "%s" counts as %s', (text, value) => {
    expect(clampMarkup(text)).toBe(value);
  });

  it.each([
    [100_00, 40, 140_00], [333, 40, 466], [1, 50, 2], [999_99, 0, 999_99],
  ])('%s kopecks with %s%% give %s', (price, markup, expected) => {
    expect(customerPriceKopecks(price, markup)).toBe(expected);
  });

  it.each([['ROSSKO', 'ROSSKO'], ['AVTOTO', 'АвтоТО'], ['AUTOPITER', 'Автопитер'], ['ZAP82', 'ЗАП82'], ['OTHER', 'OTHER']])('%s reads %s', (code, label) => {
    expect(providerLabel(code)).toBe(label);
  });
});

describe('quotation life and the cart', () => {
  const quotedAt = 1_000_000;
  it.each([
    [480_000, false], [480_001, true], [481_000, true], [0, false],
  ])('%s ms after the comparison stale: %s', (age, stale) => {
    expect(isStale(quotedAt, quotedAt + age)).toBe(stale);
  });

  it('adds an offer once, with one pack, and refuses stale or empty offers', () => {
    const packed = offer('p', { multiplicity: 4, quantityAvailable: 8 });
    const first = addToCart([], packed, quotedAt, quotedAt + 1000);
    expect(first.error).toBeUndefined();
    expect(first.cart).toEqual([{ offer: packed, quantity: 4, quotedAt }]);
    expect(addToCart(first.cart, packed, quotedAt, quotedAt + 2000).cart).toHaveLength(1);
    expect(addToCart([], packed, quotedAt, quotedAt + 481_000).error).toBe('Цена устарела: повторите проценку');
    expect(addToCart([], offer('x', { multiplicity: 4, quantityAvailable: 3 }), quotedAt, quotedAt).error).toBe('Нет доступного остатка');
  });

  it('groups the cart by connection in order of first appearance', () => {
    const connections: Connection[] = [{ id: 'c2', provider: 'AVTOTO', active: true, supplier: { name: 'Авто-Опт' } }];
    const cart: CartLine[] = [
      { offer: offer('1', { connectionId: 'c1' }), quantity: 2, quotedAt },
      { offer: offer('2', { connectionId: 'c2', provider: 'AVTOTO', priceKopecks: 50_00 }), quantity: 1, quotedAt },
      { offer: offer('3', { connectionId: 'c1' }), quantity: 1, quotedAt },
    ];
    expect(checkoutGroups(cart, connections).map((g) => [g.connectionId, g.name, g.lines.length, g.sumKopecks])).toEqual([
      ['c1', 'ROSSKO', 2, 300_00],
      ['c2', 'Авто-Опт', 1, 50_00],
    ]);
  });

  it.each<[string, Partial<Connection>, { name: string; phone: string }, Partial<CartLine>, string | null]>([
    ['ready', {}, { name: 'Соколов', phone: '+7999' }, {}, null],
    ['switched off', { active: false }, { name: 'Соколов', phone: '+7999' }, {}, 'Подключение поставщика выключено'],
    ['short name', {}, { name: ' Ан ', phone: '+79991' }, {}, 'Заполните ФИО и телефон получателя'],
    ['no payment code', { paymentId: null }, { name: 'Соколов', phone: '+7999' }, {}, 'Сначала укажите доставку и оплату для Склад'],
    ['quantity off the pack', {}, { name: 'Соколов', phone: '+7999' }, { quantity: 3 }, 'Проверьте остатки и кратность упаковки'],
    ['stale line', {}, { name: 'Соколов', phone: '+7999' }, { quotedAt: quotedAt - 481_000 }, 'Часть предложений устарела. Очистите корзину и повторите проценку.'],
  ])('placing a group: %s', (_name, change, recipient, lineChange, problem) => {
    const connection: Connection = { id: 'c1', provider: 'ROSSKO', active: true, deliveryId: '1', paymentId: '10', ...change };
    const line: CartLine = { offer: offer('1', { multiplicity: 2 }), quantity: 2, quotedAt, ...lineChange };
    const group = { connectionId: 'c1', name: 'Склад', lines: [line], sumKopecks: 0 };
    expect(placingProblem(connection, group, recipient, quotedAt + 1000)).toBe(problem);
  });

  it('takes the cart quantity into a work order and refuses one off the pack or above the stock', () => {
    const packed = offer('p', { multiplicity: 2, quantityAvailable: 6 });
    expect(workOrderQuantity([], packed)).toBe(2);
    expect(workOrderQuantity([{ offer: packed, quantity: 6, quotedAt }], packed)).toBe(6);
    expect(workOrderQuantity([{ offer: packed, quantity: 8, quotedAt }], packed)).toBeNull();
    expect(workOrderQuantity([{ offer: packed, quantity: 3, quotedAt }], packed)).toBeNull();
  });
});

describe('answers and addresses', () => {
  it.each([
    [{ error: 'OFFER_EXPIRED_OR_INVALID', reason: 'Предложение истекло' }, 'Предложение истекло'],
    [{ error: 'ORDER_LOCKED' }, 'ORDER_LOCKED'],
    [null, 'Ошибка запроса'],
  ])('refusal %o reads %s', (body, text) => {
    expect(refusalText(body)).toBe(text);
  });

  it.each([
    ['3f2a1c4e-5b6d-4e7f-8a9b-0c1d2e3f4a5b', '3f2a1c4e-5b6d-4e7f-8a9b-0c1d2e3f4a5b'],
    ['3f2a1c4e', ''],
    ['zz2a1c4e-5b6d-4e7f-8a9b-0c1d2e3f4a5b', ''],
    [null, ''],
  ])('work order id %s in the address gives "%s"', (given, taken) => {
    expect(addressWorkOrderId(given)).toBe(taken);
  });
});
