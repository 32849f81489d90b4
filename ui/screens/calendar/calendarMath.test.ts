import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  dayGrid,
  dayOf,
  freeHourDisabled,
  isWorkingDay,
  loadedRange,
  minuteOf,
  monthCells,
  nowLine,
  overlapsDay,
  placeAppointment,
  scheduledAppointments,
  shiftPeriod,
  visibleBays,
  workIcon,
  type Appointment,
  type Resource,
} from './calendarMath';

// The test runner's own environment: TZ changes the zone Date uses for local time.
const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;
const originalZone = env.TZ;
afterAll(() => {
  env.TZ = originalZone;
});

// The same answers whatever zone the computer is in.
describe.each([
  ['Europe/Moscow', -180],
  ['America/Los_Angeles', 480],
  ['Asia/Vladivostok', -600],
  ['UTC', 0],
])('in the zone %s', (zone, offset) => {
  beforeAll(() => {
    env.TZ = zone;
  });

  it('really runs in that zone', () => {
    expect(new Date('2026-12-14T12:00:00Z').getTimezoneOffset()).toBe(offset);
  });
  const nineToSix = dayGrid(540, 1080);

  it.each([
    // [what, startsAt, endsAt, day, expected {top, height} or null]
    ['10:00–11:00', '2026-12-14T10:00:00+03:00', '2026-12-14T11:00:00+03:00', '2026-12-14', { top: 60 / 540, height: 60 / 540 }],
    ['08:30–09:30 starts at the top, half an hour high', '2026-12-14T05:30:00Z', '2026-12-14T06:30:00Z', '2026-12-14', { top: 0, height: 30 / 540 }],
    ['five minutes is drawn 5 % high', '2026-12-14T12:00:00+03:00', '2026-12-14T12:05:00+03:00', '2026-12-14', { top: 180 / 540, height: 0.05 }],
    ['17:58 to 18:10 never runs past the bottom', '2026-12-14T17:58:00+03:00', '2026-12-14T18:10:00+03:00', '2026-12-14', { top: 538 / 540, height: 2 / 540 }],
    ['wholly before opening is skipped', '2026-12-14T07:00:00+03:00', '2026-12-14T09:00:00+03:00', '2026-12-14', null],
    ['wholly after closing is skipped', '2026-12-14T18:00:00+03:00', '2026-12-14T19:00:00+03:00', '2026-12-14', null],
    ['written in UTC, late evening in Moscow', '2026-12-14T14:00:00Z', '2026-12-14T15:00:00Z', '2026-12-14', { top: 480 / 540, height: 60 / 540 }],
    ['on another Moscow day', '2026-12-14T22:00:00Z', '2026-12-14T23:00:00Z', '2026-12-14', null],
  ] as const)('%s', (_what, startsAt, endsAt, day, expected) => {
    const placed = placeAppointment(startsAt, endsAt, day, nineToSix);
    if (expected === null) {
      expect(placed).toBeNull();
    } else {
      expect(placed?.top).toBeCloseTo(expected.top, 9);
      expect(placed?.height).toBeCloseTo(expected.height, 9);
    }
  });

  it('draws an appointment crossing midnight on both days of a round-the-clock grid', () => {
    const allDay = dayGrid(0, 1440);
    const starts = '2026-12-14T22:00:00+03:00';
    const ends = '2026-12-15T02:00:00+03:00';
    expect(overlapsDay(starts, ends, '2026-12-14')).toBe(true);
    expect(overlapsDay(starts, ends, '2026-12-15')).toBe(true);
    expect(overlapsDay(starts, ends, '2026-12-16')).toBe(false);
    expect(placeAppointment(starts, ends, '2026-12-14', allDay)).toEqual({ top: 1320 / 1440, height: 120 / 1440 });
    expect(placeAppointment(starts, ends, '2026-12-15', allDay)).toEqual({ top: 0, height: 120 / 1440 });
    // On a 09:00–18:00 day the night part is outside the drawn hours.
    expect(placeAppointment(starts, ends, '2026-12-15', nineToSix)).toBeNull();
  });

  it('reads dates and minutes in Moscow time', () => {
    expect(dayOf('2026-12-13T21:30:00Z')).toBe('2026-12-14');
    expect(dayOf('2026-12-13T20:59:00Z')).toBe('2026-12-13');
    expect(minuteOf('2026-12-13T21:30:00Z')).toBe(30);
    expect(minuteOf('2026-12-14T09:15:00+03:00')).toBe(555);
  });

  it('counts ranges, weeks and months from Mondays', () => {
    expect(loadedRange('2026-12-13')).toEqual({ from: '2026-11-30', to: '2027-01-11' });
    expect(monthCells('2026-02-15')[0]).toBe('2026-01-26');
    expect(monthCells('2026-02-15')[41]).toBe('2026-03-08');
    expect(shiftPeriod('2026-01-31', 'MONTH', 1)).toBe('2026-02-01');
    expect(shiftPeriod('2026-01-01', 'MONTH', -1)).toBe('2025-12-01');
    expect(shiftPeriod('2026-03-29', 'DAY', 1)).toBe('2026-03-30');
    expect(shiftPeriod('2026-12-31', 'WEEK', 1)).toBe('2027-01-07');
  });
});

