// Records of the parts catalogue as the CRM API answers them, the part categories of the side list,
// and the small rules of the screen (stock SKU of a part, years of a modification).
import type { Icon } from '../../shared/icons';
import { ActivityIcon, BoltIcon, BoxIcon, CategoryIcon, DiscIcon, FunnelIcon, SettingsIcon, ThermometerIcon } from '../../shared/icons';

export type CatalogueStatus = {
  counts?: { vehicles?: number; verifiedFitments?: number; crossReferences?: number };
  job?: { status?: string; scanned?: number | null; passes?: number | null };
};

export type Modification = {
  id: string;
  makeName: string;
  modelName: string;
  generationTitle: string;
  trimName: string;
  yearFrom: number | null;
  yearTo: number | null;
  engineCode: string | null;
  powerHp: number | null;
  fuel: string | null;
  market: string | null;
  imagePath: string | null;
};

export type CataloguePart = {
  id: string;
  brand: string;
  number: string;
  title: string | null;
  sourceName: string;
  partType: string;
  verified?: boolean;
};

export type CrossReference = {
  original: { brand: string; number: string };
  alternative: { brand: string; number: string };
  sourceName: string;
  verified: boolean;
};

export type CustomerVehicle = { id: string; label: string; plate?: string | null; vin?: string | null; customerName: string };
export type OpenOrder = { id: string; number: number | string; status: string };

export type CategoryCode = 'ALL' | 'FILTER' | 'BRAKE' | 'ENGINE' | 'SUSP' | 'ELEC' | 'COOL' | 'BODY' | 'OTHER';

export const CATEGORIES: readonly { code: CategoryCode; label: string; icon: Icon; tokens: readonly string[] }[] = [
  { code: 'ALL', label: 'Все категории', icon: CategoryIcon, tokens: [] },
  { code: 'FILTER', label: 'Фильтры', icon: FunnelIcon, tokens: ['FILTER', 'ФИЛЬТР'] },
  { code: 'BRAKE', label: 'Тормозная система', icon: DiscIcon, tokens: ['BRAKE', 'ТОРМОЗ'] },
  { code: 'ENGINE', label: 'Двигатель', icon: SettingsIcon, tokens: ['ENGINE', 'ДВИГАТ'] },
  { code: 'SUSP', label: 'Подвеска', icon: ActivityIcon, tokens: ['SUSP', 'ПОДВЕС'] },
  { code: 'ELEC', label: 'Электрика', icon: BoltIcon, tokens: ['ELEC', 'ЭЛЕКТР'] },
  { code: 'COOL', label: 'Охлаждение', icon: ThermometerIcon, tokens: ['COOL', 'ОХЛАЖ'] },
  { code: 'BODY', label: 'Кузов', icon: BoxIcon, tokens: ['BODY', 'КУЗОВ'] },
  { code: 'OTHER', label: 'Прочее', icon: BoxIcon, tokens: ['OTHER', 'ПРОЧЕЕ'] },
];

/** Whether a part of this type is listed under the category: its type in capitals holds one of the tokens. */
export function inCategory(partType: string | null | undefined, code: CategoryCode): boolean {
  if (code === 'ALL') return true;
  const upper = (partType ?? '').toUpperCase();
  const category = CATEGORIES.find((c) => c.code === code);
  return Boolean(category && upper && category.tokens.some((token) => upper.includes(token)));
}

export const SKU_LIMIT = 60;

/** The stock SKU of a part: brand, "-", number, in capitals (spaces kept). */
export function skuOf(part: { brand: string; number: string }): string {
  return `${part.brand}-${part.number}`.toUpperCase();
}

/** "2017–2020", "2018–н.в.", "?–н.в." */
export function yearsText(m: Pick<Modification, 'yearFrom' | 'yearTo'>): string {
  return `${m.yearFrom ?? '?'}–${m.yearTo ?? 'н.в.'}`;
}

/** A customer vehicle option: "Иванов · Kia Rio · А123ВС777 · VIN" (plate or "без номера"; VIN only when known). */
export function vehicleOptionText(v: CustomerVehicle): string {
  const parts = [v.customerName, v.label, v.plate ? v.plate : 'без номера'];
  if (v.vin) parts.push(v.vin);
  return parts.join(' · ');
}

/** Every vehicle of every customer, with the customer's name attached. */
export function customerVehicles(customers: unknown): CustomerVehicle[] {
  if (!Array.isArray(customers)) return [];
  const out: CustomerVehicle[] = [];
  for (const customer of customers as { name?: string; vehicles?: { id: string; label: string; plate?: string | null; vin?: string | null }[] }[]) {
    for (const vehicle of customer?.vehicles ?? []) out.push({ ...vehicle, customerName: customer.name ?? '' });
  }
  return out;
}

/** Work orders a part may be carried into: neither closed nor cancelled. */
export function openOrders(orders: unknown): OpenOrder[] {
  if (!Array.isArray(orders)) return [];
  return (orders as OpenOrder[]).filter((o) => o && o.status !== 'CLOSED' && o.status !== 'CANCELLED');
}

/** The cross references that name the part's number on either side. */
export function crossesOf(part: { number: string }, crosses: readonly CrossReference[]): CrossReference[] {
  return crosses.filter((c) => c.original.number === part.number || c.alternative.number === part.number);
}
