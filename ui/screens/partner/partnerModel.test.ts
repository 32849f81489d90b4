import { describe, expect, it } from 'vitest';
import {
  accountRefusal,
  analyticsBars,
  decideView,
  engineLine,
  NO_ACCOUNT,
  repairActions,
  responseTime,
  type AccountRead,
} from './partnerModel';

const loaded = (data: unknown): AccountRead => ({ loading: false, data, error: '' });
const refused = (status: number): AccountRead => ({ loading: false, data: undefined, error: accountRefusal({}, status) });

describe('the view a user gets', () => {
  it.each<[string, string, string | null, AccountRead, string]>([
    ['station with an account', 'SERVICE', null, loaded({ name: 'Мотор' }), 'owner'],
    ['station answered 404', 'SERVICE', null, refused(404), 'manager'],
    ['station answered 403', 'SERVICE', null, refused(403), 'manager'],
    ['station answered nothing', 'SERVICE', null, loaded(null), 'manager'],
    ['station answered an empty object', 'SERVICE', null, loaded({}), 'manager'],
    ['station answered 500', 'SERVICE', null, refused(500), 'error'],
    ['station while loading', 'SERVICE', null, { loading: true, data: undefined, error: '' }, 'loading'],
    ['delegated manager', 'CLIENT', 'TEST_MANAGER', refused(403), 'manager'],
    ['mechanic', 'CLIENT', 'MECHANIC', loaded(null), 'staff-redirect'],
    ['dispatcher', 'CLIENT', 'DISPATCHER', loaded({ name: 'x' }), 'staff-redirect'],
  ])('%s', (_what, role, staffRole, account, kind) => {
    expect(decideView({ role }, staffRole, account).kind).toBe(kind);
  });

  it('marks 403 and 404 apart from other refusals', () => {
    expect(accountRefusal({}, 404)).toBe(NO_ACCOUNT);
    expect(accountRefusal({}, 502)).toBe('Не удалось загрузить профиль СТО');
  });
});

describe('analytics', () => {
  it('draws the last 30 of 45 days scaled to the largest of all 45', () => {
    const series = Array.from({ length: 45 }, (_, i) => ({ date: `d${i}`, offers: i === 0 ? 20 : 10, completed: i === 44 ? 5 : 0 }));
    const bars = analyticsBars(series);
    expect(bars).toHaveLength(30);
    expect(bars[0].date).toBe('d15');
    expect(bars[29]).toEqual({ date: 'd44', offersPx: 28, completedPx: 14, title: 'd44: 10 предложений, 5 ремонтов' });
    expect(bars[0].completedPx).toBe(2);
  });

  it('keeps the minimum heights on an empty series', () => {
    expect(analyticsBars([{ date: 'd', offers: 0, completed: 0 }])[0]).toMatchObject({ offersPx: 3, completedPx: 2 });
  });

  it.each([
    [59, '59 мин'],
    [90, '1.5 ч'],
    [0, '0 мин'],
    [600, '10.0 ч'],
  ])('reads a response of %i minutes as %s', (minutes, text) => {
    expect(responseTime(minutes)).toBe(text);
  });
});

describe('requests', () => {
  it('joins the engine parts that are present', () => {
    expect(engineLine({ engineVolumeL: 1.6, powerHp: 123, fuel: 'бензин', engineCode: 'G4FG' })).toBe('1.6 л · 123 л.с. · бензин · G4FG');
    expect(engineLine({ powerHp: 150 })).toBe('150 л.с.');
    expect(engineLine({})).toBe('');
  });

  it.each([
    ['accepted, booked', 'BOOKED', 'ACCEPTED', ['Начать работу', 'Отменить']],
    ['accepted, in progress', 'IN_PROGRESS', 'ACCEPTED', ['Завершить']],
    ['accepted, done', 'DONE', 'ACCEPTED', []],
    ['rejected, booked', 'BOOKED', 'REJECTED', []],
  ])('offers the repair buttons of %s', (_what, status, offer, labels) => {
    expect(repairActions({ id: 'r', title: 't', status, offers: [{ status: offer }] }).map((a) => a.label)).toEqual(labels);
  });
});
