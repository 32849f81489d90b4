// Sums and labels of the customer card.
import type { CustomerAppointment, CustomerWorkOrder } from './customerTypes';

/** Lines × prices minus the discount, never below 0. */
export function orderSum(order: CustomerWorkOrder): number {
  const lines = (order.lines ?? []).reduce((sum, line) => sum + Number(line.quantity) * Number(line.priceRub), 0);
  return Math.max(0, lines - Number(order.discountRub ?? 0));
}

export function orderStatusLabel(status: string): string {
  if (status === 'CLOSED') return 'Закрыт';
  if (status === 'READY') return 'Готов';
  if (status === 'CANCELLED') return 'Отменён';
  return 'В работе';
}

/** "1 запись" for one, "<n> записей" otherwise. */
export function recordsCount(n: number): string {
  return n === 1 ? '1 запись' : `${n} записей`;
}

/** Upcoming appointments: later than now, not cancelled; the five nearest, kept in the list's order. */
export function upcoming(appointments: CustomerAppointment[], now: number): CustomerAppointment[] {
  const future = appointments.filter((a) => a.status !== 'CANCELLED' && new Date(a.startsAt).getTime() > now);
  const nearest = new Set(
    [...future].sort((a, b) => new Date(a.startsAt).getTime() - new Date(b.startsAt).getTime()).slice(0, 5),
  );
  return future.filter((a) => nearest.has(a));
}

export const LINK_ACTIONS: Record<string, string> = {
  LINK_CLAIMED: 'Клиент подтвердил привязку',
  UNLINK_REQUESTED: 'СТО запросило отвязку',
  UNLINK_REQUEST_CANCELLED: 'СТО отменило запрос',
  UNLINK_DECLINED: 'Клиент отклонил отвязку',
  LINK_REVOKED: 'Связь отозвана',
};
