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
