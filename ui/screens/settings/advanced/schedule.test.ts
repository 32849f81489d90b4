import { describe, expect, it } from 'vitest';
import { branchFormReady, clockText, minutesOfClock, scheduleBody, scheduleForm, toggleDay } from './schedule';

describe('schedule form', () => {
  it.each([
    ['no saved schedule', null, { enabled: false, weekDays: '1,2,3,4,5,6', opensMinute: 540, closesMinute: 1080, stepMinutes: 30, durationMin: 60, horizonDays: 14 }],
    ['empty and non-numeric values', { enabled: 'true', weekDays: '', opensMinute: 'abc', closesMinute: null, stepMinutes: '', durationMin: 45, horizonDays: '30' },
      { enabled: false, weekDays: '1,2,3,4,5,6', opensMinute: 540, closesMinute: 1080, stepMinutes: 30, durationMin: 45, horizonDays: 30 }],
    ['a saved schedule', { enabled: true, weekDays: '1,3', opensMinute: 480, closesMinute: 1200, stepMinutes: 15, durationMin: 90, horizonDays: 7 },
      { enabled: true, weekDays: '1,3', opensMinute: 480, closesMinute: 1200, stepMinutes: 15, durationMin: 90, horizonDays: 7 }],
  ])('%s', (_name, config, expected) => {
    expect(scheduleForm(config)).toEqual(expected);
  });

  it.each([
    ['1,2,3,4,5,6', 6, false, '1,2,3,4,5'],
    ['1,2,3,4,5', 7, true, '1,2,3,4,5,7'],
    ['7,1', 3, true, '1,3,7'],
    ['1,2', 2, true, '1,2'],
    ['3', 3, false, ''],
    ['1,x,9,2', 5, true, '1,2,5'],
  ])('days %s toggling %d (%s) give %s', (days, day, on, expected) => {
    expect(toggleDay(days, day, on)).toBe(expected);
  });

  it('unticking Saturday and ticking Sunday sends 1,2,3,4,5,7 as numbers', () => {
    const days = toggleDay(toggleDay('1,2,3,4,5,6', 6, false), 7, true);
    expect(scheduleBody({ ...scheduleForm(null), weekDays: days }).weekDays).toEqual([1, 2, 3, 4, 5, 7]);
    expect(scheduleBody({ ...scheduleForm(null), weekDays: '' }).weekDays).toEqual([]);
  });

  it.each([
    ['09:00', 540],
    ['18:30', 1110],
    ['00:00', 0],
    ['9:5', null],
    ['25:00', null],
    ['', null],
  ])('clock %s is %s minutes', (text, minutes) => {
    expect(minutesOfClock(text)).toBe(minutes);
    if (minutes !== null) expect(clockText(minutes)).toBe(text);
  });

  it.each([
    ['Север', 'Казань', 'Ленина 5', true],
    ['Север', 'Казань', 'Лен4', false],
    [' С ', 'Казань', 'Ленина 5', false],
    ['Север', ' К', 'Ленина 5', false],
    ['Север', 'Казань', '  Ленин  ', true],
  ])('branch %s, %s, %s ready: %s', (name, city, address, ready) => {
    expect(branchFormReady(name, city, address)).toBe(ready);
  });
});
