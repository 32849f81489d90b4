// Intake act revisions and stock reservations of a work order: labels, the send button's rule and the
// note under it, the reservation form's offer. Pure functions; the panels stay thin.

export type ActStatus = 'PENDING' | 'APPROVED' | 'DISPUTED' | 'WITHDRAWN' | string;

export interface IntakeActPhoto {
  id: string;
  caption?: string | null;
}

export interface IntakeAct {
  id: string;
  revision: number;
  status: ActStatus;
  createdAt: string;
  clientComment?: string | null;
  digest: string;
  snapshot: {
    vehicleLabel?: string;
    workLabel?: string;
    mileageKm?: number | null;
    fuelLevel?: string | null;
    intakeNotes?: string | null;
    photos?: IntakeActPhoto[];
  };
}

export const ACT_STATUS_LABELS: Readonly<Record<string, string>> = {
  PENDING: 'Ожидает решения клиента',
  APPROVED: 'Подтверждено клиентом',
  DISPUTED: 'Клиент указал замечания',
  WITHDRAWN: 'Отозвано после отвязки',
};

export function actStatusLabel(status: string): string {
  return ACT_STATUS_LABELS[status] ?? status;
}

export const SEND_ERRORS: Readonly<Record<string, string>> = {
  CLIENT_CAR_NOT_VERIFIED: 'Сначала подтвердите связь клиента и автомобиля с аккаунтом КАЛДЕРОВИН.',
  ACT_ALREADY_PENDING: 'Клиент ещё не ответил на предыдущий акт.',
  PHOTO_UNAVAILABLE: 'Один из файлов фото повреждён или недоступен.',
  PHOTO_REQUIRED: 'Добавьте хотя бы одно фото приёмки.',
  ACT_DETAILS_INCOMPLETE: 'Заполните пробег, топливо и замечания при приёмке и сохраните наряд.',
};

export function isClosedOrder(status: string): boolean {
  return status === 'CLOSED' || status === 'CANCELLED';
}

/** The send button's text, or null when it is not shown. */
export function sendButtonLabel(acts: readonly IntakeAct[], orderStatus: string, loaded: boolean, sending: boolean): string | null {
  if (!loaded || sending || isClosedOrder(orderStatus)) return null;
  const current = acts[0];
  if (!current) return 'Отправить акт клиенту';
  if (current.status === 'DISPUTED' || current.status === 'WITHDRAWN') return 'Отправить акт клиенту (новая редакция)';
  return null;
}

export type ActNote = { text: string; tone: 'amber' | 'green' | 'plain' } | null;

/** The note under the button for the current revision. */
export function actNote(acts: readonly IntakeAct[]): ActNote {
  const current = acts[0];
  if (!current) return { text: 'Акт ещё не отправлен.', tone: 'plain' };
  if (current.status === 'PENDING') return { text: 'Ожидается ответ клиента. Изменить отправленную редакцию нельзя.', tone: 'amber' };
  if (current.status === 'APPROVED') return { text: 'Акт подтверждён. Подтверждённая редакция сохранена.', tone: 'green' };
  return null;
}

export interface StockChoice {
  id: string;
  sku: string;
  title: string;
  unit: string;
  available: number;
  active: boolean;
}

export interface Reservation {
  id: string;
  item?: { title?: string; sku?: string; unit?: string } | null;
  quantity: number;
  status: string;
}

/** Stock items a reservation may take: active ones with free stock. */
export function reservableItems(items: readonly StockChoice[]): StockChoice[] {
  return items.filter((item) => item.active && Number(item.available) > 0);
}

export function itemOptionLabel(item: StockChoice): string {
  return `${item.sku} — ${item.title} · свободно ${item.available} ${item.unit}`;
}

export function reservationStatus(status: string): { label: string; tone: 'amber' | 'grey' } {
  if (status === 'RESERVED') return { label: 'В резерве', tone: 'amber' };
  if (status === 'CONSUMED') return { label: 'Списано', tone: 'grey' };
  return { label: 'Освобождено', tone: 'grey' };
}

/** The text of a refused reservation. */
export function reservationRefusal(body: unknown, status: number): string {
  const code = body && typeof body === 'object' ? (body as { error?: unknown }).error : undefined;
  if (code === 'INSUFFICIENT_STOCK') return 'Свободного остатка недостаточно. Сначала оформите приход на склад.';
  return `Не удалось зарезервировать: ${typeof code === 'string' && code ? code : status}`;
}
