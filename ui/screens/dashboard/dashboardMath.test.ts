import { describe, expect, it } from 'vitest';
import { chartDay, chartScale, funnelShare, funnelWidth, gridLabel, orderChip, postColour, sortOrders } from './dashboardMath';
import type { DashboardOrder } from './dashboardTypes';

describe('revenue chart', () => {
  it('has a scale top of 1 with all values 0, labelled 0, 0, 1, 1, 1', () => {
    const scale = chartScale([{ paidRub: 0, billedRub: 0 }]);
    expect(scale).toBe(1);
    expect([0, 1, 2, 3, 4].map((k) => gridLabel(scale, k))).toEqual(['0', '0', '1', '1', '1']);
  });
  it.each([
    [50000, 1, '13к'], // 12 500
    [4000, 1, '1к'],
    [3996, 1, '999'],
    [50000, 4, '50к'],
  ])('labels scale %i line %i as %s', (scale, k, label) => {
    expect(gridLabel(scale, k)).toBe(label);
  });
  it('counts negative values as 0 for the scale', () => {
    expect(chartScale([{ paidRub: -500, billedRub: 300 }])).toBe(300);
  });
  it('writes a day as day.month', () => {
    expect(chartDay('2026-03-07')).toBe('07.03');
  });
});

describe('funnel', () => {
  it.each([
    [0, 0, 48],
    [1, 10, 48],
    [5, 10, 50],
    [10, 10, 100],
  ])('count %i of largest %i is %i%% wide', (count, largest, width) => {
    expect(funnelWidth(count, largest)).toBe(width);
  });
  it('shows shares of 0 when the total is 0', () => {
    expect(funnelShare(0, 0)).toBe(0);
    expect(funnelShare(1, 3)).toBe(33);
  });
});

describe('post colours', () => {
  it.each([
    [0, '#cbd9e8'],
    [1, '#2589f8'],
    [89, '#2589f8'],
    [90, '#f04a5b'],
    [100, '#f04a5b'],
  ])('%i%% is %s', (percent, colour) => {
    expect(postColour(percent)).toBe(colour);
  });
});

describe('order chips', () => {
  const order = (o: Partial<DashboardOrder>): DashboardOrder => ({ id: '1', number: '1', status: 'IN_PROGRESS', ...o });
  it.each([
    [{ status: 'READY', waitingParts: true, pendingApproval: true }, 'Готово', 'teal'],
    [{ waitingParts: true, pendingApproval: true }, 'Ожидает детали', 'amber'],
    [{ pendingApproval: true }, 'Согласование', 'orange'],
    [{}, 'В работе', ''],
    [{ status: 'ODD' }, 'ODD', ''],
  ])('%j reads %s', (fields, text, tone) => {
    expect(orderChip(order(fields))).toEqual({ text, tone });
  });
  it('sorts by number in Russian collation and by due amount', () => {
    const list = [order({ id: 'a', number: '1050', dueRub: 10 }), order({ id: 'b', number: '1041', dueRub: 99 })];
    expect(sortOrders(list, 'NUMBER').map((o) => o.id)).toEqual(['b', 'a']);
    expect(sortOrders(list, 'DUE').map((o) => o.id)).toEqual(['b', 'a']);
  });
});
