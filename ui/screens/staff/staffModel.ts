// The staff screens' rules as plain functions: the "Сегодня" filter by the Moscow date, the one status
// step, the shift editor's times and lunch rules.
import { MOSCOW_ZONE, moscowToday } from '../../shared/moscowTime';

export type StaffRole = 'MECHANIC' | 'DISPATCHER' | 'TEST_MANAGER' | string;

export interface StaffRecord {
  role: StaffRole;
  serviceName: string;
  masterName: string | null;
}

export interface StaffAppointment {
  id: string;
  startsAt: string;
  clientName: string;
  carLabel: string;
  workLabel: string;
  status: string;
  masterId: string | null;
  requestId: string | null;
}

export interface Master {
  id: string;
  name: string;
  active: boolean;
}

export type StaffFilter = 'TODAY' | 'ALL';

function moscowDateOf(value: string): string | null {
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : moscowToday(date);
}

/** "Сегодня" keeps the appointments of today's Moscow date; both filters sort by the start text. */
export function visibleAppointments(list: StaffAppointment[], filter: StaffFilter, now: Date = new Date()): StaffAppointment[] {
  const today = moscowToday(now);
  const kept = filter === 'TODAY' ? list.filter((a) => moscowDateOf(a.startsAt) === today) : [...list];
  return kept.sort((a, b) => (a.startsAt < b.startsAt ? -1 : a.startsAt > b.startsAt ? 1 : 0));
}

/** The one status button of the fixed path, or none. */
export function statusStep(status: string): { label: string; next: string } | null {
  switch (status) {
    case 'CONFIRMED':
      return { label: 'Клиент приехал', next: 'ARRIVED' };
    case 'ARRIVED':
      return { label: 'Начать работу', next: 'IN_PROGRESS' };
    case 'IN_PROGRESS':
      return { label: 'Завершить работу', next: 'DONE' };
    default:
      return null;
  }
}

const CARD_START = new Intl.DateTimeFormat('ru-RU', {
  timeZone: MOSCOW_ZONE,
  weekday: 'short',
  day: '2-digit',
  month: 'short',
  hour: '2-digit',
  minute: '2-digit',
});
const TASK_START = new Intl.DateTimeFormat('ru-RU', { timeZone: MOSCOW_ZONE, dateStyle: 'medium', timeStyle: 'short' });

function formatWith(format: Intl.DateTimeFormat, value: string): string {
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? value : format.format(date);
}

/** "пн, 14 дек., 10:00" */
export const formatCardStart = (value: string) => formatWith(CARD_START, value);
/** "14 дек. 2026 г., 10:00" */
export const formatTaskStart = (value: string) => formatWith(TASK_START, value);

export interface ShiftDraft {
  weekDays: number[];
  opensMinute: number;
  closesMinute: number;
  breakStartMinute: number | null;
  breakEndMinute: number | null;
}

export const DEFAULT_SHIFT: ShiftDraft = {
  weekDays: [1, 2, 3, 4, 5, 6],
  opensMinute: 540,
  closesMinute: 1080,
  breakStartMinute: null,
  breakEndMinute: null,
};

export interface StoredShift {
  masterId: string;
  weekDays: string;
  opensMinute: number;
  closesMinute: number;
  breakStartMinute: number | null;
  breakEndMinute: number | null;
}

/** The stored shift of a master as a draft ("1,3,5" split into numbers), or the default. */
export function shiftDraftOf(stored: StoredShift | undefined): ShiftDraft {
  if (!stored) return { ...DEFAULT_SHIFT, weekDays: [...DEFAULT_SHIFT.weekDays] };
  const weekDays = stored.weekDays
    .split(',')
    .map((part) => Number(part.trim()))
    .filter((day) => Number.isInteger(day) && day >= 1 && day <= 7);
  return {
    weekDays,
    opensMinute: stored.opensMinute,
    closesMinute: stored.closesMinute,
    breakStartMinute: stored.breakStartMinute ?? null,
    breakEndMinute: stored.breakEndMinute ?? null,
  };
}

/** Checking adds the day and keeps the list sorted; unchecking removes it. */
export function toggleDay(days: number[], day: number, checked: boolean): number[] {
  const rest = days.filter((d) => d !== day);
  return checked ? [...rest, day].sort((a, b) => a - b) : rest;
}

/** 540 → "09:00"; null → "". */
export function minuteText(minute: number | null): string {
  if (minute === null || !Number.isFinite(minute)) return '';
  const hours = Math.floor(minute / 60);
  return `${String(hours).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`;
}

/** "09:00" → 540; anything else → null. */
export function textMinute(text: string): number | null {
  const match = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!match) return null;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  if (hours > 24 || minutes > 59 || hours * 60 + minutes > 1440) return null;
  return hours * 60 + minutes;
}

/** "Обед с": an empty end becomes start + 60; emptying removes the whole break. */
export function withBreakStart(shift: ShiftDraft, text: string): ShiftDraft {
  const start = textMinute(text);
  if (start === null) return { ...shift, breakStartMinute: null, breakEndMinute: null };
  return { ...shift, breakStartMinute: start, breakEndMinute: shift.breakEndMinute ?? start + 60 };
}

/** "Обед до": an empty start becomes end − 60; emptying removes the whole break. */
export function withBreakEnd(shift: ShiftDraft, text: string): ShiftDraft {
  const end = textMinute(text);
  if (end === null) return { ...shift, breakStartMinute: null, breakEndMinute: null };
  return { ...shift, breakEndMinute: end, breakStartMinute: shift.breakStartMinute ?? end - 60 };
}
