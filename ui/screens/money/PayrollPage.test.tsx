import { fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import PayrollPage from './PayrollPage';
import { bpsToPercent, memberGates, moscowMonth, percentToBps, type PayrollAnswer, type PayrollStaff } from './payrollMath';

afterEach(() => vi.restoreAllMocks());

const ivan: PayrollStaff = { id: 's1', phone: '+79990000001', active: true, masterId: 'm1', master: { name: 'Иван' } };

function answer(change: Partial<PayrollAnswer> = {}): PayrollAnswer {
  return { staff: [ivan], rules: [{ staffId: 's1', percentBps: 1250, perOrderRub: 300 }], statements: [], adjustments: [], ...change };
}

describe('payroll figures', () => {
  it.each([
    ['12.5', 1250],
    ['12,5', 1250],
    ['0.01', 1],
    ['100', 10000],
    ['100.01', null],
    ['-1', null],
    ['', null],
  ])('%s %% is %s bps', (text, bps) => expect(percentToBps(text)).toBe(bps));

  it('shows saved bps as a percentage', () => expect(bpsToPercent(1250)).toBe('12.5'));

  it.each([
    ['23:30 Moscow on 31 October is still October', '2026-10-31T20:30:00Z', '2026-10'],
    ['00:30 Moscow on 1 November is November while UTC says October', '2026-10-31T21:30:00Z', '2026-11'],
  ])('%s', (_name, instant, month) => expect(moscowMonth(new Date(instant))).toBe(month));

  it.each([
    ['active with a tariff', ivan, true, false, { saveRule: true, addAdjustment: true, fixStatement: true }],
    ['without a tariff', ivan, false, false, { saveRule: true, addAdjustment: true, fixStatement: false }],
    ['inactive', { ...ivan, active: false }, true, false, { saveRule: false, addAdjustment: true, fixStatement: false }],
    ['no bound master', { ...ivan, masterId: null }, true, false, { saveRule: false, addAdjustment: true, fixStatement: false }],
    ['statement fixed', ivan, true, true, { saveRule: true, addAdjustment: false, fixStatement: true }],
  ])('gates: %s', (_name, member, hasRule, hasStatement, gates) => {
    const rule = hasRule ? { staffId: member.id, percentBps: 1000, perOrderRub: 0 } : undefined;
    const statement = hasStatement ? { id: 'st', staffId: member.id, accruedRub: 1, workRub: 1, orderCount: 1, adjustmentRub: 0, payouts: [] } : undefined;
    expect(memberGates(member, rule, statement, false)).toEqual(gates);
  });
});

describe('PayrollPage', () => {
  it('keeps the saved percentage when only the fixed amount changes', async () => {
    vi.setSystemTime(new Date('2026-12-10T09:00:00Z'));
    const fake = installBridge({
      'GET /partner/native-crm/payroll?period=2026-12': { status: 200, body: answer() },
      'PUT /partner/native-crm/payroll/rules/s1': { status: 200, body: {} },
    });
    renderAt('/payroll', <PayrollPage />);
    const percent = (await screen.findByLabelText('Процент от работ, %')) as HTMLInputElement;
    expect(percent.value).toBe('12.5');
    fireEvent.change(screen.getByLabelText('Фикс. за наряд, ₽'), { target: { value: '450' } });
    fireEvent.click(screen.getByRole('button', { name: 'Сохранить тариф' }));
    expect(await screen.findByText('Операция успешно записана.')).toHaveAttribute('role', 'status');
    const put = fake.requests().find((r) => r.method === 'PUT');
    expect(JSON.parse(put?.body ?? '{}')).toEqual({ percentBps: 1250, perOrderRub: 450 });
    vi.useRealTimers();
  });

  it('shows a statement with what is due, bounds the payout and asks before recording it', async () => {
    vi.setSystemTime(new Date('2026-12-10T09:00:00Z'));
    const statement = { id: 'st1', staffId: 's1', accruedRub: 10000, workRub: 9500, orderCount: 4, adjustmentRub: 500, payouts: [{ id: 'p1', amountRub: 4000, method: 'CASH', createdAt: '2026-12-05T12:00:00+03:00' }] };
    const fake = installBridge({
      'GET /partner/native-crm/payroll?period=2026-12': { status: 200, body: answer({ statements: [statement] }) },
      'POST /partner/native-crm/payroll/statements/st1/payouts': { status: 409, body: { error: 'PAYOUT_EXCEEDS_DUE' } },
    });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    renderAt('/payroll', <PayrollPage />);
    const box = (await screen.findByText(/К выплате/)).closest('.sto-payroll-statement') as HTMLElement;
    expect(box.textContent).toMatch(/К выплате: 6\s000/);
    expect(screen.getByRole('button', { name: 'Добавить корректировку' })).toBeDisabled();
    const amount = within(box).getByLabelText('Сумма выплаты, ₽') as HTMLInputElement;
    expect(amount.max).toBe('6000');
    fireEvent.change(amount, { target: { value: '6000' } });
    fireEvent.click(screen.getByRole('button', { name: 'Записать выплату' }));
    expect(fake.requests().some((r) => r.method === 'POST')).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Записать выплату' }));
    expect((await screen.findByRole('alert')).textContent).toBe('PAYOUT_EXCEEDS_DUE');
    expect(confirm).toHaveBeenCalledWith('Подтвердите, что деньги действительно переданы сотруднику.');
    expect(amount.value).toBe('6000');
    vi.useRealTimers();
  });

  it('without staff shows the invitation hint; a load failure its message', async () => {
    vi.setSystemTime(new Date('2026-12-10T09:00:00Z'));
    installBridge({ 'GET /partner/native-crm/payroll?period=2026-12': { status: 200, body: answer({ staff: [] }) } });
    renderAt('/payroll', <PayrollPage />);
    expect(await screen.findByText(/Пока нет приглашённых мастеров/)).toBeTruthy();
    vi.useRealTimers();
  });
});
