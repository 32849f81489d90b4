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

/** The pill's classes: `sto-status` plus the tone of a known status. */
export function statusPillClass(status: string, tones: Record<string, string> = TONES): string {
  const tone = tones[status];
  return tone ? `sto-status ${tone}` : 'sto-status';
}

/** The card tones `teal` only for READY and CLOSED. */
export const CARD_TONES: Record<string, string> = { READY: 'teal', CLOSED: 'teal' };
