// Sums, dates and labels of the customer card.
import { formatRub } from '../../shared/money';
import { MOSCOW_ZONE } from '../../shared/moscowTime';
import type { CustomerAppointment, CustomerWorkOrder } from './customerTypes';

const MEDIUM = new Intl.DateTimeFormat('ru-RU', { timeZone: MOSCOW_ZONE, dateStyle: 'medium', timeStyle: 'short' });
const SHORT_DATE = new Intl.DateTimeFormat('ru-RU', {
  timeZone: MOSCOW_ZONE,
  day: '2-digit',
  month: '2-digit',
  year: '2-digit',
});

function shown(format: Intl.DateTimeFormat, value: string | null | undefined): string {
  if (!value) return '—';
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? '—' : format.format(date);
}

/** "13 дек. 2026 г., 14:05" in Moscow time. */
export const cardDateTime = (value: string | null | undefined) => shown(MEDIUM, value);
/** "13.12.26" in Moscow time. */
export const cardShortDate = (value: string | null | undefined) => shown(SHORT_DATE, value);

/** Lines × prices minus the discount, never below 0. */
export function orderSum(order: CustomerWorkOrder): number {
  const lines = (order.lines ?? []).reduce((sum, line) => sum + Number(line.quantity) * Number(line.priceRub), 0);
  return Math.max(0, lines - Number(order.discountRub ?? 0));
}

export const money = (value: number) => formatRub(value);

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
