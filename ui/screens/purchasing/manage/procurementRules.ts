// The procurement screen's rules as pure functions: status labels, receipt lines, return quantities,
// the count search.
import type { PurchaseLine, PurchaseOrder, StockItem } from './procurementTypes';

export const PROCUREMENT_ERRORS: Readonly<Record<string, string>> = {
  SUPPLIER_EXISTS: 'Такой поставщик уже есть.',
  PURCHASE_NUMBER_EXISTS: 'Номер закупки уже занят.',
  PURCHASE_NOT_OPEN: 'Закупка уже принята или отменена.',
  BELOW_RESERVED: 'Остаток нельзя уменьшить ниже действующих резервов.',
  STOCK_ITEM_NOT_FOUND: 'Позиция не найдена на этом складе.',
  COUNT_TOKEN_REUSED: 'Повторите инвентаризацию с новым номером операции.',
  RECEIPT_EXCEEDS_ORDERED: 'Количество поставки превышает остаток заказа.',
  RETURN_EXCEEDS_BATCH: 'Количество возврата не может превышать остаток партии.',
  BARCODE_EXISTS: 'Такой штрихкод уже есть у другой детали.',
};

const STATUS_LABELS: Readonly<Record<string, string>> = {
  ORDERED: 'Ожидает приёмки',
  RECEIVED: 'Оприходовано',
  CANCELLED: 'Отменено',
};

export function purchaseStatusLabel(status: string): string {
  return STATUS_LABELS[status] ?? status;
}

export function isOpenOrder(order: Pick<PurchaseOrder, 'status'>): boolean {
  return order.status === 'ORDERED' || order.status === 'PARTIAL';
}

export function awaitedQty(line: PurchaseLine): number {
  return Math.max(0, line.quantity - line.receivedQty);
}

/** A typed number: empty or not a number gives 0. */
export function typedNumber(text: string): number {
  const n = Number(text.trim());
  return text.trim() === '' || !Number.isFinite(n) ? 0 : n;
}

export interface ReceiptLine {
  lineId: string;
  quantity: number;
  batchCode?: string;
}

export type ReceiptPlan = { lines: ReceiptLine[] } | { error: string };

/**
 * The receipt of an order: each awaited line with its typed quantity (the whole awaited quantity when
 * none was typed) and its trimmed batch code; lines of 0 are left out.
 */
export function receiptPlan(
  order: PurchaseOrder,
  typedQty: Readonly<Record<string, string>>,
  typedCode: Readonly<Record<string, string>>,
): ReceiptPlan {
  const lines: ReceiptLine[] = [];
  for (const line of order.lines) {
    const awaited = awaitedQty(line);
    if (awaited <= 0) continue;
    const text = typedQty[line.id];
    const quantity = text === undefined ? awaited : typedNumber(text);
    if (quantity === 0) continue;
    if (!Number.isInteger(quantity) || quantity < 0 || quantity > awaited) {
      return { error: 'Количество поставки превышает остаток заказа.' };
    }
    const code = (typedCode[line.id] ?? '').trim();
    lines.push(code ? { lineId: line.id, quantity, batchCode: code } : { lineId: line.id, quantity });
  }
  if (lines.length === 0) return { error: 'Выберите количество хотя бы одной детали.' };
  return { lines };
}

/** A return quantity: whole, from 1 to the batch's remaining quantity. */
export function validReturnQty(quantity: number, remaining: number): boolean {
  return Number.isInteger(quantity) && quantity >= 1 && quantity <= remaining;
}

/** Items whose SKU, barcode or title holds the trimmed text, regardless of case. */
/** Items with their SKU, barcode and title in lower case, made once per list for the count search. */
export interface ItemSearchIndex {
  items: readonly StockItem[];
  texts: readonly string[];
}

export function itemSearchIndex(items: readonly StockItem[]): ItemSearchIndex {
  // A newline never occurs in a typed search, so no match can span two fields.
  return { items, texts: items.map((item) => `${item.sku}\n${item.barcode ?? ''}\n${item.title}`.toLowerCase()) };
}

/** Items whose SKU, barcode or title, in lower case, contains the trimmed text in lower case. */
export function matchItems(index: ItemSearchIndex, text: string): readonly StockItem[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return index.items;
  return index.items.filter((_, at) => index.texts[at].includes(needle));
}

export function orderTotal(lines: readonly { quantity: number; unitCostRub: number }[]): number {
  return lines.reduce((sum, line) => sum + line.quantity * line.unitCostRub, 0);
}

/** "+3", "-2", "0". */
export function signedDelta(delta: number): string {
  return delta > 0 ? `+${delta}` : String(delta);
}
