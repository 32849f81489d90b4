import { describe, expect, it } from 'vitest';
import {
  categoryLabel,
  chartScale,
  movementAmount,
  ordersForReservation,
  pagerWindow,
  quantityBounds,
  stockStatus,
  type StockItem,
} from './stockRules';

const item = (over: Partial<StockItem>): StockItem => ({
  id: 'i', sku: 'S', title: 'T', category: 'OTHER', minStock: 2, onHand: 5, reserved: 0, available: 5, active: true, ...over,
});

describe('stock rules', () => {
  it.each([
    [item({ available: 0, minStock: 0 }), true, 'out', 'Нет в наличии'],
    [item({ active: false, available: 0 }), true, 'inactive', 'Отключён'],
    [item({ active: false, available: 9 }), false, 'ok', 'В наличии'],
    [item({ available: 2, minStock: 2 }), true, 'low', 'Низкий остаток'],
    [item({ available: 3, minStock: 2 }), true, 'ok', 'В наличии'],
    [item({ available: null }), true, 'out', 'Нет в наличии'],
  ])('derives the status %#', (it_, withInactive, word, label) => {
    expect(stockStatus(it_, withInactive)).toEqual({ word, label });
  });

  it.each([
    [150, 50, 3, 3, [1, 2, 3]],
    [500, 50, 1, 10, [1, 2, 3, 4, 5]],
    [500, 50, 10, 10, [6, 7, 8, 9, 10]],
    [500, 50, 5, 10, [3, 4, 5, 6, 7]],
    [0, 20, 1, 1, [1]],
  ])('pages %i items by %i on page %i', (total, size, page, count, pages) => {
    expect(pagerWindow(total, size, page)).toEqual({ pageCount: count, pages });
  });

  it.each([
    [{ kind: 'RECEIPT', onHandDelta: 4, reservedDelta: 0 }, '+4 шт', 'positive'],
    [{ kind: 'WRITE_OFF', onHandDelta: -2, reservedDelta: 0 }, '-2 шт', 'negative'],
    [{ kind: 'RESERVE', onHandDelta: 0, reservedDelta: 3 }, '3 шт', 'neutral'],
    [{ kind: 'RELEASE', onHandDelta: 0, reservedDelta: -1 }, '-1 шт', 'neutral'],
    [{ kind: 'RELOCATE', onHandDelta: 0, reservedDelta: 0 }, '0 шт', 'neutral'],
  ])('shows the movement amount %#', (m, text, tone) => {
    expect(movementAmount(m)).toEqual({ text, tone });
  });

  it('offers open orders of the item branch and orders without a branch', () => {
    const orders = [
      { id: 'a', number: 1, status: 'OPEN', branchId: 'A' },
      { id: 'b', number: 2, status: 'IN_PROGRESS', branchId: 'B' },
      { id: 'c', number: 3, status: 'READY', branchId: null },
      { id: 'd', number: 4, status: 'CLOSED', branchId: 'A' },
      { id: 'e', number: 5, status: 'CANCELLED', branchId: null },
    ];
    expect(ordersForReservation(orders, item({ branchId: 'A' })).map((o) => o.id)).toEqual(['a', 'c']);
    expect(ordersForReservation(orders, item({ branchId: null })).map((o) => o.id)).toEqual(['a', 'b', 'c']);
  });

  it('bounds the quantity by the form', () => {
    expect(quantityBounds('RECEIVE', null)).toEqual({ min: 1, max: 100000 });
    expect(quantityBounds('WRITE_OFF', item({ available: 7 }))).toEqual({ min: 1, max: 7 });
    expect(quantityBounds('RESERVE', item({ available: 0 }))).toEqual({ min: 1, max: 1 });
  });

  it('labels unknown categories as other and scales the chart from 1', () => {
    expect(categoryLabel('BRAKES')).toBe('Тормозная система');
    expect(categoryLabel('Фильтры')).toBe('Прочее');
    expect(chartScale([{ incoming: 0, outgoing: 0, reserved: 0 }])).toBe(1);
    expect(chartScale([{ incoming: 3, outgoing: 9, reserved: 4 }])).toBe(9);
  });
});
