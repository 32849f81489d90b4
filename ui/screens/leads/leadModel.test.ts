import { describe, expect, it } from 'vitest';
import {
  boardPath,
  columnStats,
  decideStageChange,
  dropStage,
  ownerName,
  urgency,
  visibleLeads,
  EMPTY_FILTERS,
  type Lead,
  type QuickFilter,
  type Stage,
} from './leadModel';

const NOW = Date.parse('2026-12-13T12:00:00Z'); // 15:00 in Moscow
const HOUR = 3_600_000;

function lead(id: string, patch: Partial<Lead> = {}): Lead {
  return {
    id,
    name: id,
    phone: '',
    subject: 'Замена масла',
    carLabel: null,
    source: 'PHONE',
    stage: 'NEW',
    createdAt: new Date(NOW - 48 * HOUR).toISOString(),
    nextContactAt: null,
    assigneeId: null,
    appointmentId: null,
    appointmentStartsAt: null,
    orderId: null,
    orderNumber: null,
    totalRub: null,
    notes: null,
    calls: [],
    ...patch,
  };
}

describe('lead derivations', () => {
  it.each([
    ['reminder passed an hour ago', { nextContactAt: new Date(NOW - HOUR).toISOString() }, 'Просрочен звонок'],
    ['due in 23 hours, tomorrow', { nextContactAt: new Date(NOW + 23 * HOUR).toISOString() }, 'Перезвонить сегодня'],
    ['due in 25 hours', { nextContactAt: new Date(NOW + 25 * HOUR).toISOString() }, null],
    ['won with a past reminder', { stage: 'WON' as Stage, nextContactAt: new Date(NOW - HOUR).toISOString() }, null],
    ['no reminder', {}, null],
  ])('%s', (_name, patch, label) => {
    expect(urgency(lead('a', patch), NOW)?.label ?? null).toBe(label);
  });

  it('names the owner by user, master, phone or "Не назначен"', () => {
    const staff = [
      { id: 's1', user: { name: 'Ольга' } },
      { id: 's2', user: null, master: { name: 'Иван' } },
      { id: 's3', phone: '+79990001122' },
    ];
    expect(['s1', 's2', 's3', 'gone', null].map((id) => ownerName(lead('a', { assigneeId: id }), staff))).toEqual([
      'Ольга',
      'Иван',
      '+79990001122',
      'Не назначен',
      'Не назначен',
    ]);
  });

  const items = [
    lead('old'),
    lead('today', { createdAt: new Date(NOW - HOUR).toISOString(), assigneeId: 's1' }),
    lead('late', { nextContactAt: new Date(NOW - HOUR).toISOString(), createdAt: new Date(NOW - 90 * HOUR).toISOString() }),
    lead('booked', { stage: 'BOOKED', appointmentId: 'ap', createdAt: new Date(NOW - 3 * HOUR).toISOString() }),
    lead('lost', { stage: 'LOST', createdAt: new Date(NOW - 2 * HOUR).toISOString() }),
    // 23:30 Moscow yesterday is not today even where the computer's clock says otherwise.
    lead('yesterday', { createdAt: '2026-12-12T20:30:00Z' }),
  ];
  it.each<[QuickFilter, string[]]>([
    ['ALL', ['late', 'today', 'lost', 'booked', 'yesterday', 'old']],
    ['TODAY', ['today', 'lost', 'booked']],
    ['OVERDUE', ['late']],
    ['NO_OWNER', ['late', 'booked', 'yesterday', 'old']],
    ['NO_BOOKING', ['late', 'today', 'yesterday', 'old']],
  ])('quick filter %s keeps overdue first, then newest', (quick, ids) => {
    expect(visibleLeads(items, quick, NOW).map((l) => l.id)).toEqual(ids);
  });

  it.each<[Stage, Partial<Lead>, Stage, string]>([
    ['NEW', {}, 'NEW', 'NOTHING'],
    ['NEW', {}, 'BOOKED', 'BOOK_FIRST'],
    ['CONTACTED', {}, 'IN_PROGRESS', 'BOOK_FIRST'],
    ['CONTACTED', { appointmentId: 'ap' }, 'BOOKED', 'SEND'],
    ['NEW', {}, 'LOST', 'CONFIRM'],
    ['BOOKED', { appointmentId: 'ap' }, 'WON', 'CONFIRM'],
    ['NEW', {}, 'QUOTED', 'SEND'],
  ])('from %s %o to %s: %s', (from, patch, to, decision) => {
    expect(decideStageChange(lead('a', { stage: from, ...patch }), to)).toBe(decision);
  });

  it('maps drops on columns to stages', () => {
    expect(['NEW', 'CONTACTED', 'BOOKED', 'IN_PROGRESS', 'CLOSED'].map((c) => dropStage(c as never))).toEqual([
      'NEW',
      'CONTACTED',
      'BOOKED',
      'IN_PROGRESS',
      'WON',
    ]);
  });

  it('sums columns and shares of the visible leads', () => {
    const stats = columnStats([
      lead('a'),
      lead('b'),
      lead('c', { stage: 'QUOTED' }),
      lead('d', { stage: 'WON', totalRub: 5000 }),
      lead('e', { stage: 'LOST' }),
      lead('f', { stage: 'WON', totalRub: 2500 }),
    ]);
    expect(stats.map((s) => [s.column.id, s.leads.length, s.totalRub, s.width, s.percent])).toEqual([
      ['NEW', 2, 0, 2 / 3, 33],
      ['CONTACTED', 1, 0, 1 / 3, 17],
      ['BOOKED', 0, 0, 0, 0],
      ['IN_PROGRESS', 0, 0, 0, 0],
      ['CLOSED', 3, 7500, 1, 50],
    ]);
    expect(columnStats([]).every((s) => s.percent === 0 && s.width === 0)).toBe(true);
  });

  it('builds the board query, leaving out empty filters and cutting the search', () => {
    expect(boardPath(EMPTY_FILTERS)).toBe('/partner/native-crm/leads/board');
    expect(boardPath({ ...EMPTY_FILTERS, q: `  ${'я'.repeat(120)} `, source: 'PHONE', from: '2026-12-01' })).toBe(
      `/partner/native-crm/leads/board?q=${encodeURIComponent('я'.repeat(100))}&source=PHONE&from=2026-12-01`,
    );
  });
});
