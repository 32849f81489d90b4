// The register's pure rules: appointment lookup, free appointments, visible rows, counters and tabs.
import type { Appointment, Overview, WorkOrder } from './types';
import { isFinal } from './orderStatus';

export interface OrderFilters {
  search: string;
  status: string;
  master: string;
  bay: string;
  payment: 'ALL' | 'DUE' | 'PAID';
  from: string;
  to: string;
}

export const INITIAL_FILTERS: OrderFilters = {
  search: '',
  status: 'ACTIVE',
  master: 'ALL',
  bay: 'ALL',
  payment: 'ALL',
  from: '',
  to: '',
};

/** Appointments by id: the snapshot's, overridden by the copies embedded in the orders. */
export function appointmentMap(snapshot: Appointment[], orders: WorkOrder[]): Map<string, Appointment> {
  const map = new Map<string, Appointment>();
  for (const appointment of snapshot) map.set(appointment.id, appointment);
  for (const order of orders) {
    if (order.appointment) map.set(order.appointmentId, order.appointment);
  }
  return map;
}

/** The snapshot's appointments that no work order was opened from. */
export function appointmentsWithoutOrder(snapshot: Appointment[], orders: WorkOrder[]): Appointment[] {
  const taken = new Set(orders.map((order) => order.appointmentId));
  return snapshot.filter((appointment) => !taken.has(appointment.id));
}

function searchText(order: WorkOrder, appointment: Appointment | undefined): string {
  return [order.number, appointment?.clientName, appointment?.phone, appointment?.carLabel, appointment?.workLabel]
    .filter((part) => part !== undefined && part !== null && part !== '')
    .map(String)
    .join(' ')
    .toLowerCase();
}

/** Each order's lower-cased search text by order id; built once per list, not per keystroke. */
export function searchTexts(orders: WorkOrder[], appointments: Map<string, Appointment>): Map<string, string> {
  return new Map(orders.map((order) => [order.id, searchText(order, appointments.get(order.appointmentId))]));
}

function passesStatus(order: WorkOrder, status: string, overview: Overview | null): boolean {
  switch (status) {
    case 'ALL':
      return true;
    case 'ACTIVE':
      return !isFinal(order.status);
    case 'WAITING_PARTS':
      return overview !== null && overview.waitingParts.includes(order.id);
    case 'APPROVAL':
      return overview !== null && overview.approvals.includes(order.id);
    default:
      return order.status === status;
  }
}

export function visibleOrders(
  orders: WorkOrder[],
  appointments: Map<string, Appointment>,
  filters: OrderFilters,
  overview: Overview | null,
  texts: Map<string, string> = searchTexts(orders, appointments),
): WorkOrder[] {
  const needle = filters.search.toLowerCase();
  return orders.filter((order) => {
    const appointment = appointments.get(order.appointmentId);
    if (needle && !(texts.get(order.id) ?? '').includes(needle)) return false;
    if (filters.master !== 'ALL' && appointment?.masterId !== filters.master) return false;
    if (filters.bay !== 'ALL' && appointment?.resourceId !== filters.bay) return false;
    const due = Number(order.totals?.dueRub ?? 0);
    if (filters.payment === 'DUE' && !(due > 0)) return false;
    if (filters.payment === 'PAID' && !(due <= 0)) return false;
    const day = String(order.createdAt ?? '').slice(0, 10);
    if (filters.from && day < filters.from) return false;
    if (filters.to && day > filters.to) return false;
    return passesStatus(order, filters.status, overview);
  });
}

export function countStatus(orders: WorkOrder[], status: string): number {
  return orders.filter((order) => order.status === status).length;
}

/** The average total over orders not cancelled, rounded half up; null with no such order. */
export function averageCheck(orders: WorkOrder[]): number | null {
  const counted = orders.filter((order) => order.status !== 'CANCELLED');
  if (counted.length === 0) return null;
  const sum = counted.reduce((acc, order) => acc + Number(order.totals?.totalRub ?? 0), 0);
  return Math.floor(sum / counted.length + 0.5);
}

export interface StatusTab {
  value: string;
  label: string;
  count: string;
}

export function statusTabs(orders: WorkOrder[], overview: Overview | null): StatusTab[] {
  const known = (n: number | undefined) => (n === undefined ? '—' : String(n));
  return [
    { value: 'ACTIVE', label: 'Активные', count: String(orders.filter((o) => !isFinal(o.status)).length) },
    { value: 'ALL', label: 'Все', count: String(orders.length) },
    { value: 'IN_PROGRESS', label: 'В работе', count: String(countStatus(orders, 'IN_PROGRESS')) },
    { value: 'WAITING_PARTS', label: 'Ждут детали', count: known(overview?.waitingParts.length) },
    { value: 'APPROVAL', label: 'Согласование', count: known(overview?.approvals.length) },
    { value: 'READY', label: 'Готовые', count: String(countStatus(orders, 'READY')) },
    { value: 'CLOSED', label: 'Закрытые', count: String(countStatus(orders, 'CLOSED')) },
    { value: 'CANCELLED', label: 'Отменённые', count: String(countStatus(orders, 'CANCELLED')) },
  ];
}

export function lineCounts(order: WorkOrder): { works: number; parts: number } {
  const lines = order.lines ?? [];
  return {
    works: lines.filter((line) => line.kind === 'WORK').length,
    parts: lines.filter((line) => line.kind === 'PART').length,
  };
}

const UUID_LIKE = /^[0-9a-f-]{36}$/i;

export function isVehicleIdParam(value: string | null): value is string {
  return value !== null && UUID_LIKE.test(value);
}
