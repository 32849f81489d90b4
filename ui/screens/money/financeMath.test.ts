import { describe, expect, it } from 'vitest';
import { csvText } from '../../shared/csv';
import { defaultFilters, financeCsvRows, financePath, revenueBuckets, sourceShares } from './financeMath';
import type { FinanceAnswer } from './financeTypes';

function days(count: number) {
  return Array.from({ length: count }, (_, i) => {
    const date = new Date(Date.UTC(2026, 0, 1 + i)).toISOString().slice(0, 10);
    return { date, revenueRub: 100, orders: 1 };
  });
}

describe('revenue buckets', () => {
  it.each([
    [14, 14, 1, 1],
    [28, 14, 2, 2],
    [30, 10, 3, 3],
    [31, 11, 3, 1],
  ])('%i days give %i buckets of %i, the last holding %i', (count, buckets, size, last) => {
    const list = revenueBuckets(days(count));
    expect(list).toHaveLength(buckets);
    expect(list[0].orders).toBe(size);
    expect(list[list.length - 1].orders).toBe(last);
    expect(list[1].label).toBe(`${String(1 + size).padStart(2, '0')}.01`);
  });
  it('has no buckets without days', () => {
    expect(revenueBuckets([])).toEqual([]);
  });
});

describe('filters', () => {
  it('default to the Moscow month so far, even late in the UTC evening', () => {
    expect(defaultFilters(new Date('2026-02-28T22:30:00Z'))).toMatchObject({ from: '2026-03-01', to: '2026-03-01' });
    expect(defaultFilters(new Date('2026-03-15T10:00:00Z'))).toMatchObject({ from: '2026-03-01', to: '2026-03-15' });
  });
  it('always send category and source, branch and master only when set', () => {
    const f = { from: '2026-03-01', to: '2026-03-15', branchId: '', masterId: 'm 1', category: 'ALL', source: 'ALL' };
    expect(financePath(f)).toBe('/partner/native-crm/finance/dashboard?from=2026-03-01&to=2026-03-15&category=ALL&source=ALL&masterId=m+1');
  });
});

describe('lead sources', () => {
  it('share each source of max(1, total)', () => {
    expect(sourceShares([{ source: 'PHONE', total: 3 }, { source: 'WEBSITE', total: 1 }]).map((r) => r.share)).toEqual([75, 25]);
    expect(sourceShares([{ source: 'PHONE', total: 0 }])[0].share).toBe(0);
  });
});

describe('finance csv', () => {
  it('holds every transaction with text guarded and amounts plain', () => {
    const answer = {
      period: { from: '2026-03-01', to: '2026-03-15' },
      branches: [{ id: 'b1', name: 'Главный' }],
      transactions: [
        { id: '1', at: '2026-03-02T10:05:00.000+03:00', kind: 'EXPENSE', description: '=HYPERLINK("x"); ok', counterparty: 'Аренда', orderNumber: '', branchId: null, amountRub: -5000, status: 'RECORDED' },
        { id: '2', at: '2026-03-02T09:00:00.000+03:00', kind: 'PAYMENT', description: 'Оплата', counterparty: 'Иван', orderNumber: '1041', branchId: 'b1', amountRub: 1800, status: 'RECORDED' },
      ],
    } as unknown as FinanceAnswer;
    const text = csvText(financeCsvRows(answer), 'guard', true);
    expect(text.split('\r\n')).toEqual([
      '\uFEFF"Дата";"Тип";"Описание";"Контрагент";"Наряд";"Филиал";"Сумма, руб.";"Статус"',
      `"02.03.2026 10:05";"Расход";"'=HYPERLINK(""x""); ok";"Аренда";"";"Не назначен";"-5000";"RECORDED"`,
      '"02.03.2026 09:00";"Поступление";"Оплата";"Иван";"1041";"Главный";"1800";"RECORDED"',
    ]);
  });
});
