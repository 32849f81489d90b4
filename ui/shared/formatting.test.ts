import { describe, expect, it } from 'vitest';
import { formatKopecks, formatRub, formatRubAmount, formatRubExact, parseRub } from './money';
import {
  formatMoscowDate,
  formatMoscowDayMonthTime,
  formatMoscowDateTime,
  formatMoscowDateTimeSeconds,
  formatMoscowMediumDateTime,
  formatMoscowShortDate,
  fromMoscowInput,
  moscowToday,
  toMoscowInput,
} from './moscowTime';
import { newOperationToken, UUID_V4 } from './operationToken';

const spaces = (text: string) => text.replace(/[\u00a0\u202f]/g, ' ');

describe('money', () => {
  it.each([
    [formatRub, 1234567, '1 234 567 ₽'],
    [formatRub, 0, '0 ₽'],
    [formatRub, '1500', '1 500 ₽'],
    [formatRub, null, '—'],
    [formatRub, 'abc', '—'],
    [formatRubAmount, 1234567, '1 234 567'],
    [formatRubAmount, undefined, '—'],
    [formatRubExact, 1234.5, '1 234,5 ₽'],
    [formatKopecks, 123450, '1 234,50 ₽'],
    [formatKopecks, 5, '0,05 ₽'],
  ])('%#: %j', (format, value, shown) => {
    expect(spaces(format(value))).toBe(shown);
  });

  it.each([
    ['1 234,50', 1234.5],
    ['1500 ₽', 1500],
    ['-20', -20],
    ['12,3,4', null],
    ['', null],
  ])('parses %j', (text, value) => {
    expect(parseRub(text)).toBe(value);
  });
});

describe('Moscow time', () => {
  it('shows a moment in Moscow whatever the zone of the machine', () => {
    expect(formatMoscowDateTime('2026-12-13T21:30:00Z')).toBe('14.12.2026, 00:30');
    expect(formatMoscowDateTime('')).toBe('—');
  });

  it.each([
    [formatMoscowDate, '13.12.2026'],
    [formatMoscowDateTime, '13.12.2026, 14:05'],
    [formatMoscowDateTimeSeconds, '13.12.2026, 14:05:09'],
    [formatMoscowMediumDateTime, '13 дек. 2026 г., 14:05'],
    [formatMoscowShortDate, '13.12.26'],
  ])('%#: shows a moment of 11:05:09 UTC in its style', (format, shown) => {
    expect(spaces(format('2026-12-13T11:05:09Z'))).toBe(shown);
    expect(format(null)).toBe('—');
    expect(format('not a date')).toBe('—');
  });

  it('shows day, month, hours and minutes without the year, and nothing for an unreadable time', () => {
    expect(spaces(formatMoscowDayMonthTime('2026-12-31T21:05:09Z'))).toBe('01.01, 00:05');
    expect(formatMoscowDayMonthTime('not a date')).toBe('');
    expect(formatMoscowDayMonthTime(undefined)).toBe('');
  });

  it('computes today in UTC+03:00', () => {
    expect(moscowToday(new Date('2026-12-13T20:59:00Z'))).toBe('2026-12-13');
    expect(moscowToday(new Date('2026-12-13T21:00:00Z'))).toBe('2026-12-14');
  });

  it('reads and writes date-and-time inputs in UTC+03:00', () => {
    expect(toMoscowInput('2026-12-13T07:05:00Z')).toBe('2026-12-13T10:05');
    expect(fromMoscowInput('2026-12-13T10:05')).toBe('2026-12-13T07:05:00.000Z');
    expect(fromMoscowInput('2026-12-13')).toBeNull();
  });
});

describe('operation tokens', () => {
  it('are distinct version 4 UUIDs', () => {
    const tokens = new Set(Array.from({ length: 50 }, newOperationToken));
    expect(tokens.size).toBe(50);
    for (const token of tokens) expect(token).toMatch(UUID_V4);
  });
});
