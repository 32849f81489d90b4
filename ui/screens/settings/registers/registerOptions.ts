// Options of the register's selects, from the records the screen loaded.
import type { OptionSource } from './registerKinds';

export interface OrderOption {
  id: string;
  number: number | string;
  status: string;
}
export interface PaymentOption {
  id: string;
  number: number | string | null;
  amountRub: number;
  kind: string;
}
export interface CustomerOption {
  id: string;
  name: string;
  phone?: string | null;
}
export interface LeadOption {
  id: string;
  name: string;
  subject?: string;
}
export interface ItemOption {
  id: string;
  sku: string;
  title: string;
  locationCode?: string;
}

export interface OptionLists {
  orders: readonly OrderOption[];
  payments: readonly PaymentOption[];
  customers: readonly CustomerOption[];
  leads: readonly LeadOption[];
  items: readonly ItemOption[];
}

/** The options of a source as [value, label] pairs. */
export function sourceOptions(source: OptionSource, lists: OptionLists): [string, string][] {
  switch (source) {
    case 'orders':
      return lists.orders.map((o) => [o.id, `№ ${o.number} · ${o.status}`]);
    case 'closedOrders':
      return lists.orders.filter((o) => o.status === 'CLOSED').map((o) => [o.id, `№ ${o.number} · ${o.status}`]);
    case 'payments':
      return lists.payments.map((p) => [p.id, `${p.number ?? ''} · ${p.amountRub} ₽ · ${p.kind}`]);
    case 'customers':
      return lists.customers.map((c) => [c.id, `${c.name} · ${c.phone || 'без телефона'}`]);
    case 'leads':
      return lists.leads.map((l) => [l.id, `${l.name} · ${l.subject ?? ''}`]);
    case 'items':
      return lists.items.map((i) => [i.id, `${i.sku} · ${i.title}`]);
  }
  return [];
}

/** An answer that should be an array (or an object with `items`), as an array; anything else is empty. */
export function listOf<T>(answer: unknown, key = 'items'): T[] {
  if (Array.isArray(answer)) return answer as T[];
  if (answer && typeof answer === 'object') {
    const inner = (answer as Record<string, unknown>)[key];
    if (Array.isArray(inner)) return inner as T[];
  }
  return [];
}