describe('the day grid', () => {
  it.each([
    ['09:00–18:00', 540, 1080, { open: 540, close: 1080, span: 540, laneHeight: 620, marks: 10 }],
    ['opens at 23:00: drawn from 22:00', 1380, 1440, { open: 1320, close: 1440, span: 120, laneHeight: 620, marks: 3 }],
    ['closes before it opens: one hour', 600, 480, { open: 600, close: 660, span: 60, laneHeight: 620, marks: 2 }],
    ['round the clock', 0, 1440, { open: 0, close: 1440, span: 1440, laneHeight: 1440 * 1.1, marks: 25 }],
  ])('%s', (_what, opens, closes, expected) => {
    const grid = dayGrid(opens, closes);
    expect({ ...grid, marks: grid.marks.length }).toEqual(expected);
  });

  it.each([
    ['2026-12-14', '1,2,3,4,5,6', true], // Monday
    ['2026-12-19', '1,2,3,4,5,6', true], // Saturday
    ['2026-12-20', '1,2,3,4,5,6', false], // Sunday
    ['2026-12-20', '7', true],
    ['2026-12-16', '1, 2', false],
    ['2026-12-15', '', false],
  ])('reads %s as a working day of "%s": %s', (day, weekDays, working) => {
    expect(isWorkingDay(day, weekDays)).toBe(working);
  });

  it('disables free hours of the past and those not later than now', () => {
    const today = '2026-12-14';
    const now = 14 * 60 + 20;
    expect([840, 900].map((m) => freeHourDisabled(today, m, today, now, false))).toEqual([true, false]);
    expect(freeHourDisabled('2026-12-13', 1000, today, now, false)).toBe(true);
    expect(freeHourDisabled('2026-12-15', 540, today, now, false)).toBe(false);
    expect(freeHourDisabled('2026-12-15', 540, today, now, true)).toBe(true);
    expect(nowLine(dayGrid(540, 1080), now)).toBeCloseTo(320 / 540, 9);
    expect(nowLine(dayGrid(540, 1080), 1100)).toBeNull();
  });

  it.each([
    ['Замена аккумулятора', 'settings'],
    ['Компьютерная ДИАГНОСТИКА', 'settings'],
    ['Шиномонтаж', 'rotate'],
    ['Замена резины', 'rotate'],
    ['Замена масла', 'wrench'],
  ])('work %s gets the icon %s', (label, icon) => {
    expect(workIcon(label)).toBe(icon);
  });
});

describe('scheduled appointments', () => {
  const bay = (id: string, branchId: string | null, active = true): Resource => ({ id, name: id, kind: 'POST', active, branchId });
  const resources = [bay('p1', 'b1'), bay('p2', 'b2'), bay('p3', 'b1', false), { ...bay('m1', 'b1'), kind: 'MASTER' as const }];
  const appt = (id: string, resourceId: string, startsAt: string, patch: Partial<Appointment> = {}): Appointment => ({
    id, startsAt, endsAt: startsAt, status: 'CONFIRMED', clientName: id, phone: '', carLabel: '', workLabel: 'Шиномонтаж',
    notes: '', resourceId, masterId: null, customerId: null, vehicleId: null, requestId: null, origin: 'CRM', priceRub: null,
    imagePath: '', ...patch,
  });
  const items = [
    appt('late', 'p1', '2026-12-14T15:00:00+03:00'),
    appt('early', 'p2', '2026-12-14T09:00:00+03:00', { masterId: 'm1' }),
    appt('cancelled', 'p1', '2026-12-14T10:00:00+03:00', { status: 'CANCELLED' }),
    appt('inactive bay', 'p3', '2026-12-14T11:00:00+03:00'),
    appt('oil', 'p1', '2026-12-14T12:00:00+03:00', { workLabel: 'Замена масла' }),
  ];
  it.each([
    [{}, ['early', 'oil', 'late']],
    [{ branchId: 'b1' }, ['oil', 'late']],
    [{ bayId: 'p2' }, ['early']],
    [{ masterId: 'm1' }, ['early']],
    [{ work: 'Замена масла' }, ['oil']],
  ])('with filters %o', (patch, ids) => {
    const filters = { branchId: '', masterId: '', bayId: '', work: '', ...patch };
    expect(scheduledAppointments(items, visibleBays(resources, filters), filters).map((a) => a.id)).toEqual(ids);
  });
});
