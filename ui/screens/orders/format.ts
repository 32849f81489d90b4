// Formatting of the work order screens: Moscow times in the ru-RU styles these screens use.
import { MOSCOW_ZONE } from '../../shared/moscowTime';

const SHORT = new Intl.DateTimeFormat('ru-RU', { timeZone: MOSCOW_ZONE, dateStyle: 'short', timeStyle: 'short' });
const MEDIUM = new Intl.DateTimeFormat('ru-RU', { timeZone: MOSCOW_ZONE, dateStyle: 'medium', timeStyle: 'short' });
const WITH_SECONDS = new Intl.DateTimeFormat('ru-RU', {
  timeZone: MOSCOW_ZONE,
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
});
const LOCAL = new Intl.DateTimeFormat('ru-RU', {
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
});

function shown(format: Intl.DateTimeFormat, value: unknown): string {
  if (typeof value !== 'string' || value === '') return '—';
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? '—' : format.format(date);
}

/** "13.12.2026, 14:05" in Moscow time. */
export const shortDateTime = (value: unknown) => shown(SHORT, value);
/** "13 дек. 2026 г., 14:05" in Moscow time. */
export const mediumDateTime = (value: unknown) => shown(MEDIUM, value);
/** "13.12.2026, 14:05:09" in Moscow time. */
export const dateTimeSeconds = (value: unknown) => shown(WITH_SECONDS, value);
/** Date and time in the computer's own zone. */
export const localDateTime = (value: unknown) => shown(LOCAL, value);
