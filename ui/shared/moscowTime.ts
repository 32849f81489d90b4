// Dates and times in the Moscow zone whatever the computer's own zone.

export const MOSCOW_ZONE = 'Europe/Moscow';
const MOSCOW_OFFSET_MS = 3 * 60 * 60 * 1000;

const DATE = new Intl.DateTimeFormat('ru-RU', { timeZone: MOSCOW_ZONE, day: '2-digit', month: '2-digit', year: 'numeric' });
const TIME = new Intl.DateTimeFormat('ru-RU', { timeZone: MOSCOW_ZONE, hour: '2-digit', minute: '2-digit' });
const DATE_TIME_OPTIONS: Intl.DateTimeFormatOptions = {
  timeZone: MOSCOW_ZONE,
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
};
const DATE_TIME = new Intl.DateTimeFormat('ru-RU', DATE_TIME_OPTIONS);
const DATE_TIME_SECONDS = new Intl.DateTimeFormat('ru-RU', { ...DATE_TIME_OPTIONS, second: '2-digit' });
const MEDIUM_DATE_TIME = new Intl.DateTimeFormat('ru-RU', { timeZone: MOSCOW_ZONE, dateStyle: 'medium', timeStyle: 'short' });
const SHORT_DATE = new Intl.DateTimeFormat('ru-RU', { timeZone: MOSCOW_ZONE, day: '2-digit', month: '2-digit', year: '2-digit' });
const OWN_ZONE_DATE_TIME_SECONDS = new Intl.DateTimeFormat('ru-RU', { ...DATE_TIME_OPTIONS, timeZone: undefined, second: '2-digit' });
const DAY_MONTH_TIME = new Intl.DateTimeFormat('ru-RU', {
  timeZone: MOSCOW_ZONE,
  day: '2-digit',
  month: '2-digit',
  hour: '2-digit',
  minute: '2-digit',
});
const LONG_DATE = new Intl.DateTimeFormat('ru-RU', { timeZone: MOSCOW_ZONE, day: 'numeric', month: 'long', year: 'numeric' });
const WEEKDAY_DATE = new Intl.DateTimeFormat('ru-RU', {
  timeZone: MOSCOW_ZONE,
  weekday: 'long',
  day: 'numeric',
  month: 'long',
  year: 'numeric',
});

function toDate(value: unknown): Date | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  if (value === '') return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

const shown =
  (format: Intl.DateTimeFormat, unreadable = '—') =>
  (value: unknown): string => {
    const date = toDate(value);
    return date ? format.format(date) : unreadable;
  };

/** "13.12.2026" */
export const formatMoscowDate = shown(DATE);
/** "14:05" */
export const formatMoscowTime = shown(TIME);
/** "13.12.2026, 14:05" */
export const formatMoscowDateTime = shown(DATE_TIME);
/** "13.12.2026, 14:05:09" */
export const formatMoscowDateTimeSeconds = shown(DATE_TIME_SECONDS);
/** "13 дек. 2026 г., 14:05" */
export const formatMoscowMediumDateTime = shown(MEDIUM_DATE_TIME);
/** "13.12.26" */
export const formatMoscowShortDate = shown(SHORT_DATE);
/** "13.12.2026, 14:05:09" in the computer's own zone, for the few places that show that. */
export const formatOwnZoneDateTimeSeconds = shown(OWN_ZONE_DATE_TIME_SECONDS);
/** "13.12, 14:05"; an unreadable time gives an empty text. */
export const formatMoscowDayMonthTime = shown(DAY_MONTH_TIME, '');
/** "13 декабря 2026 г." */
export const formatMoscowLongDate = shown(LONG_DATE);
/** "воскресенье, 13 декабря 2026 г." */
export const formatMoscowWeekdayDate = shown(WEEKDAY_DATE);

function moscowParts(date: Date) {
  const shifted = new Date(date.getTime() + MOSCOW_OFFSET_MS).toISOString();
  return { day: shifted.slice(0, 10), minute: shifted.slice(11, 16) };
}

/** Today's date in UTC+03:00 as "YYYY-MM-DD". */
export function moscowToday(now: Date = new Date()): string {
  return moscowParts(now).day;
}

/** A moment as the value of a date-and-time input in UTC+03:00 ("YYYY-MM-DDTHH:MM"). */
export function toMoscowInput(value: unknown): string {
  const date = toDate(value);
  if (!date) return '';
  const { day, minute } = moscowParts(date);
  return `${day}T${minute}`;
}

/** A date-and-time input value read as UTC+03:00, as an ISO moment; null when incomplete. */
export function fromMoscowInput(value: string): string | null {
  const match = /^(\d{4}-\d{2}-\d{2})T(\d{2}:\d{2})$/.exec(value.trim());
  if (!match) return null;
  const date = new Date(`${match[1]}T${match[2]}:00+03:00`);
  return Number.isNaN(date.getTime()) ? null : date.toISOString();
}
