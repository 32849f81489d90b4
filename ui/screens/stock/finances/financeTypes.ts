// The financials answer of the stock finances screen.

export interface Refund {
  id: string;
  receivedAt: string;
  amountRub: number;
  source: string;
  method: string;
  reference: string | null;
}

export interface ReturnDocument {
  id: string;
  number: string;
  status: string;
  supplier: { name: string };
  batch: { batchCode: string | null; item: { sku: string; title: string; unit: string } };
  quantity: number;
  unitCostRub: number;
  totalRub: number;
  creditedRub: number;
  purchaseOrder: { number: string | null };
  createdAt: string;
  note: string;
  refunds: Refund[];
}

export interface CostRow {
  orderId: string | null;
  kind: string;
  pricedQty: number;
  pricedRub: number;
  unpricedQty: number;
}

export interface Allocation {
  id: string;
  createdAt: string;
  item: { sku: string };
  quantity: number;
  batch: { batchCode: string | null } | null;
  batchId: string | null;
  totalCostRub: number | null;
}

export interface Financials {
  documents: ReturnDocument[];
  allocations: Allocation[];
  summary: CostRow[];
  note?: string;
}

export const DOCUMENT_STATUS: Readonly<Record<string, string>> = {
  AWAITING_REFUND: 'Ожидается поступление денег',
  PARTIAL: 'Частично оплачено поставщиком',
  SETTLED: 'Поступление учтено полностью',
};

export const REFUND_METHODS: readonly [string, string][] = [
  ['BANK', 'Банковский перевод'],
  ['CASH', 'Наличные'],
  ['OTHER', 'Иной'],
];

export function outstanding(doc: Pick<ReturnDocument, 'totalRub' | 'creditedRub'>): number {
  return doc.totalRub - doc.creditedRub;
}

export function isOpenDocument(doc: Pick<ReturnDocument, 'totalRub' | 'creditedRub'>): boolean {
  return doc.totalRub > doc.creditedRub;
}

/** The cost summary's operation: consumption by a work order, a write-off, else a count. */
export function costKindLabel(kind: string): string {
  if (kind === 'CONSUMED') return 'Списание по наряду';
  if (kind === 'WRITE_OFF') return 'Списание';
  return 'Инвентаризация';
}
