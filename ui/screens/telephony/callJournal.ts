// The call journal's pure parts: labels, filters over Moscow dates, the counters and the statistics.
import { moscowToday } from '../../shared/moscowTime';

export type Direction = 'INBOUND' | 'OUTBOUND';

export interface CallLead {
  id: string;
  name: string;
  phone: string | null;
  carLabel: string | null;
  customerId: string | null;
  appointmentId: string | null;
}

export interface Call {
  id: string;
  occurredAt: string;
  direction: Direction | string;
  outcome: string;
  durationSeconds: number | null;
  notes: string | null;
  hasRecordingReference: boolean;
  lead: CallLead;
}

export interface TelephonyState {
  connected: boolean;
  enabled: boolean;
  endpoint: string | null;
  updatedAt?: string | null;
}

const OUTCOME_LABELS: Record<string, string> = {
  ANSWERED: 'Принят',
  MISSED: 'Пропущен',
  NO_ANSWER: 'Без ответа',
};

/** The outcome's label; BUSY, OTHER and unknown codes show as the code. */
export function outcomeLabel(outcome: string): string {
  return OUTCOME_LABELS[outcome] ?? outcome;
}

export function directionLabel(direction: string): string {
  return direction === 'INBOUND' ? 'Входящий' : 'Исходящий';
}

export function durationText(seconds: number | null): string {
  return seconds === null || seconds === undefined ? 'Нет данных' : `${seconds} с`;
}

const MOSCOW_STAMP = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d+)?)?\+03:00$/;

/** The Moscow calendar date ("YYYY-MM-DD") of a moment, whatever the computer's zone. */
export function moscowDateOf(iso: string): string {
  // The server writes Moscow times with their +03:00 offset: such a date is already the Moscow one.
  if (MOSCOW_STAMP.test(iso)) return iso.slice(0, 10);
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? '' : moscowToday(date);
}

export interface JournalFilters {
  text: string;
  outcome: '' | 'ANSWERED' | 'MISSED' | 'NO_ANSWER' | 'BUSY';
  direction: '' | Direction;
  from: string;
  to: string;
}

export const NO_FILTERS: JournalFilters = { text: '', outcome: '', direction: '', from: '', to: '' };

/** A call with what the filters compare, worked out once per journal rather than on every keystroke. */
export interface IndexedCall {
  call: Call;
  day: string;
  name: string;
}

export function indexCalls(calls: readonly Call[]): IndexedCall[] {
  return calls.map((call) => ({ call, day: moscowDateOf(call.occurredAt), name: (call.lead.name ?? '').toLowerCase() }));
}

export function filterIndexed(index: readonly IndexedCall[], filters: JournalFilters): Call[] {
  const text = filters.text.trim();
  const lowered = text.toLowerCase();
  const shown: Call[] = [];
  for (const { call, day, name } of index) {
    if (filters.outcome && call.outcome !== filters.outcome) continue;
    if (filters.direction && call.direction !== filters.direction) continue;
    if (filters.from && day < filters.from) continue;
    if (filters.to && day > filters.to) continue;
    if (text && !(call.lead.phone ?? '').includes(text) && !name.includes(lowered)) continue;
    shown.push(call);
  }
  return shown;
}

export function filterCalls(calls: readonly Call[], filters: JournalFilters): Call[] {
  return filterIndexed(indexCalls(calls), filters);
}

const isMissed = (call: Call) => call.outcome === 'MISSED' || call.outcome === 'NO_ANSWER';

export interface Counters {
  inbound: number;
  missed: number;
  /** "<booked>/<inbound>" or "Нет данных" without inbound calls. */
  conversion: string;
}

export function countersOf(calls: readonly Call[]): Counters {
  const inbound = calls.filter((call) => call.direction === 'INBOUND');
  const booked = inbound.filter((call) => Boolean(call.lead.appointmentId)).length;
  return {
    inbound: inbound.length,
    missed: inbound.filter(isMissed).length,
    conversion: inbound.length === 0 ? 'Нет данных' : `${booked}/${inbound.length}`,
  };
}

export interface CallStats {
  total: number;
  answered: number;
  missed: number;
  others: number;
}

export function statsOf(calls: readonly Call[]): CallStats {
  const answered = calls.filter((call) => call.outcome === 'ANSWERED').length;
  const missed = calls.filter(isMissed).length;
  return { total: calls.length, answered, missed, others: Math.max(0, calls.length - answered - missed) };
}

/** Up to ten calls of the same lead, as the journal orders them. */
export function leadHistory(calls: readonly Call[], leadId: string): Call[] {
  return calls.filter((call) => call.lead.id === leadId).slice(0, 10);
}

export const SAMPLE_EVENT = {
  eventId: 'call-10001-completed',
  direction: 'INBOUND',
  outcome: 'MISSED',
  phone: '+79780000000',
  occurredAt: '2026-10-17T12:00:00+03:00',
  durationSeconds: 0,
};
