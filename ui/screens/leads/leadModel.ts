// Leads: stages, sources, board columns and what the screen derives from a lead.
import { moscowToday } from '../../shared/moscowTime';

export type Stage = 'NEW' | 'CONTACTED' | 'QUOTED' | 'BOOKED' | 'IN_PROGRESS' | 'WON' | 'LOST';
export type Tone = 'blue' | 'amber' | 'teal' | 'gray' | 'red';

export interface LeadCall {
  id: string;
  occurredAt: string;
  outcome: string;
  notes?: string | null;
}

export interface Lead {
  id: string;
  name: string;
  phone: string;
  subject: string;
  carLabel: string | null;
  source: string;
  stage: Stage;
  createdAt: string;
  nextContactAt: string | null;
  assigneeId: string | null;
  appointmentId: string | null;
  appointmentStartsAt: string | null;
  orderId: string | null;
  orderNumber: number | null;
  totalRub: number | null;
  notes: string | null;
  calls: LeadCall[];
  customerId?: string | null;
  vehicleId?: string | null;
}

export interface StaffMember {
  id: string;
  user?: { name?: string | null } | null;
  master?: { name?: string | null } | null;
  phone?: string | null;
}

export interface MissedCall {
  id: string;
  phone: string;
  name: string;
  occurredAt: string;
}

export interface LeadBoard {
  items: Lead[];
  staff: StaffMember[];
  branches: { id: string; name: string }[];
  missedCalls: MissedCall[];
  truncated: boolean;
  filterNote: string | null;
}

export const SOURCES: [string, string][] = [
  ['MANUAL', 'Вручную'],
  ['PHONE', 'Звонок'],
  ['WEBSITE', 'С сайта'],
  ['WALKIN', 'Лично'],
  ['MESSENGER', 'Мессенджер'],
  ['OTHER', 'Другой'],
];

export const STAGES: [Stage, string, Tone][] = [
  ['NEW', 'Новая', 'blue'],
  ['CONTACTED', 'Связались', 'amber'],
  ['QUOTED', 'Расчёт', 'amber'],
  ['BOOKED', 'Записан', 'teal'],
  ['IN_PROGRESS', 'В работе', 'amber'],
  ['WON', 'Успешно закрыта', 'teal'],
  ['LOST', 'Отказ', 'gray'],
];

export type ColumnId = 'NEW' | 'CONTACTED' | 'BOOKED' | 'IN_PROGRESS' | 'CLOSED';

export interface Column {
  id: ColumnId;
  label: string;
  stages: Stage[];
  tone: string;
  bar: string;
}

export const COLUMNS: Column[] = [
  { id: 'NEW', label: 'Новые', stages: ['NEW'], tone: 'blue', bar: '#2e88f5' },
  { id: 'CONTACTED', label: 'Подтверждение', stages: ['CONTACTED', 'QUOTED'], tone: 'sand', bar: '#0cb5b1' },
  { id: 'BOOKED', label: 'Записаны', stages: ['BOOKED'], tone: 'mint', bar: '#f3b62e' },
  { id: 'IN_PROGRESS', label: 'В работе', stages: ['IN_PROGRESS'], tone: 'indigo', bar: '#fc984d' },
  { id: 'CLOSED', label: 'Закрыты', stages: ['WON', 'LOST'], tone: 'green', bar: '#19b685' },
];

export const CALL_DIRECTIONS: [string, string][] = [
  ['OUTBOUND', 'Исходящий'],
  ['INBOUND', 'Входящий'],
];

export const CALL_OUTCOMES: [string, string][] = [
  ['ANSWERED', 'Разговор состоялся'],
  ['MISSED', 'Пропущен'],
  ['NO_ANSWER', 'Не ответил'],
  ['BUSY', 'Занято'],
  ['OTHER', 'Другое'],
];

export type QuickFilter = 'ALL' | 'TODAY' | 'OVERDUE' | 'NO_OWNER' | 'NO_BOOKING';

export const QUICK_FILTERS: [QuickFilter, string][] = [
  ['ALL', 'Все'],
  ['TODAY', 'Новые сегодня'],
  ['OVERDUE', 'Просроченные'],
  ['NO_OWNER', 'Без ответственного'],
  ['NO_BOOKING', 'Без записи'],
];

const DAY_MS = 86_400_000;

export function sourceLabel(code: string): string {
  return SOURCES.find(([c]) => c === code)?.[1] ?? code;
}

export function stageInfo(code: string): { label: string; tone: Tone } {
  const found = STAGES.find(([c]) => c === code);
  return found ? { label: found[1], tone: found[2] } : { label: code, tone: 'gray' };
}

