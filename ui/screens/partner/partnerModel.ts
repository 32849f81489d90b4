// The partner cabinet's pure parts: which view a user gets, labels, the engine line, the analytics
// bars and the response time.

export type View = { kind: 'loading' } | { kind: 'manager' } | { kind: 'owner' } | { kind: 'staff-redirect' } | { kind: 'error'; message: string };

export interface Me {
  role: string;
  name?: string;
}

/** The refusal text that marks a station without a partner account (403 or 404). */
export const NO_ACCOUNT = 'NO_PARTNER_ACCOUNT';
export const ACCOUNT_FAILED = 'Не удалось загрузить профиль СТО';

/** How the partner account read went: still loading, its answer, or its failure text. */
export interface AccountRead {
  loading: boolean;
  data: unknown;
  error: string;
}

/**
 * Staff with the delegated-manager role get the manager view, other staff go to /staff. The station's
 * own account gets the owner view with an account; a 403 or 404 answer or an empty one gives the
 * manager view; any other failure is an error.
 */
export function decideView(me: Me, staffRole: string | null, account: AccountRead): View {
  if (me.role === 'CLIENT') return staffRole === 'TEST_MANAGER' ? { kind: 'manager' } : { kind: 'staff-redirect' };
  if (account.error === NO_ACCOUNT) return { kind: 'manager' };
  if (account.error) return { kind: 'error', message: account.error };
  // A reload keeps the answer it had: the view stays while the page data refreshes.
  if (account.data === undefined) return { kind: 'loading' };
  const body = account.data;
  const empty = body === null || body === undefined || body === '' ||
    (typeof body === 'object' && Object.keys(body as object).length === 0);
  return empty ? { kind: 'manager' } : { kind: 'owner' };
}

/** The account read's refusal texts. */
export function accountRefusal(_body: unknown, status: number): string {
  return status === 403 || status === 404 ? NO_ACCOUNT : ACCOUNT_FAILED;
}

export function statusLabel(status: string | null | undefined): string {
  switch (status) {
    case 'ACTIVE':
      return 'СТО активно';
    case 'APPROVED':
      return 'Проверено, нужен подписанный договор';
    case 'SUSPENDED':
      return 'СТО приостановлено';
    default:
      return 'Ожидает модерации';
  }
}

export function contractLabel(status: string | null | undefined): string {
  switch (status) {
    case 'SIGNED':
      return 'Договор подписан';
    case 'APPROVED':
      return 'Реквизиты проверены';
    case 'REJECTED':
      return 'Нужны исправления';
    default:
      return 'Договор на проверке';
  }
}

export interface Car {
  make?: string;
  model?: string;
  generation?: string;
  trimName?: string;
  engineVolumeL?: number | string | null;
  powerHp?: number | string | null;
  fuel?: string | null;
  engineCode?: string | null;
  transmission?: string | null;
  drive?: string | null;
}

const present = (value: unknown) => value !== null && value !== undefined && value !== '';

export function engineLine(car: Car | undefined): string {
  if (!car) return '';
  return [
    present(car.engineVolumeL) ? `${car.engineVolumeL} л` : '',
    present(car.powerHp) ? `${car.powerHp} л.с.` : '',
    car.fuel ?? '',
    car.engineCode ?? '',
  ]
    .filter(Boolean)
    .join(' · ');
}

export function responseTime(minutes: number): string {
  if (minutes < 60) return `${Math.round(minutes)} мин`;
  return `${(minutes / 60).toFixed(1)} ч`;
}

export interface SeriesDay {
  date: string;
  offers: number;
  completed: number;
}

export interface Bar {
  date: string;
  offersPx: number;
  completedPx: number;
  title: string;
}

/** The last 30 days, scaled to the largest value of the whole series. */
export function analyticsBars(series: readonly SeriesDay[]): Bar[] {
  const top = Math.max(1, ...series.map((d) => Math.max(d.offers, d.completed)));
  return series.slice(-30).map((d) => ({
    date: d.date,
    offersPx: Math.max(3, Math.round((d.offers / top) * 56)),
    completedPx: Math.max(2, Math.round((d.completed / top) * 56)),
    title: `${d.date}: ${d.offers} предложений, ${d.completed} ремонтов`,
  }));
}

export interface MarketRequest {
  id: string;
  title: string;
  description?: string;
  status: string;
  city?: string;
  user?: { name?: string };
  car?: Car;
  offers?: { status: string }[];
}

export const isCollecting = (request: MarketRequest) => request.status === 'OPEN' || request.status === 'MATCHING';

/** The repair buttons of a request whose first offer the client accepted. */
export function repairActions(request: MarketRequest): { label: string; status: string }[] {
  if (request.offers?.[0]?.status !== 'ACCEPTED') return [];
  if (request.status === 'BOOKED') {
    return [
      { label: 'Начать работу', status: 'IN_PROGRESS' },
      { label: 'Отменить', status: 'CANCELLED' },
    ];
  }
  if (request.status === 'IN_PROGRESS') return [{ label: 'Завершить', status: 'DONE' }];
  return [];
}

/** A picture path: "/uploads/…" from the CRM API origin, any other unchanged. */
export function photoUrl(path: string, origin: string): string {
  return path.startsWith('/uploads/') ? `${origin}${path}` : path;
}
