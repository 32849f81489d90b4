// Records of the calendar screen and the texts shared by its panels.
import type { Appointment, Resource } from './calendarMath';

export interface ScheduleConfig {
  enabled: boolean;
  weekDays: string;
  opensMinute: number;
  closesMinute: number;
  stepMinutes: number;
  durationMin: number;
  horizonDays: number;
}

export const DEFAULT_CONFIG: ScheduleConfig = {
  enabled: false,
  weekDays: '1,2,3,4,5,6',
  opensMinute: 540,
  closesMinute: 1080,
  stepMinutes: 60,
  durationMin: 60,
  horizonDays: 21,
};

export interface Snapshot {
  center: { id: string; name: string };
  config: ScheduleConfig | null;
  appointments?: Appointment[];
  resources?: Resource[];
  durations?: { subcategoryId: string; durationMin: number }[];
  externalBlocked?: boolean;
  externalProvider?: string | null;
  /** More upcoming appointments exist than the snapshot holds (`appointmentsLimit`). */
  appointmentsTruncated?: boolean;
  appointmentsLimit?: number;
}

export interface RangeReply {
  appointments: Appointment[];
  branches: { id: string; name: string }[];
  truncated: boolean;
}

export interface WaitingLead {
  id: string;
  name: string;
  carLabel: string | null;
  subject: string;
}

export interface FreeSlot {
  id: string;
  startsAt: string;
  resourceName: string;
}

/** Free slots a day at a time: the days of the horizon with free slots, and the slots of `day`. */
export interface SlotsReply {
  day: string | null;
  days: { day: string; count: number }[];
  items: FreeSlot[];
}

const FULL_DATE = new Intl.DateTimeFormat('ru-RU', {
  timeZone: 'Europe/Moscow',
  weekday: 'long',
  day: 'numeric',
  month: 'long',
  year: 'numeric',
});
const DAY_CHOICE = new Intl.DateTimeFormat('ru-RU', { timeZone: 'Europe/Moscow', weekday: 'short', day: 'numeric', month: 'long' });

/** "понедельник, 14 декабря 2026 г." */
export function fullMoscowDate(value: string): string {
  return FULL_DATE.format(new Date(value));
}

/** "пн, 14 декабря · свободно: 12" for a day "YYYY-MM-DD". */
export function slotDayLabel(day: string, count: number): string {
  return `${DAY_CHOICE.format(new Date(`${day}T12:00:00+03:00`))} · свободно: ${count}`;
}

/** Refusals of the calendar's writes that every panel shows the same way. */
export const CALENDAR_REFUSALS: Record<string, string> = {
  OUTSIDE_WORKING_HOURS: 'Время вне рабочего графика СТО. Выберите рабочий день и часы.',
  CALENDAR_DISABLED: 'Календарь выключен: включите собственную CRM и онлайн-запись в настройке графика.',
  VALIDATION_ERROR: 'Проверьте заполненные поля.',
};

export const STATUSES: [string, string][] = [
  ['CONFIRMED', 'Подтверждена'],
  ['ARRIVED', 'Клиент прибыл'],
  ['IN_PROGRESS', 'В работе'],
  ['DONE', 'Завершена'],
  ['CANCELLED', 'Отменена'],
];

/** A booking form prefill; `nonce` makes a repeated prefill of the same values apply again. */
export interface BookingPrefill {
  nonce: number;
  startsAt?: string; // "YYYY-MM-DDTHH:MM" in Moscow time
  resourceId?: string;
  lead?: {
    id: string;
    name: string;
    phone: string;
    carLabel: string | null;
    subject: string;
    notes: string | null;
    customerId: string | null;
    vehicleId: string | null;
  };
  scroll: boolean;
}

/** Lists come as an array or inside `items`. */
export function listOf<T>(body: unknown, key = 'items'): T[] {
  if (Array.isArray(body)) return body as T[];
  if (body && typeof body === 'object') {
    const inner = (body as Record<string, unknown>)[key];
    if (Array.isArray(inner)) return inner as T[];
  }
  return [];
}

export function scrollToBooking() {
  document.getElementById('sto-calendar-new')?.scrollIntoView?.({ behavior: 'smooth' });
}
