// Records of the supplier purchasing screen, as the CRM API answers them.
import type { Offer } from './supplierCart';

export type Connection = {
  id: string;
  provider: string;
  active: boolean;
  supplier?: { id: string; name: string };
  deliveryId?: string | null;
  addressId?: string | null;
  paymentId?: string | null;
  requisiteId?: string | null;
  contactName?: string | null;
  contactPhone?: string | null;
};

export type FullOffer = Offer & {
  supplierName?: string;
  provider: string;
  name: string;
  condition: string;
  analog: boolean;
  stock: string;
  stockDescription: string;
};

export type SupplierOrder = {
  id: string;
  status: string;
  connection?: { supplier?: { name?: string } };
  externalOrderIds: string[];
  createdAt: string;
  purchaseOrderId?: string | null;
  lines: { brand: string; partnumber: string; qty: number; unitPriceKopecks: number }[];
  lastError?: string | null;
  result?: unknown;
};

export type Options = {
  deliveries: { id: string; name: string }[];
  payments: { id: string; name: string }[];
  addresses: { id: string; label: string }[];
  companies: { id: string; name: string }[];
};

export type Comparison = {
  connections: { connectionId: string; supplierName: string; error: string; count: number }[];
  offers: FullOffer[];
};

export type ConnectionFields = {
  provider: string;
  supplierId: string;
  key1: string;
  key2: string;
  userId: string;
  login: string;
  password: string;
  deliveryId: string;
  addressId: string;
  paymentId: string;
  requisiteId: string;
  contactName: string;
  contactPhone: string;
};
