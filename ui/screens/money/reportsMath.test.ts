import { describe, expect, it } from 'vitest';
import { csvText } from '../../shared/csv';
import { dailyBarHeight, lastDays, reportCsvRows, reportQuery, workFragment } from './reportsMath';
import type { OperationsReport } from './reportsTypes';

describe('reports maths', () => {
  it.each([
    ['м', ''],
    ['  м ', ''],
    ['мо', 'мо'],
    [' масло ', 'масло'],
  ])('work text %j applies %j', (text, fragment) => {
    expect(workFragment(text)).toBe(fragment);
  });

  it('sends days always and the rest only when set', () => {
    expect(reportQuery({ days: 30, branchId: '', masterId: '', work: '' })).toBe('days=30');
    expect(reportQuery({ days: 7, branchId: 'b', masterId: 'm', work: 'мо' })).toBe('days=7&branchId=b&masterId=m&work=%D0%BC%D0%BE');
  });

  it.each([
    [0, 10, 2],
    [1, 100, 5],
    [5, 10, 77.5],
    [10, 10, 155],
  ])('a day of %i closed at scale %i is %i px', (closed, scale, height) => {
    expect(dailyBarHeight(closed, scale)).toBe(height);
  });

  it('charts the last 14 days while the CSV holds all of them, with formulas guarded', () => {
    const ops = {
      daily: Array.from({ length: 30 }, (_, i) => ({ day: `2026-03-${String(i + 1).padStart(2, '0')}`, created: 1, closed: i })),
      masters: [
        { id: 'm', name: '-Иван', orders: 2, closed: 1, revenueRub: -300, averageRub: 150 },
        { id: 'n', name: '=Пётр', orders: 1, closed: 1, revenueRub: 100, averageRub: 100 },
      ],
    } as unknown as OperationsReport;
    expect(lastDays(ops.daily)).toHaveLength(14);
    expect(lastDays(ops.daily)[0].day).toBe('2026-03-17');
    const lines = csvText(reportCsvRows(ops), 'guard').slice(1).split('\r\n');
    expect(lines).toHaveLength(1 + 30 + 1 + 1 + 2);
    expect(lines[31]).toBe('');
    expect(lines[33]).toBe(`"'-Иван";"2";"1";"'-300";"150"`);
    expect(lines[34]).toBe(`"'=Пётр";"1";"1";"100";"100"`);
  });
});
