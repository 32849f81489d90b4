// What the branches screen offers: resources of other branches to move in, empty stock cards of other
// branches to attach (the first 20), and the refusal texts.

export interface Branch {
  id: string;
  name: string;
  primary: boolean;
  active: boolean;
  city: string;
  address: string;
  resources: number;
  staff: number;
  orders: number;
  stockItems: number;
}

export interface BranchResource {
  id: string;
  name: string;
  kind: 'POST' | 'MASTER' | string;
  active: boolean;
  branchId: string | null;
}

export interface BranchStockItem {
  id: string;
  sku: string;
  title: string;
  branchId: string | null;
  onHand: number;
  reserved: number;
}

export const BRANCH_ERRORS: Readonly<Record<string, string>> = {
  BRANCH_NEEDS_WORK_POST: 'Сначала добавьте рабочий пост филиала.',
  FUTURE_BOOKINGS_EXIST: 'Есть будущие записи. Филиал нельзя отключить.',
  RESOURCE_HAS_FUTURE_BOOKINGS: 'У ресурса есть будущие записи — перенос запрещён.',
  RESOURCE_LIMIT: 'Превышен лимит ресурсов СТО.',
};

export const MAX_ATTACHABLE = 20;

export function resourcesOf(resources: readonly BranchResource[], branchId: string): BranchResource[] {
  return resources.filter((r) => r.branchId === branchId);
}

export function movableInto(resources: readonly BranchResource[], branchId: string): BranchResource[] {
  return resources.filter((r) => r.branchId !== branchId);
}

export function attachableInto(items: readonly BranchStockItem[], branchId: string): BranchStockItem[] {
  return items
    .filter((item) => item.branchId !== branchId && Number(item.onHand) === 0 && Number(item.reserved) === 0)
    .slice(0, MAX_ATTACHABLE);
}
