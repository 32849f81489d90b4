// The service plan and recommendations as the vehicle card shows them.

export interface MaintenanceItem {
  id: string;
  title: string;
  active: boolean;
  overdue: boolean;
  percent: number | null;
  kmRemaining: number | null;
  daysRemaining: number | null;
  lastServiceKm: number | null;
  lastServiceAt: string | null;
  dueKm: number | null;
  dueAt: string | null;
  intervalKm: number | null;
  intervalDays: number | null;
}

export type RecommendationPriority = 'NORMAL' | 'HIGH' | 'URGENT';

export interface Recommendation {
  id: string;
  title: string;
  description: string | null;
  partNumber: string | null;
  priority: RecommendationPriority | string;
  estimatedRub: number | null;
  status: 'OPEN' | 'DONE' | 'DISMISSED' | string;
  createdAt: string;
}

const DIGITS = new Intl.NumberFormat('ru-RU', { maximumFractionDigits: 0 });

/** "1 500 км или 30 дней" (ru-RU digit groups); "Без срока" with neither. */
export function remainingText(item: Pick<MaintenanceItem, 'kmRemaining' | 'daysRemaining'>): string {
  const parts: string[] = [];
  if (item.kmRemaining != null) parts.push(`${DIGITS.format(item.kmRemaining)} км`);
  if (item.daysRemaining != null) parts.push(`${item.daysRemaining} дней`);
  return parts.length > 0 ? parts.join(' или ') : 'Без срока';
}

export function formatKmNumber(km: number): string {
  return DIGITS.format(km);
}

/** The active items in the server's order; the first is the next service. */
export function activeItems(items: MaintenanceItem[] | undefined): MaintenanceItem[] {
  return (items ?? []).filter((item) => item.active);
}

export function openRecommendations(list: Recommendation[] | undefined): Recommendation[] {
  return (list ?? []).filter((rec) => rec.status === 'OPEN');
}

export const PRIORITY_LABELS: Record<RecommendationPriority, string> = { NORMAL: 'Обычный', HIGH: 'Высокий', URGENT: 'Срочно' };

export const partsSearchHref = (rec: Recommendation) =>
  `/stock/suppliers-api?q=${encodeURIComponent(rec.partNumber || rec.title)}`;

/** A number field's value for the API: null when empty, the number otherwise. */
export function numberOrNull(text: string): number | null {
  return text.trim() === '' ? null : Number(text.trim());
}

/** A text or date field's value: null when empty. */
export function textOrNull(text: string): string | null {
  return text === '' ? null : text;
}

/** Refusals of the plan's saves, in the card's error line. */
export const PLAN_ERRORS = {
  INVALID_INTERVAL: 'Интервал должен быть больше нуля.',
  LAST_SERVICE_IN_FUTURE: 'Дата последнего ТО не может быть в будущем.',
  DUE_BEFORE_LAST_SERVICE: 'Следующее ТО не может быть раньше последнего.',
  INVALID_DATE: 'Неверная дата.',
  RECOMMENDATION_CLOSED: 'Рекомендация уже закрыта.',
};
