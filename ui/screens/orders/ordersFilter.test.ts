import { describe, expect, it } from 'vitest';
import {
  appointmentMap,
  appointmentsWithoutOrder,
  averageCheck,
  INITIAL_FILTERS,
  isVehicleIdParam,
  statusTabs,
  visibleOrders,
  type OrderFilters,
} from './ordersFilter';
import type { Appointment, Overview, WorkOrder } from './types';

const appointments: Appointment[] = [
  { id: 'a1', clientName: 'Смирнов Алексей', phone: '+79161234501', carLabel: 'Kia Rio', workLabel: 'Замена масла', masterId: 'm1', resourceId: 'b1' },
  { id: 'a2', clientName: 'Кузнецова Мария', phone: '+79031112233', carLabel: 'Hyundai Solaris', workLabel: 'Шиномонтаж', masterId: 'm2', resourceId: 'b2' },
  { id: 'a3', clientName: 'Попов Дмитрий', carLabel: 'Toyota Camry', workLabel: 'ТО-2', masterId: 'm1', resourceId: 'b2' },
  { id: 'free', clientName: 'Без наряда', vehicleId: 'v1' },
];

const order = (id: string, number: number, status: string, appointmentId: string, createdAt: string, totalRub: number, dueRub: number): WorkOrder => ({
  id,
  number,
  status,
  appointmentId,
  createdAt,
  totals: { totalRub, dueRub },
});

const orders: WorkOrder[] = [
  order('o1', 1041, 'OPEN', 'a1', '2026-12-10T10:00:00.000+03:00', 5000, 5000),
  order('o2', 1042, 'IN_PROGRESS', 'a2', '2026-12-11T09:00:00.000+03:00', 7000, 0),
  order('o3', 1043, 'CLOSED', 'a3', '2026-12-11T23:59:00.000+03:00', 3000, -200),
  order('o4', 1044, 'CANCELLED', 'gone', '2026-12-12T08:00:00.000+03:00', 9000, 9000),
];
const overview: Overview = { waitingParts: ['o2'], approvals: ['o1', 'o2'] };
const map = appointmentMap(appointments, orders);

describe('visible rows', () => {
  const cases: [string, Partial<OrderFilters>, Overview | null, string[]][] = [
    ['initial filters show active orders', {}, overview, ['o1', 'o2']],
    ['all statuses', { status: 'ALL' }, overview, ['o1', 'o2', 'o3', 'o4']],
    ['one status', { status: 'CLOSED' }, overview, ['o3']],
    ['waiting for parts from the overview', { status: 'WAITING_PARTS' }, overview, ['o2']],
    ['approvals from the overview', { status: 'APPROVAL' }, overview, ['o1', 'o2']],
    ['waiting for parts before the overview is known', { status: 'WAITING_PARTS' }, null, []],
    ['search by client, case-insensitive', { status: 'ALL', search: 'КУЗНЕЦ' }, overview, ['o2']],
    ['search by phone', { status: 'ALL', search: '1234501' }, overview, ['o1']],
    ['search by work label', { status: 'ALL', search: 'то-2' }, overview, ['o3']],
    ['an order without an appointment is found by its number only', { status: 'ALL', search: '1044' }, overview, ['o4']],
    ['search over joined fields', { status: 'ALL', search: '1041 смирнов' }, overview, ['o1']],
    ['master', { status: 'ALL', master: 'm1' }, overview, ['o1', 'o3']],
    ['bay', { status: 'ALL', bay: 'b2' }, overview, ['o2', 'o3']],
    ['debt', { status: 'ALL', payment: 'DUE' }, overview, ['o1', 'o4']],
    ['paid includes zero and overpaid', { status: 'ALL', payment: 'PAID' }, overview, ['o2', 'o3']],
    ['one day, both bounds inclusive', { status: 'ALL', from: '2026-12-11', to: '2026-12-11' }, overview, ['o2', 'o3']],
    ['from only', { status: 'ALL', from: '2026-12-12' }, overview, ['o4']],
    ['to only', { status: 'ALL', to: '2026-12-10' }, overview, ['o1']],
  ];
  it.each(cases)('%s', (_name, change, known, expected) => {
    const rows = visibleOrders(orders, map, { ...INITIAL_FILTERS, ...change }, known);
    expect(rows.map((o) => o.id)).toEqual(expected);
  });
});

describe('register figures', () => {
  it('embedded appointments win over the snapshot and free appointments exclude taken ones', () => {
    const embedded = { ...orders[0], appointment: { id: 'a1', clientName: 'Новое имя' } };
    expect(appointmentMap(appointments, [embedded]).get('a1')?.clientName).toBe('Новое имя');
    expect(appointmentsWithoutOrder(appointments, orders).map((a) => a.id)).toEqual(['free']);
  });

  it('averages totals of orders not cancelled, rounded half up', () => {
    expect(averageCheck(orders)).toBe(5000);
    expect(averageCheck([order('x', 1, 'OPEN', 'a', '', 1, 0), order('y', 2, 'OPEN', 'a', '', 2, 0)])).toBe(2);
    expect(averageCheck([orders[3]])).toBeNull();
  });

  it('counts the tabs over all orders; overview counts read "—" while unknown', () => {
    const counts = (known: Overview | null) => Object.fromEntries(statusTabs(orders, known).map((t) => [t.value, t.count]));
    expect(counts(overview)).toEqual({
      ACTIVE: '2', ALL: '4', IN_PROGRESS: '1', WAITING_PARTS: '1', APPROVAL: '2', READY: '0', CLOSED: '1', CANCELLED: '1',
    });
    expect(counts(null).WAITING_PARTS).toBe('—');
    expect(counts(null).APPROVAL).toBe('—');
  });

  it.each([
    ['0b3a6f0e-1c2d-4e5f-8a9b-0c1d2e3f4a5b', true],
    ['0B3A6F0E-1C2D-4E5F-8A9B-0C1D2E3F4A5B', true],
    ['0b3a6f0e-1c2d-4e5f-8a9b-0c1d2e3f4a5', false],
    ['zzzzzzzz-1c2d-4e5f-8a9b-0c1d2e3f4a5b', false],
    [null, false],
  ])('vehicleId %s is accepted: %s', (value, accepted) => {
    expect(isVehicleIdParam(value)).toBe(accepted);
  });
});
