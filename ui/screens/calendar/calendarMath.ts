// Calendar arithmetic in Moscow time (UTC+03:00 all year), independent of the computer's own zone.
// A day is "YYYY-MM-DD"; when days are counted, a day stands for its Moscow noon.

const MSK_MS = 3 * 3_600_000;
export const DAY_MS = 86_400_000;
const MINUTE_MS = 60_000;

export type Mode = 'DAY' | 'WEEK' | 'MONTH';

export const WEEKDAYS = ['Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб', 'Вс'];

function toMs(value: string | number | Date): number {
  return value instanceof Date ? value.getTime() : typeof value === 'number' ? value : Date.parse(value);
}

/** The Moscow date of an instant. */
export function dayOf(value: string | number | Date): string {
  return new Date(toMs(value) + MSK_MS).toISOString().slice(0, 10);
}

/** Minutes since Moscow midnight of the instant's own day. */
export function minuteOf(value: string | number | Date): number {
  const shifted = new Date(toMs(value) + MSK_MS);
  return shifted.getUTCHours() * 60 + shifted.getUTCMinutes();
}

export function midnightOf(day: string): number {
  return Date.parse(`${day}T00:00:00+03:00`);
}

export function noonOf(day: string): number {
  return Date.parse(`${day}T12:00:00+03:00`);
}

export function addDays(day: string, n: number): string {
  return dayOf(noonOf(day) + n * DAY_MS);
}

/** 0 for Monday … 6 for Sunday. */
export function weekdayIndex(day: string): number {
  return (new Date(noonOf(day)).getUTCDay() + 6) % 7;
}

export function mondayOf(day: string): string {
  return addDays(day, -weekdayIndex(day));
}

export function firstOfMonth(day: string): string {
  return `${day.slice(0, 8)}01`;
}

export function shiftMonth(day: string, n: number): string {
  const year = Number(day.slice(0, 4));
  const month = Number(day.slice(5, 7)) - 1 + n;
  const y = year + Math.floor(month / 12);
  const m = ((month % 12) + 12) % 12;
  return `${String(y).padStart(4, '0')}-${String(m + 1).padStart(2, '0')}-01`;
}

/** The 42 days of a month sheet: from the Monday of the week holding the month's first day. */
export function monthCells(day: string): string[] {
  const start = mondayOf(firstOfMonth(day));
  return Array.from({ length: 42 }, (_, i) => addDays(start, i));
}

/** The range the scheduler loads for a selected day. */
export function loadedRange(day: string): { from: string; to: string } {
  const from = mondayOf(firstOfMonth(day));
  return { from, to: addDays(from, 42) };
}

export function weekDays(day: string): string[] {
  const monday = mondayOf(day);
  return Array.from({ length: 7 }, (_, i) => addDays(monday, i));
}

/** "Предыдущий период" (-1) and "Следующий период" (+1). */
export function shiftPeriod(day: string, mode: Mode, direction: 1 | -1): string {
  if (mode === 'DAY') return addDays(day, direction);
  if (mode === 'WEEK') return addDays(day, 7 * direction);
  return shiftMonth(day, direction);
}

export interface DayGrid {
  open: number;
  close: number;
  span: number;
  laneHeight: number;
  marks: number[];
}

export function dayGrid(opensMinute: number, closesMinute: number): DayGrid {
  const open = Math.min(1320, Math.max(0, opensMinute));
  const close = Math.min(1440, Math.max(open + 60, closesMinute));
  const span = close - open;
  const marks: number[] = [];
  for (let m = open; m <= close; m += 60) marks.push(m);
  return { open, close, span, laneHeight: Math.max(620, span * 1.1), marks };
}

/** Position in a lane as fractions of its height, or null when wholly outside the drawn hours. */
export function placeAppointment(
  startsAt: string,
  endsAt: string,
  day: string,
  grid: DayGrid,
): { top: number; height: number } | null {
  const midnight = midnightOf(day);
  const s = (toMs(startsAt) - midnight) / MINUTE_MS;
  const e = (toMs(endsAt) - midnight) / MINUTE_MS;
  if (e <= grid.open || s >= grid.close) return null;
  const top = Math.max(0, (s - grid.open) / grid.span);
  const height = Math.min(Math.max(0.05, (Math.min(grid.close, e) - Math.max(grid.open, s)) / grid.span), 1 - top);
  return { top, height };
}

