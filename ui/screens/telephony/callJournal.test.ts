import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { countersOf, filterCalls, NO_FILTERS, outcomeLabel, statsOf, type Call, type JournalFilters } from './callJournal';
import { statSlices } from './CallStats';

let n = 0;
function call(patch: Partial<Call> & { name?: string; phone?: string; appointmentId?: string | null }): Call {
  n += 1;
  const { name = 'Пётр Звонарёв', phone = '+79990003333', appointmentId = null, ...rest } = patch;
  return {
    id: `c${n}`,
    occurredAt: '2026-03-01T12:00:00+03:00',
    direction: 'INBOUND',
    outcome: 'ANSWERED',
    durationSeconds: 10,
    notes: null,
    hasRecordingReference: false,
    lead: { id: `l-${phone}`, name, phone, carLabel: null, customerId: null, appointmentId },
    ...rest,
  };
}

const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;
const originalZone = env.TZ;
afterAll(() => {
  env.TZ = originalZone;
});

describe.each(['Europe/Moscow', 'America/Los_Angeles', 'Asia/Vladivostok'])('journal filters in the zone %s', (zone) => {
  beforeAll(() => {
    env.TZ = zone;
  });
  const lateEvening = call({ occurredAt: '2026-03-01T20:30:00Z' }); // 23:30 in Moscow on 1 March
  const nextMorning = call({ occurredAt: '2026-03-01T21:30:00Z' }); // 00:30 in Moscow on 2 March
  // As the server writes them: Moscow time with its offset.
  const lastMoment = call({ occurredAt: '2026-03-01T23:59:59.999+03:00' });
  const firstMoment = call({ occurredAt: '2026-03-02T00:00:00.000+03:00' });
  const calls = [lateEvening, nextMorning, lastMoment, firstMoment];

  it.each([
    ['1 March only', { from: '2026-03-01', to: '2026-03-01' }, [lateEvening, lastMoment]],
    ['from 2 March', { from: '2026-03-02' }, [nextMorning, firstMoment]],
    ['up to 1 March', { to: '2026-03-01' }, [lateEvening, lastMoment]],
    ['no dates', {}, calls],
  ])('%s', (_what, dates, expected) => {
    expect(filterCalls(calls, { ...NO_FILTERS, ...dates })).toEqual(expected);
  });
});

describe('journal filters', () => {
  const ivan = call({ name: 'Иван ПЕТРОВ', phone: '+79161234567', outcome: 'MISSED' });
  const olga = call({ name: 'Ольга', phone: '+79997654321', direction: 'OUTBOUND', outcome: 'BUSY' });
  const calls = [ivan, olga];
  it.each<[string, Partial<JournalFilters>, Call[]]>([
    ['a phone fragment', { text: '1234' }, [ivan]],
    ['a name in another case', { text: 'петров' }, [ivan]],
    ['a name fragment in capitals', { text: 'ОЛЬ' }, [olga]],
    ['text that matches nobody', { text: 'Сидоров' }, []],
    ['busy outcome', { outcome: 'BUSY' }, [olga]],
    ['outbound direction', { direction: 'OUTBOUND' }, [olga]],
    ['missed and inbound', { outcome: 'MISSED', direction: 'INBOUND' }, [ivan]],
  ])('%s', (_what, filters, expected) => {
    expect(filterCalls(calls, { ...NO_FILTERS, ...filters })).toEqual(expected);
  });
});

describe('counters and statistics', () => {
  it('reads no data for conversion with only outbound calls', () => {
    const outbound = [call({ direction: 'OUTBOUND', appointmentId: 'a1' }), call({ direction: 'OUTBOUND' })];
    expect(countersOf(outbound)).toEqual({ inbound: 0, missed: 0, conversion: 'Нет данных' });
  });

  it('counts missed and no-answer inbound calls and booked leads among inbound', () => {
    const calls = [
      call({ outcome: 'MISSED' }),
      call({ outcome: 'NO_ANSWER', appointmentId: 'a1' }),
      call({ outcome: 'ANSWERED', appointmentId: 'a2' }),
      call({ outcome: 'MISSED', direction: 'OUTBOUND', appointmentId: 'a3' }),
    ];
    expect(countersOf(calls)).toEqual({ inbound: 3, missed: 2, conversion: '2/3' });
  });

  it('puts BUSY among the others and shows its code', () => {
    const calls = [call({ outcome: 'BUSY' }), call({ outcome: 'ANSWERED' }), call({ outcome: 'NO_ANSWER', direction: 'OUTBOUND' })];
    expect(statsOf(calls)).toEqual({ total: 3, answered: 1, missed: 1, others: 1 });
    expect(outcomeLabel('BUSY')).toBe('BUSY');
    expect(outcomeLabel('NO_ANSWER')).toBe('Без ответа');
  });

  it('draws the ring from answered through missed to the others', () => {
    const slices = statSlices(1, 2, 4);
    expect(slices.map((s) => [s.key, s.from, s.to, s.colour])).toEqual([
      ['answered', 0, 25, '#0dbb8f'],
      ['missed', 25, 75, '#ff6c78'],
      ['others', 75, 100, '#8ca9cb'],
    ]);
    expect(statSlices(0, 3, 3).map((s) => s.key)).toEqual(['missed']);
  });
});
