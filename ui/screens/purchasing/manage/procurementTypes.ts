// The answers of the procurement management screen.

export interface Supplier {
  id: string;
  name: string;
}

export interface PurchaseLine {
  id: string;
  item: { id?: string; sku: string; title: string };
  quantity: number;
  receivedQty: number;
  returnedQty: number;
  unitCostRub: number;
}

export interface PurchaseOrder {
  id: string;
  number: string;
  status: string;
  createdAt: string;
  supplier: { name: string };
  lines: PurchaseLine[];
}

export interface BatchChange {
  id: string;
  createdAt: string;
  kind: string;
  quantity: number;
}

export interface Batch {
  id: string;
  item: { sku: string; title: string };
  batchCode: string | null;
  receivedQty: number;
  remainingQty: number;
  returnedQty: number;
  unitCostRub: number;
  createdAt: string;
  changes: BatchChange[];
}

export interface StockCount {
  id: string;
  item: { sku: string };
  previousQty: number;
  countedQty: number;
  delta: number;
  createdAt: string;
}

export interface Procurement {
  suppliers: Supplier[];
  orders: PurchaseOrder[];
  batches: Batch[];
  counts: StockCount[];
}

export interface StockItem {
  id: string;
  sku: string;
  title: string;
  barcode: string | null;
  purchaseRub: number;
  onHand: number;
  reserved: number;
}