/** Whether an appointment overlaps a Moscow day. */
export function overlapsDay(startsAt: string, endsAt: string, day: string): boolean {
  const midnight = midnightOf(day);
  return toMs(startsAt) < midnight + DAY_MS && toMs(endsAt) > midnight;
}

/** Whether the schedule's working days ("1,2,3,4,5,6", 1 Monday … 7 Sunday) hold the day. */
export function isWorkingDay(day: string, weekDays: string): boolean {
  const days = weekDays.split(',').map((piece) => Number(piece.trim()));
  return days.includes(weekdayIndex(day) + 1);
}

export function freeHourDisabled(day: string, mark: number, today: string, nowMinute: number, readOnly: boolean): boolean {
  return readOnly || day < today || (day === today && mark <= nowMinute);
}

/** The "now" line as a fraction of the lane, or null outside the drawn hours. */
export function nowLine(grid: DayGrid, nowMinute: number): number | null {
  if (nowMinute < grid.open || nowMinute > grid.close) return null;
  return (nowMinute - grid.open) / grid.span;
}

export const PALETTE: [string, string, string][] = [
  ['#d9f8e9', '#46c99e', '#21765e'],
  ['#deefff', '#5aabf6', '#266dae'],
  ['#fff1ca', '#f4bd4a', '#907022'],
  ['#f0e3ff', '#ae81e9', '#7a53a7'],
  ['#ffe4eb', '#ef7e99', '#b5526f'],
  ['#d8f5f9', '#48bac9', '#298895'],
];

export type WorkIcon = 'settings' | 'rotate' | 'wrench';

export function workIcon(workLabel: string): WorkIcon {
  const text = (workLabel ?? '').toLowerCase();
  if (['элект', 'аккум', 'диагност'].some((w) => text.includes(w))) return 'settings';
  if (['шиномонтаж', 'колес', 'резин'].some((w) => text.includes(w))) return 'rotate';
  return 'wrench';
}

export function durationMinutes(startsAt: string, endsAt: string): number {
  return Math.round((toMs(endsAt) - toMs(startsAt)) / MINUTE_MS);
}

export function clock(minute: number): string {
  return `${String(Math.floor(minute / 60)).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`;
}

export interface Appointment {
  id: string;
  startsAt: string;
  endsAt: string;
  status: string;
  clientName: string;
  phone: string;
  carLabel: string;
  workLabel: string;
  notes: string;
  resourceId: string;
  masterId: string | null;
  customerId: string | null;
  vehicleId: string | null;
  requestId: string | null;
  origin: string;
  priceRub: number | null;
  imagePath: string;
}

export interface Resource {
  id: string;
  name: string;
  kind: 'POST' | 'MASTER';
  active: boolean;
  branchId: string | null;
}

export interface CalendarFilters {
  branchId: string;
  masterId: string;
  bayId: string;
  work: string;
}

export const NO_FILTERS: CalendarFilters = { branchId: '', masterId: '', bayId: '', work: '' };

export function visibleBays(resources: Resource[], filters: CalendarFilters): Resource[] {
  return resources.filter(
    (r) =>
      r.kind === 'POST' &&
      r.active &&
      (!filters.branchId || r.branchId === filters.branchId) &&
      (!filters.bayId || r.id === filters.bayId),
  );
}

/** Not cancelled, on a visible bay, matching the master and work filters, by start. */
export function scheduledAppointments(items: Appointment[], bays: Resource[], filters: CalendarFilters): Appointment[] {
  const bayIds = new Set(bays.map((b) => b.id));
  return items
    .filter(
      (a) =>
        a.status !== 'CANCELLED' &&
        bayIds.has(a.resourceId) &&
        (!filters.masterId || a.masterId === filters.masterId) &&
        (!filters.work || a.workLabel === filters.work),
    )
    .sort((a, b) => toMs(a.startsAt) - toMs(b.startsAt));
}

export function workLabels(items: Appointment[]): string[] {
  return [...new Set(items.map((a) => a.workLabel).filter((w) => w && w.trim() !== ''))].sort((a, b) =>
    a.localeCompare(b, 'ru'),
  );
}
