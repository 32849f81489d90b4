import { describe, expect, it } from 'vitest';
import { draftJson, loyaltyChips, routeChoice, saveBody, statusButtons, type RegisterRecord } from './registerKinds';

const ORDER = '0f8b6c1e-1111-4a2b-9c3d-0123456789ab';

describe('register kinds', () => {
  it.each([
    [`?kind=DIAGNOSTIC&orderId=${ORDER}`, 'DIAGNOSTIC', ORDER],
    ['?kind=SMS', 'VIN_REFERENCE', ''],
    ['?kind=diagnostic', 'VIN_REFERENCE', ''],
    [`?kind=WARRANTY&orderId=${ORDER}x`, 'WARRANTY', ''],
    ['', 'VIN_REFERENCE', ''],
  ])('route query %s chooses %s with order "%s"', (search, kind, orderId) => {
    expect(routeChoice(search)).toEqual({ kind, orderId });
  });

  it.each([
    ['VIN_REFERENCE', {}, 'Заполните поле «VIN (17 символов)»'],
    ['VIN_REFERENCE', { vin: 'XTA21099043576182', brand: '  ', article: '' }, 'Заполните поле «Марка детали»'],
    ['FISCAL_PREP', { orderId: ORDER, amountRub: '100' }, 'Заполните поле «Внутренний платёж»'],
    ['COMMUNICATION', { channel: 'PHONE', direction: 'INBOUND' }, 'Заполните поле «Содержание»'],
    ['LOYALTY', { customerId: 'c1', operation: 'ACCRUAL', reason: 'Акция' }, 'Заполните поле «Количество баллов»'],
    ['LOCATION', { locationCode: 'A-1' }, 'Заполните поле «Складская позиция»'],
  ] as const)('%s stops at the first empty required field', (kind, values, message) => {
    expect(saveBody(kind, values, 'tok')).toEqual({ ok: false, message });
  });

  it('sends trimmed texts, numbers as numbers, no empty optional field, and the loyalty token', () => {
    expect(saveBody('COMMUNICATION', { customerId: '', leadId: ' l1 ', channel: 'MAX', direction: 'OUTBOUND', summary: ' Звонок ' }, 't')).toEqual({
      ok: true,
      body: { kind: 'COMMUNICATION', leadId: 'l1', channel: 'MAX', direction: 'OUTBOUND', summary: 'Звонок' },
    });
    expect(saveBody('LABOR_NORM', { make: 'Lada', model: 'Vesta', job: 'ТО', minutes: '0' }, 't')).toEqual({
      ok: true,
      body: { kind: 'LABOR_NORM', make: 'Lada', model: 'Vesta', job: 'ТО', minutes: 0 },
    });
    expect(saveBody('LOYALTY', { customerId: 'c1', operation: 'REDEEM', points: '30', reason: 'Подарок' }, 'tok-1')).toEqual({
      ok: true,
      body: { kind: 'LOYALTY', customerId: 'c1', operation: 'REDEEM', points: 30, reason: 'Подарок', token: 'tok-1' },
    });
  });

  it.each([
    ['DIAGNOSTIC', 'OPEN', ['RESOLVED']],
    ['DIAGNOSTIC', 'RESOLVED', ['RESOLVED']],
    ['WARRANTY', 'OPEN', ['IN_REVIEW']],
    ['WARRANTY', 'IN_REVIEW', ['APPROVED', 'REJECTED']],
    ['WARRANTY', 'APPROVED', ['CLOSED']],
    ['WARRANTY', 'REJECTED', ['CLOSED']],
    ['WARRANTY', 'CLOSED', []],
    ['DOCUMENT', 'DRAFT', ['READY_INTERNAL']],
    ['LOYALTY', 'POSTED', []],
    ['FISCAL_PREP', 'DRAFT', []],
  ])('%s in %s offers %j', (kind, status, targets) => {
    expect(statusButtons(kind, status).map((b) => b.status)).toEqual(targets);
  });

  it('loyalty chips sum each customer by the journal: 100 accrued, 30 redeemed give 70', () => {
    const record = (id: string, customerId: string, operation: string, points: number): RegisterRecord => ({
      id, kind: 'LOYALTY', title: '', status: 'POSTED', createdAt: '', payload: { customerId, operation, points },
    });
    const chips = loyaltyChips(
      [record('1', 'cust-aaaa-1', 'ACCRUAL', 100), record('2', 'cust-aaaa-1', 'REDEEM', 30), record('3', 'cust-bbbb-2', 'ACCRUAL', 5)],
      new Map([['cust-aaaa-1', 'Иванов']]),
    );
    expect(chips.map((c) => c.label)).toEqual(['Иванов: 70 баллов (по журналу)', 'cust-bbb: 5 баллов (по журналу)']);
  });

  it('the draft file keeps notice, id, createdAt, status, then the payload, a payload key replacing in place', () => {
    const text = draftJson({
      id: 'r1', kind: 'DOCUMENT', title: 'УПД', status: 'DRAFT', createdAt: '2026-05-01T10:00:00+03:00',
      payload: { docType: 'UPD', status: 'X', number: '15', kind: 'DOCUMENT' },
    });
    expect(Object.keys(JSON.parse(text))).toEqual(['notice', 'id', 'createdAt', 'status', 'docType', 'number', 'kind']);
    expect(JSON.parse(text).status).toBe('X');
    expect(text.split('\n')[1]).toBe('  "notice": "Черновик для внутреннего экспорта. Не УПД, не ЭДО и не подписанный документ.",');
  });
});