const closed = (lead: Lead) => lead.stage === 'WON' || lead.stage === 'LOST';

function time(value: string | null | undefined): number {
  if (!value) return Number.NaN;
  return new Date(value).getTime();
}

export function isOverdue(lead: Lead, now: number): boolean {
  return lead.nextContactAt != null && !closed(lead) && time(lead.nextContactAt) < now;
}

export function urgency(lead: Lead, now: number): { label: string; tone: Tone } | null {
  if (isOverdue(lead, now)) return { label: 'Просрочен звонок', tone: 'red' };
  const due = time(lead.nextContactAt);
  if (due > now && due - now < DAY_MS) return { label: 'Перезвонить сегодня', tone: 'amber' };
  return null;
}

export function staffName(member: StaffMember | undefined): string {
  if (!member) return 'Не назначен';
  return member.user?.name || member.master?.name || member.phone || 'Не назначен';
}

export function ownerName(lead: Lead, staff: StaffMember[]): string {
  return staffName(staff.find((m) => m.id === lead.assigneeId));
}

/** The leads on screen: the quick filter, then overdue first and newest first. */
export function visibleLeads(items: Lead[], quick: QuickFilter, now: number): Lead[] {
  const today = moscowToday(new Date(now));
  const kept = items.filter((lead) => {
    switch (quick) {
      case 'TODAY':
        return moscowToday(new Date(lead.createdAt)) === today;
      case 'OVERDUE':
        return isOverdue(lead, now);
      case 'NO_OWNER':
        return !lead.assigneeId && !closed(lead);
      case 'NO_BOOKING':
        return !lead.appointmentId && !closed(lead);
      default:
        return true;
    }
  });
  return kept
    .map((lead) => ({ lead, overdue: isOverdue(lead, now), created: time(lead.createdAt) }))
    .sort((a, b) => Number(b.overdue) - Number(a.overdue) || b.created - a.created)
    .map((entry) => entry.lead);
}

export function columnOf(stage: Stage): ColumnId {
  return COLUMNS.find((c) => c.stages.includes(stage))?.id ?? 'NEW';
}

/** The stage a drop on a column sets. */
export function dropStage(column: ColumnId): Stage {
  return column === 'CLOSED' ? 'WON' : column;
}

export type StageDecision = 'NOTHING' | 'BOOK_FIRST' | 'CONFIRM' | 'SEND';

export function decideStageChange(lead: Lead, target: Stage): StageDecision {
  if (lead.stage === target) return 'NOTHING';
  if ((target === 'BOOKED' || target === 'IN_PROGRESS') && !lead.appointmentId) return 'BOOK_FIRST';
  if (target === 'LOST' || target === 'WON') return 'CONFIRM';
  return 'SEND';
}

export interface ColumnStat {
  column: Column;
  leads: Lead[];
  totalRub: number;
  /** Bar width as a share of the largest column, 0..1. */
  width: number;
  /** Whole per cent of the visible leads. */
  percent: number;
}

export function columnStats(visible: Lead[]): ColumnStat[] {
  const grouped = COLUMNS.map((column) => ({
    column,
    leads: visible.filter((lead) => column.stages.includes(lead.stage)),
  }));
  const largest = Math.max(1, ...grouped.map((g) => g.leads.length));
  return grouped.map(({ column, leads }) => ({
    column,
    leads,
    totalRub: leads.reduce((sum, lead) => sum + (lead.totalRub ?? 0), 0),
    width: leads.length / largest,
    percent: visible.length === 0 ? 0 : Math.round((leads.length / visible.length) * 100),
  }));
}

export interface BoardFilters {
  q: string;
  source: string;
  assigneeId: string;
  branchId: string;
  from: string;
  to: string;
}

export const EMPTY_FILTERS: BoardFilters = { q: '', source: '', assigneeId: '', branchId: '', from: '', to: '' };

export function boardPath(filters: BoardFilters): string {
  const params = new URLSearchParams();
  const q = filters.q.trim().slice(0, 100);
  if (q) params.set('q', q);
  for (const key of ['source', 'assigneeId', 'branchId', 'from', 'to'] as const) {
    if (filters[key]) params.set(key, filters[key]);
  }
  const query = params.toString();
  return `/partner/native-crm/leads/board${query ? `?${query}` : ''}`;
}

/** A date-and-time input value in the computer's local time from an instant. */
export function toLocalInput(value: string | null): string {
  if (!value) return '';
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '';
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

/** A local date-and-time input value as an ISO instant, or null when empty. */
export function fromLocalInput(value: string): string | null {
  if (!value) return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date.toISOString();
}
