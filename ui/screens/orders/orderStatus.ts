// Status codes of work orders with the labels and pill tones of the register and the card.

export const FINAL_STATUSES = ['CLOSED', 'CANCELLED'];

export function isFinal(status: string | undefined): boolean {
  return status !== undefined && FINAL_STATUSES.includes(status);
}

const LIST_LABELS: Record<string, string> = {
  OPEN: 'Открыт',
  IN_PROGRESS: 'В работе',
  READY: 'Готов к выдаче',
  CLOSED: 'Закрыт',
  CANCELLED: 'Отменён',
};

const CARD_LABELS: Record<string, string> = { ...LIST_LABELS, READY: 'Готов' };

const TONES: Record<string, string> = { READY: 'teal', CLOSED: 'teal', CANCELLED: 'gray' };

export function listStatusLabel(status: string): string {
  return LIST_LABELS[status] ?? status;
}

export function cardStatusLabel(status: string): string {
  return CARD_LABELS[status] ?? status;
}

/** The pill's tone of a known status (none for the others). */
export function statusTone(status: string, tones: Record<string, string> = TONES): string | undefined {
  return tones[status];
}

/** The card tones `teal` only for READY and CLOSED. */
export const CARD_TONES: Record<string, string> = { READY: 'teal', CLOSED: 'teal' };
