// The booking schedule as the settings tab edits it: defaults for missing values, the day set, HH:MM.

export interface ScheduleConfig {
  enabled?: unknown;
  weekDays?: unknown;
  opensMinute?: unknown;
  closesMinute?: unknown;
  stepMinutes?: unknown;
  durationMin?: unknown;
  horizonDays?: unknown;
}

export interface ScheduleForm {
  enabled: boolean;
  weekDays: string;
  opensMinute: number;
  closesMinute: number;
  stepMinutes: number;
  durationMin: number;
  horizonDays: number;
}

export const SCHEDULE_TEMPLATE: ScheduleForm = {
  enabled: false,
  weekDays: '1,2,3,4,5,6',
  opensMinute: 540,
  closesMinute: 1080,
  stepMinutes: 30,
  durationMin: 60,
  horizonDays: 14,
};

export const DAY_LABELS = ['Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб', 'Вс'];

function numberOr(value: unknown, fallback: number): number {
  if (value === null || value === undefined || value === '') return fallback;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : fallback;
}

/** The form of a saved schedule, or the template while none is saved; only a literal true enables. */
export function scheduleForm(config: ScheduleConfig | null | undefined): ScheduleForm {
  const c = config ?? {};
  const days = typeof c.weekDays === 'string' && c.weekDays.trim() !== '' ? c.weekDays : SCHEDULE_TEMPLATE.weekDays;
  return {
    enabled: c.enabled === true,
    weekDays: days,
    opensMinute: numberOr(c.opensMinute, SCHEDULE_TEMPLATE.opensMinute),
    closesMinute: numberOr(c.closesMinute, SCHEDULE_TEMPLATE.closesMinute),
    stepMinutes: numberOr(c.stepMinutes, SCHEDULE_TEMPLATE.stepMinutes),
    durationMin: numberOr(c.durationMin, SCHEDULE_TEMPLATE.durationMin),
    horizonDays: numberOr(c.horizonDays, SCHEDULE_TEMPLATE.horizonDays),
  };
}

/** The day numbers of the list that are whole numbers from 1 to 7. */
export function dayNumbers(weekDays: string): number[] {
  return weekDays
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '')
    .map(Number)
    .filter((day) => Number.isInteger(day) && day >= 1 && day <= 7);
}

/** Ticks or unticks a day: the list rebuilt as a sorted set joined by ",". */
export function toggleDay(weekDays: string, day: number, on: boolean): string {
  const set = new Set(dayNumbers(weekDays));
  if (on) set.add(day);
  else set.delete(day);
  return [...set].sort((a, b) => a - b).join(',');
}

export function clockText(minute: number): string {
  const m = Math.max(0, Math.round(minute));
  return `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
}

/** HH:MM as minutes after midnight, or null. */
export function minutesOfClock(text: string): number | null {
  const match = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!match) return null;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  if (hours > 24 || minutes > 59) return null;
  return hours * 60 + minutes;
}

/** The body of the save call. */
export function scheduleBody(form: ScheduleForm) {
  return {
    enabled: form.enabled,
    weekDays: dayNumbers(form.weekDays),
    opensMinute: form.opensMinute,
    closesMinute: form.closesMinute,
    stepMinutes: form.stepMinutes,
    durationMin: form.durationMin,
    horizonDays: form.horizonDays,
  };
}

/** Whether the branch form may be sent: trimmed name and city of 2 characters or more, address of 5. */
export function branchFormReady(name: string, city: string, address: string): boolean {
  return name.trim().length >= 2 && city.trim().length >= 2 && address.trim().length >= 5;
}
