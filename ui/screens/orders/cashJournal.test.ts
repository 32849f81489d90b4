import { describe, expect, it } from 'vitest';
import { maxAmount, recordBlocked, type CashOperation, type Journal } from './cashJournal';

function journal(change: Partial<Journal>): Journal {
  return {
    orderNumber: 7,
    status: 'IN_PROGRESS',
    totalRub: 5000,
    paidRub: 0,
    dueRub: 5000,
    overpaidRub: 0,
    ledgerMatchesCache: true,
    entries: [],
    ...change,
  };
}

describe('what the cash panel allows', () => {
  it.each<[string, CashOperation, Partial<Journal>, boolean, number]>([
    ['a debt: payment open up to it', 'PAYMENT', { dueRub: 1200 }, false, 1200],
    ['nothing due', 'PAYMENT', { dueRub: 0, paidRub: 5000 }, true, 0],
    ['a negative debt after a cut order is nothing due', 'PAYMENT', { totalRub: 3000, paidRub: 5000, dueRub: -2000 }, true, 0],
    ['refund of an overpaid order', 'REFUND', { totalRub: 3000, paidRub: 5000, dueRub: -2000 }, false, 5000],
    ['refund with nothing paid', 'REFUND', { paidRub: 0 }, true, 0],
    ['an advance before any line', 'ADVANCE', { totalRub: 0, dueRub: 0 }, false, 1_000_000],
    ['a ledger mismatch blocks all', 'PAYMENT', { ledgerMatchesCache: false }, true, 5000],
  ])('%s', (_name, operation, change, blocked, max) => {
    expect(recordBlocked(operation, journal(change))).toBe(blocked);
    expect(maxAmount(operation, journal(change))).toBe(max);
  });
});
