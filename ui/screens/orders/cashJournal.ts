// Rules of the cash journal panel: the amount limit, when recording is possible, labels and errors.

export type CashOperation = 'PAYMENT' | 'ADVANCE' | 'REFUND';

export interface JournalEntry {
  id: string;
  number?: number | string | null;
  kind: string;
  amountRub: number;
  method: string;
  createdAt: string;
  reference?: string | null;
  note?: string | null;
}

export interface Journal {
  orderNumber: number | string;
  status: string;
  totalRub: number;
  paidRub: number;
  dueRub: number;
  overpaidRub: number;
  ledgerMatchesCache: boolean;
  entries: JournalEntry[];
}

export const ADVANCE_CEILING_RUB = 1_000_000;

export const OPERATIONS: [CashOperation, string][] = [
  ['PAYMENT', 'Принять оплату'],
  ['ADVANCE', 'Аванс до расчёта работ'],
  ['REFUND', 'Вернуть клиенту'],
];

export const METHOD_OPTIONS: [string, string][] = [
  ['CASH', 'Наличные'],
  ['CARD', 'Карта (вручную)'],
  ['BANK', 'Банк (вручную)'],
  ['OTHER', 'Прочее'],
];

const METHOD_LABELS: Record<string, string> = {
  CASH: 'Наличные',
  CARD: 'Карта',
  BANK: 'Банк',
  OTHER: 'Прочее',
  LEGACY: 'Старая запись',
};

export function methodLabel(method: string): string {
  return METHOD_LABELS[method] ?? method;
}

export const RECORD_ERRORS: Record<string, string> = {
  PAYMENT_EXCEEDS_DUE: 'Сумма больше остатка по наряду.',
  REFUND_EXCEEDS_PAID: 'Нельзя вернуть больше полученного.',
  PAYMENT_LEDGER_MISMATCH: 'Старый баланс расходится с журналом.',
  PAYMENT_TOKEN_REUSED: 'Повторная операция с изменёнными данными запрещена.',
  ORDER_CANCELLED: 'Отменённый наряд не принимает новую оплату.',
};

const earlyAdvance = (operation: CashOperation, journal: Journal) => operation === 'ADVANCE' && journal.totalRub === 0;

/** The largest amount the field allows. */
export function maxAmount(operation: CashOperation, journal: Journal): number {
  if (earlyAdvance(operation, journal)) return ADVANCE_CEILING_RUB - journal.paidRub;
  if (operation === 'REFUND') return Math.max(0, journal.paidRub);
  return Math.max(0, journal.dueRub);
}

/** Whether the record button is disabled (a running operation aside). */
export function recordBlocked(operation: CashOperation, journal: Journal): boolean {
  if (!journal.ledgerMatchesCache) return true;
  if (operation === 'REFUND') return journal.paidRub <= 0;
  if (journal.status === 'CANCELLED') return true;
  if (earlyAdvance(operation, journal)) {
    return journal.paidRub >= ADVANCE_CEILING_RUB || !['OPEN', 'IN_PROGRESS'].includes(journal.status);
  }
  // A debt at or below zero (an overpaid order) is nothing due.
  return journal.dueRub <= 0;
}

export function recordLabel(operation: CashOperation): string {
  if (operation === 'REFUND') return 'Записать возврат';
  if (operation === 'ADVANCE') return 'Записать аванс';
  return 'Записать получение';
}

/** A typed amount as whole roubles of at least 1, or null. */
export function parseAmount(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value >= 1 && Number.isSafeInteger(value) ? value : null;
}
