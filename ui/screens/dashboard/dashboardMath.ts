// The dashboard's figures: chart geometry, funnel bars, post colours, order chips, tabs and sorting.
import type { DashboardOrder } from './dashboardTypes';

export const CHART = { width: 600, height: 174, left: 30, plotWidth: 540, right: 596, base: 156, plotHeight: 138 };

/** The chart's scale top: the largest paid or billed value of any day, at least 1. */
export function chartScale(days: readonly { paidRub: number; billedRub: number }[]): number {
  return days.reduce((top, d) => Math.max(top, d.paidRub, d.billedRub), 1);
}

export function dayCentre(index: number, count: number): number {
  return CHART.left + ((index + 0.5) * CHART.plotWidth) / Math.max(1, count);
}

export function valueY(value: number, scale: number): number {
  return CHART.base - (Math.max(0, value) / scale) * CHART.plotHeight;
}

export function barWidth(count: number): number {
  return Math.min(22, (CHART.plotWidth / Math.max(1, count)) * 0.55);
}

export function gridY(k: number): number {
  return CHART.base - (k * CHART.plotHeight) / 4;
}

/** The label of grid line k (0–4): a quarter of the scale, in thousands with "к" from 1000. */
export function gridLabel(scale: number, k: number): string {
  const value = (scale * k) / 4;
  return value >= 1000 ? `${Math.round((scale * k) / 4000)}к` : String(Math.round(value));
}

/** "2026-12-13" → "13.12" */
export function chartDay(day: string): string {
  return `${day.slice(8, 10)}.${day.slice(5, 7)}`;
}

/** A funnel bar's width in per cent: at least 48, the largest count taken as at least 1. */
export function funnelWidth(count: number, largest: number): number {
  return Math.max(48, (100 * count) / Math.max(1, largest));
}

export function funnelShare(count: number, total: number): number {
  return total > 0 ? Math.round((count / total) * 100) : 0;
}

export function postColour(percent: number): string {
  if (percent >= 90) return '#f04a5b';
  if (percent > 0) return '#2589f8';
  return '#cbd9e8';
}

export const ORDER_STATUS_LABELS: Readonly<Record<string, string>> = {
  OPEN: 'Открыт',
  IN_PROGRESS: 'В работе',
  READY: 'Готов к выдаче',
  CLOSED: 'Закрыт',
  CANCELLED: 'Отменён',
};

export function orderChip(order: DashboardOrder): { text: string; tone: string } {
  if (order.status === 'READY') return { text: 'Готово', tone: 'teal' };
  if (order.waitingParts) return { text: 'Ожидает детали', tone: 'amber' };
  if (order.pendingApproval) return { text: 'Согласование', tone: 'orange' };
  return { text: ORDER_STATUS_LABELS[order.status] ?? order.status, tone: '' };
}

export type OrderTab = 'WORK' | 'PARTS' | 'APPROVAL' | 'READY' | 'ALL';
export type OrderSort = 'NEW' | 'DUE' | 'NUMBER';

export function ordersOfTab(items: readonly DashboardOrder[], tab: OrderTab): DashboardOrder[] {
  switch (tab) {
    case 'WORK':
      return items.filter((o) => o.status === 'OPEN' || o.status === 'IN_PROGRESS');
    case 'PARTS':
      return items.filter((o) => o.waitingParts);
    case 'APPROVAL':
      return items.filter((o) => o.pendingApproval);
    case 'READY':
      return items.filter((o) => o.status === 'READY');
    default:
      return [...items];
  }
}

const RUSSIAN = new Intl.Collator('ru');

export function sortOrders(items: readonly DashboardOrder[], sort: OrderSort): DashboardOrder[] {
  const list = [...items];
  if (sort === 'DUE') return list.sort((a, b) => (b.dueRub ?? 0) - (a.dueRub ?? 0));
  if (sort === 'NUMBER') return list.sort((a, b) => RUSSIAN.compare(a.number ?? '', b.number ?? ''));
  const planned = (o: DashboardOrder) => o.plannedAt ?? '';
  return list.sort((a, b) => (planned(a) < planned(b) ? 1 : planned(a) > planned(b) ? -1 : 0));
}

/** "+12%" / "-5%": "+" for 0 and above. */
export function deltaText(percent: number): string {
  return `${percent >= 0 ? '+' : ''}${percent}%`;
}
