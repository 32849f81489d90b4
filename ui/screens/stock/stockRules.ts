// The warehouse screen's rules that read server data: derived status, pager window, movement amounts,
// work orders offered for a reservation and the quantity bounds of the operation forms.

export type StockItem = {
  id: string;
  sku: string;
  title: string;
  brand?: string | null;
  category: string;
  branchId?: string | null;
  unit?: string;
  minStock: number;
  onHand: number;
  reserved: number;
  available?: number | null;
  active: boolean;
};

export type StockStatus = { word: 'inactive' | 'out' | 'low' | 'ok'; label: string };

export const CATEGORY_LABELS: Record<string, string> = {
  FILTERS: 'Фильтры',
  BRAKES: 'Тормозная система',
  IGNITION: 'Зажигание',
  OILS: 'Масла и жидкости',
  SUSPENSION: 'Подвеска',
  ENGINE: 'Двигатель',
  ELECTRICAL: 'Электрика',
  BODY: 'Кузов',
  CONSUMABLES: 'Расходники',
  OTHER: 'Прочее',
};

export function categoryLabel(code: string): string {
  return CATEGORY_LABELS[code] ?? 'Прочее';
}

export const MOVEMENT_LABELS: Record<string, string> = {
  RECEIPT: 'Поступление',
  PURCHASE_RECEIPT: 'Поставка',
  RESERVE: 'Резервирование',
  RELEASE: 'Снятие резерва',
  CONSUMED: 'Выдано в работу',
  WRITE_OFF: 'Списание',
  RELOCATE: 'Перемещение',
  STOCK_COUNT: 'Инвентаризация',
  PURCHASE_RETURN: 'Возврат поставщику',
};

export function movementLabel(kind: string): string {
  return MOVEMENT_LABELS[kind] ?? kind;
}

/** First match wins; the side card passes `withInactive` false and never shows "Отключён". */
export function stockStatus(item: StockItem, withInactive = true): StockStatus {
  const available = Number(item.available ?? 0);
  if (withInactive && !item.active) return { word: 'inactive', label: 'Отключён' };
  if (available <= 0) return { word: 'out', label: 'Нет в наличии' };
  if (available <= item.minStock) return { word: 'low', label: 'Низкий остаток' };
  return { word: 'ok', label: 'В наличии' };
}

/** The page count and up to five consecutive page numbers around the current page. */
export function pagerWindow(total: number, pageSize: number, page: number): { pageCount: number; pages: number[] } {
  const pageCount = Math.max(1, Math.ceil(total / pageSize));
  const shown = Math.min(5, pageCount);
  const first = Math.max(1, Math.min(pageCount - 4, page - 2));
  return { pageCount, pages: Array.from({ length: shown }, (_, i) => first + i) };
}

export type Movement = { kind: string; onHandDelta: number; reservedDelta: number };

/** The amount of a history entry and its dot/colour class by the sign of the on-hand change. */
export function movementAmount(m: Movement): { text: string; tone: 'positive' | 'negative' | 'neutral' } {
  const amount = m.onHandDelta !== 0 ? m.onHandDelta : m.reservedDelta || 0;
  const tone = m.onHandDelta > 0 ? 'positive' : m.onHandDelta < 0 ? 'negative' : 'neutral';
  return { text: `${m.onHandDelta > 0 ? '+' : ''}${amount} шт`, tone };
}

export type WorkOrderRef = { id: string; number: number | string; status: string; branchId?: string | null };

/** Open work orders; when both the item and the order have a branch, only the item's branch. */
export function ordersForReservation(orders: WorkOrderRef[], item: StockItem | null): WorkOrderRef[] {
  return orders.filter((order) => {
    if (order.status === 'CLOSED' || order.status === 'CANCELLED') return false;
    if (item?.branchId && order.branchId) return item.branchId === order.branchId;
    return true;
  });
}

export type OperationMode = 'NEW' | 'EDIT' | 'RECEIVE' | 'WRITE_OFF' | 'MOVE' | 'RESERVE' | 'PHOTO';

/** Whole-number bounds of the quantity field: a receipt up to 100000, otherwise the free quantity (1 at least). */
export function quantityBounds(mode: OperationMode, item: StockItem | null): { min: number; max: number } {
  if (mode === 'RECEIVE') return { min: 1, max: 100000 };
  const available = Number(item?.available ?? 0);
  return { min: 1, max: available > 0 ? available : 1 };
}

/** The turnover chart's scale: the greatest value of all months, at least 1. */
export function chartScale(months: { incoming: number; outgoing: number; reserved: number }[]): number {
  return Math.max(1, ...months.flatMap((m) => [m.incoming, m.outgoing, m.reserved]));
}
