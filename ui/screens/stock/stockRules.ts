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

const COUNT = new Intl.NumberFormat('ru-RU', { maximumFractionDigits: 3 });

/** Counts grouped the Russian way, without fixed decimals. */
export function formatCount(value: unknown): string {
  const n = Number(value);
  return Number.isFinite(n) ? COUNT.format(n) : '0';
}

export type FullItem = StockItem & {
  barcode?: string | null;
  locationCode?: string | null;
  purchaseRub: number;
  saleRub: number;
  supplierName?: string | null;
  imageFileName?: string | null;
  branch?: { id: string; name: string } | null;
};

export type StationMovement = Movement & { id: string; note?: string | null; createdAt: string; item?: { title?: string } };

export type Warehouse = {
  items: FullItem[];
  total: number;
  metrics: { skuCount: number; lowCount: number; outCount: number; reserved: number; waitingOrders: number; waitingValueRub: number };
  turnover: { key: string; label: string; incoming: number; outgoing: number; reserved: number }[];
  critical: { id: string; title: string; available: number; minStock: number }[];
  movements: StationMovement[];
  branches: { id: string; name: string }[];
};

export type ItemAnswer = { item: FullItem; purchases: { supplierName?: string }[]; movements: StationMovement[] };

export const OPERATION_ERRORS: Record<string, string> = {
  SKU_ALREADY_EXISTS: 'Артикул или штрихкод уже используется',
  INSUFFICIENT_AVAILABLE_STOCK: 'Недостаточно свободного остатка',
  ITEM_HAS_RESERVATIONS: 'Сначала снимите резервы: ячейку с зарезервированными товарами менять нельзя',
  CROSS_BRANCH_STOCK_RESERVATION: 'Наряд относится к другому филиалу',
  INSUFFICIENT_STOCK: 'Недостаточно товара',
  SAME_LOCATION: 'Это уже текущая ячейка',
  BAD_STOCK_ITEM: 'Проверьте поля товара',
  TOKEN_REUSED: 'Операция с этим кодом уже выполнена',
};

export const MODE_TITLES: Record<OperationMode, string> = {
  NEW: 'Добавить позицию',
  RECEIVE: 'Поступление',
  WRITE_OFF: 'Списание',
  MOVE: 'Перемещение по ячейкам',
  RESERVE: 'Резервирование в наряд',
  EDIT: 'Редактировать товар',
  PHOTO: 'Фото товара',
};
