// Payroll figures the screen computes: percent ↔ hundredths of a percent, the month in Moscow time,
// what a statement still owes, and which buttons a member's card allows.

export interface PayrollStaff {
  id: string;
  phone: string;
  active: boolean;
  masterId: string | null;
  master: { name: string } | null;
}
export interface PayrollRule {
  staffId: string;
  percentBps: number;
  perOrderRub: number;
}
export interface PayrollPayout {
  id: string;
  amountRub: number;
  method: string;
  createdAt: string;
}
export interface PayrollStatement {
  id: string;
  staffId: string;
  accruedRub: number;
  workRub: number;
  orderCount: number;
  adjustmentRub: number;
  payouts: PayrollPayout[];
}
export interface PayrollAdjustment {
  id: string;
  staffId: string;
  amountRub: number;
  reason: string;
}
export interface PayrollAnswer {
  staff: PayrollStaff[];
  rules: PayrollRule[];
  statements: PayrollStatement[];
  adjustments: PayrollAdjustment[];
}

/** "12.5" → 1250; null for text that is no percentage from 0 to 100. */
export function percentToBps(text: string): number | null {
  const value = Number(text.replace(',', '.'));
  if (text.trim() === '' || !Number.isFinite(value) || value < 0 || value > 100) return null;
  return Math.round(value * 100);
}

/** 1250 → "12.5". */
export function bpsToPercent(bps: number): string {
  return String(bps / 100);
}

/** The Moscow month "YYYY-MM" of the instant, whatever the computer's own zone. */
export function moscowMonth(now: Date = new Date()): string {
  return new Date(now.getTime() + 3 * 3600 * 1000).toISOString().slice(0, 7);
}

export function paidOut(statement: PayrollStatement): number {
  return statement.payouts.reduce((sum, p) => sum + p.amountRub, 0);
}

export function stillDue(statement: PayrollStatement): number {
  return statement.accruedRub - paidOut(statement);
}

export interface MemberGates {
  saveRule: boolean;
  addAdjustment: boolean;
  fixStatement: boolean;
}

/** Which of a member's buttons are enabled. */
export function memberGates(member: PayrollStaff, rule: PayrollRule | undefined, statement: PayrollStatement | undefined, busy: boolean): MemberGates {
  const usable = member.active && member.masterId !== null;
  return {
    saveRule: !busy && usable,
    addAdjustment: !busy && !statement,
    fixStatement: !busy && !!rule && usable,
  };
}

export const PAYOUT_METHODS: readonly [string, string][] = [
  ['BANK', 'Банк (вручную)'],
  ['CASH', 'Наличные'],
  ['OTHER', 'Прочее'],
];
