// The reports screen's own arithmetic: the query, the work fragment, the daily bars and the CSV rows.
import type { CsvRow } from '../../shared/csv';
import type { OperationsReport, ReportFilters } from './reportsTypes';

export const WORK_DELAY_MS = 350;
export const WORK_PALETTE = ['#2f88ee', '#00b894', '#ffd166', '#ff9561', '#a778e9', '#94a3b8', '#38bdf8', '#f87171'];

/** The fragment a typed text applies: its trimmed form from 2 characters, else none. */
export function workFragment(text: string): string {
  const trimmed = text.trim();
  return trimmed.length >= 2 ? trimmed : '';
}

export function reportQuery(f: ReportFilters): string {
  const query = new URLSearchParams({ days: String(f.days) });
  if (f.branchId) query.set('branchId', f.branchId);
  if (f.masterId) query.set('masterId', f.masterId);
  if (f.work) query.set('work', f.work);
  return query.toString();
}

/** Bar height in pixels: closed ÷ scale × 155, at least 5 above 0 and 2 at 0. */
export function dailyBarHeight(closed: number, scale: number): number {
  if (closed <= 0) return 2;
  return Math.max(5, (closed / scale) * 155);
}

export function lastDays<T>(daily: readonly T[], count = 14): T[] {
  return daily.slice(Math.max(0, daily.length - count));
}

/** The daily table (every day), an empty row, then the masters. */
export function reportCsvRows(ops: OperationsReport): CsvRow[] {
  return [
    ['Дата', 'Создано нарядов', 'Закрыто по событиям'],
    ...ops.daily.map((d) => [d.day, d.created, d.closed]),
    [],
    ['Мастер', 'Наряды', 'Закрыто', 'Сумма заказов, ₽', 'Средний чек, ₽'],
    ...ops.masters.map((m) => [m.name, m.orders, m.closed, m.revenueRub, m.averageRub]),
  ];
}
