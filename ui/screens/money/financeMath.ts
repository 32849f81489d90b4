// The finance screen's own arithmetic: default filters, revenue buckets, source shares, the branch
// scale, the journal's sets and the CSV rows.
import type { CsvRow } from '../../shared/csv';
import { formatMoscowDateTime, moscowToday } from '../../shared/moscowTime';
import type { FinanceAnswer, FinanceFilters, FinanceTransaction } from './financeTypes';

export const SERVICE_LABELS: Readonly<Record<string, string>> = {
  DIAGNOSTICS: 'Диагностика',
  MAINTENANCE: 'ТО',
  ENGINE: 'Двигатель',
  CHASSIS: 'Ремонт ходовой',
  ELECTRICAL: 'Электрика',
  OTHER: 'Прочие работы',
};

export const SOURCE_LABELS: Readonly<Record<string, string>> = {
  MANUAL: 'Внесено вручную',
  PHONE: 'Звонки',
  WEBSITE: 'Сайт',
  WALKIN: 'Личный визит',
  MESSENGER: 'Мессенджеры',
  OTHER: 'Другое',
};

export const EXPENSE_LABELS: Readonly<Record<string, string>> = {
  RENT: 'Аренда',
  UTILITIES: 'Коммунальные',
  EQUIPMENT: 'Оборудование',
  ADVERTISING: 'Реклама',
  TAXES: 'Налоги (ручной учёт)',
  SUPPLIES: 'Расходники',
  OTHER: 'Прочее',
  PARTS_COST: 'Себестоимость запчастей',
  PAYROLL: 'Начислено мастерам',
};

export const ENTERABLE_EXPENSES = ['RENT', 'UTILITIES', 'EQUIPMENT', 'ADVERTISING', 'TAXES', 'SUPPLIES', 'OTHER'] as const;

const KIND_LABELS: Readonly<Record<string, string>> = {
  PAYMENT: 'Поступление',
  EXPENSE: 'Расход',
  PAYROLL_PAYOUT: 'Выплата мастеру',
  REFUND: 'Возврат',
};

export const RING_PALETTE = ['#65aafa', '#70d6ba', '#fac975', '#f69c9c', '#ae8dee', '#c3cfdf', '#5a8deb', '#f4b58a', '#d5b0ea'];

export const labelOf = (table: Readonly<Record<string, string>>, code: string) => table[code] ?? code;
export const kindLabel = (kind: string) => KIND_LABELS[kind] ?? KIND_LABELS.PAYMENT;

/** From the first of the current month to today, both in Moscow time. */
export function defaultFilters(now: Date = new Date()): FinanceFilters {
  const today = moscowToday(now);
  return { from: `${today.slice(0, 8)}01`, to: today, branchId: '', masterId: '', category: 'ALL', source: 'ALL' };
}

export function financePath(f: FinanceFilters): string {
  const query = new URLSearchParams({ from: f.from, to: f.to, category: f.category, source: f.source });
  if (f.branchId) query.set('branchId', f.branchId);
  if (f.masterId) query.set('masterId', f.masterId);
  return `/partner/native-crm/finance/dashboard?${query.toString()}`;
}

export interface Bucket {
  label: string;
  revenueRub: number;
  orders: number;
}

/** Consecutive days in buckets of ceil(days / 14), so at most 14 remain; labelled by their first day. */
export function revenueBuckets(daily: readonly { date: string; revenueRub: number; orders: number }[]): Bucket[] {
  const size = Math.max(1, Math.ceil(daily.length / 14));
  const buckets: Bucket[] = [];
  for (let i = 0; i < daily.length; i += size) {
    const days = daily.slice(i, i + size);
    buckets.push({
      label: `${days[0].date.slice(8, 10)}.${days[0].date.slice(5, 7)}`,
      revenueRub: days.reduce((s, d) => s + d.revenueRub, 0),
      orders: days.reduce((s, d) => s + d.orders, 0),
    });
  }
  return buckets;
}

export function linePoint(index: number, count: number, orders: number, scale: number) {
  return { x: ((index + 0.5) / count) * 100, y: 95 - (orders / scale) * 65 };
}

/** Each source's share of all leads, in per cent of max(1, total). */
export function sourceShares(rows: readonly { source: string; total: number }[]) {
  const total = rows.reduce((s, r) => s + r.total, 0);
  return rows.map((r) => ({ ...r, share: (r.total / Math.max(1, total)) * 100 }));
}

export type JournalSet = 'ALL' | 'IN' | 'OUT';

export function journalRows(list: readonly FinanceTransaction[], set: JournalSet): FinanceTransaction[] {
  if (set === 'IN') return list.filter((t) => t.kind === 'PAYMENT');
  if (set === 'OUT') return list.filter((t) => t.kind !== 'PAYMENT');
  return [...list];
}

/** "13.12.2026 14:05" in Moscow time. */
export function journalTime(at: string): string {
  return formatMoscowDateTime(at).replace(',', '');
}

export function branchName(answer: FinanceAnswer, id: string | null | undefined): string {
  return answer.branches.find((b) => b.id === id)?.name ?? 'Не назначен';
}

/** Every transaction of the answer, whatever journal set is shown. */
export function financeCsvRows(answer: FinanceAnswer): CsvRow[] {
  return [
    ['Дата', 'Тип', 'Описание', 'Контрагент', 'Наряд', 'Филиал', 'Сумма, руб.', 'Статус'],
    ...answer.transactions.map((t) => [
      journalTime(t.at),
      kindLabel(t.kind),
      t.description,
      t.counterparty,
      t.orderNumber ?? '',
      branchName(answer, t.branchId),
      t.amountRub,
      t.status,
    ]),
  ];
}

export function financeFileName(answer: FinanceAnswer): string {
  return `kalderovin-finance-${answer.period.from}-${answer.period.to}.csv`;
}
