import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  shiftDraftOf,
  statusStep,
  toggleDay,
  visibleAppointments,
  withBreakEnd,
  withBreakStart,
  DEFAULT_SHIFT,
  type StaffAppointment,
} from './staffModel';

const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;
const originalZone = env.TZ;
afterAll(() => {
  env.TZ = originalZone;
});

function appointment(id: string, startsAt: string): StaffAppointment {
  return { id, startsAt, clientName: 'К', carLabel: '', workLabel: 'Т', status: 'CONFIRMED', masterId: null, requestId: null };
}

describe.each(['America/Los_Angeles', 'Asia/Vladivostok', 'UTC'])('"Сегодня" in the zone %s', (zone) => {
  beforeAll(() => {
    env.TZ = zone;
  });

  // 00:10 on 14 December in Moscow is still the 13th in UTC and in Los Angeles.
  const now = new Date('2026-12-13T21:10:00Z');
  const list = [
    appointment('today-late', '2026-12-14T23:30:00+03:00'),
    appointment('yesterday-late', '2026-12-13T23:30:00+03:00'),
    appointment('today-early', '2026-12-14T00:00:00+03:00'),
    appointment('tomorrow', '2026-12-15T00:00:00+03:00'),
  ];

  it('keeps only the Moscow date of today, sorted by start', () => {
    expect(visibleAppointments(list, 'TODAY', now).map((a) => a.id)).toEqual(['today-early', 'today-late']);
  });

  it('"Все записи" keeps all, sorted by the start text', () => {
    expect(visibleAppointments(list, 'ALL', now).map((a) => a.id)).toEqual(['yesterday-late', 'today-early', 'today-late', 'tomorrow']);
  });
});

describe('status step', () => {
  it.each([
    ['CONFIRMED', { label: 'Клиент приехал', next: 'ARRIVED' }],
    ['ARRIVED', { label: 'Начать работу', next: 'IN_PROGRESS' }],
    ['IN_PROGRESS', { label: 'Завершить работу', next: 'DONE' }],
    ['DONE', null],
    ['CANCELLED', null],
    ['NO_SHOW', null],
  ])('%s', (status, step) => {
    expect(statusStep(status)).toEqual(step);
  });
});

describe('shift editor', () => {
  it.each([
    ['break start 13:00 with no end gives 13:00–14:00', withBreakStart(DEFAULT_SHIFT, '13:00'), [780, 840]],
    ['break end 14:00 with no start gives 13:00–14:00', withBreakEnd(DEFAULT_SHIFT, '14:00'), [780, 840]],
    ['a start keeps an end already set', withBreakStart({ ...DEFAULT_SHIFT, breakStartMinute: 780, breakEndMinute: 840 }, '12:30'), [750, 840]],
    ['emptying the end removes the whole break', withBreakEnd(withBreakStart(DEFAULT_SHIFT, '13:00'), ''), [null, null]],
    ['emptying the start removes the whole break', withBreakStart(withBreakStart(DEFAULT_SHIFT, '13:00'), ''), [null, null]],
  ])('%s', (_what, shift, [start, end]) => {
    expect([shift.breakStartMinute, shift.breakEndMinute]).toEqual([start, end]);
  });

  it('reads a stored shift and falls back to days 1 to 6, 09:00–18:00', () => {
    expect(shiftDraftOf(undefined)).toEqual({ weekDays: [1, 2, 3, 4, 5, 6], opensMinute: 540, closesMinute: 1080, breakStartMinute: null, breakEndMinute: null });
    expect(
      shiftDraftOf({ masterId: 'm', weekDays: '2,4,7', opensMinute: 600, closesMinute: 1200, breakStartMinute: 780, breakEndMinute: 840 }).weekDays,
    ).toEqual([2, 4, 7]);
  });

  it('checking a day keeps the list sorted', () => {
    expect(toggleDay([1, 5], 3, true)).toEqual([1, 3, 5]);
    expect(toggleDay([1, 3, 5], 3, false)).toEqual([1, 5]);
  });
});
