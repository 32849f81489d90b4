// Menus of the frame and the rules that read the route: active items, section title, confinement.
import type { CrmUser } from '../../core';
import {
  CalendarIcon,
  CarIcon,
  CartIcon,
  ChartLineIcon,
  ClipboardListIcon,
  DashboardIcon,
  InboxIcon,
  PackageIcon,
  PhoneRingingIcon,
  SlidersIcon,
  UsersIcon,
  WalletIcon,
  WarehouseIcon,
  type Icon,
} from '../../shared/icons';
import { isUnder } from '../routePaths';

export interface MenuItem {
  href: string;
  label: string;
  icon: Icon;
  exact?: boolean;
}

export const FULL_MENU: readonly MenuItem[] = [
  { href: '/', label: 'Дашборд', icon: DashboardIcon, exact: true },
  { href: '/leads', label: 'Заявки', icon: InboxIcon },
  { href: '/partner/calendar', label: 'Календарь', icon: CalendarIcon },
  { href: '/orders', label: 'Заказ-наряды', icon: ClipboardListIcon },
  { href: '/customers', label: 'Клиенты', icon: UsersIcon },
  { href: '/vehicles', label: 'Авто', icon: CarIcon },
  { href: '/stock', label: 'Склад', icon: WarehouseIcon },
  { href: '/stock/suppliers-api', label: 'Закупки', icon: CartIcon },
  { href: '/parts-catalog', label: 'Каталог запчастей', icon: PackageIcon },
  { href: '/finance', label: 'Финансы', icon: WalletIcon },
  { href: '/reports', label: 'Отчёты', icon: ChartLineIcon },
  { href: '/telephony', label: 'Телефония', icon: PhoneRingingIcon },
  { href: '/advanced', label: 'Настройки', icon: SlidersIcon },
];

export const STAFF_MENU: readonly MenuItem[] = [
  { href: '/staff', label: 'Рабочие задания', icon: ClipboardListIcon },
];

export function isMenuItemActive(item: MenuItem, path: string): boolean {
  if (item.exact) return path === item.href;
  if (item.href === '/stock') return isUnder(path, '/stock') && !isUnder(path, '/stock/suppliers-api');
  if (item.href === '/advanced') return isUnder(path, '/advanced') || isUnder(path, '/partner');
  return isUnder(path, item.href);
}

/** The label of the matching item with the longest route, or "CRM". */
export function sectionTitle(menu: readonly MenuItem[], path: string): string {
  let best: MenuItem | null = null;
  for (const item of menu) {
    const matches = item.exact ? path === item.href : isUnder(path, item.href);
    if (matches && (!best || item.href.length > best.href.length)) best = item;
  }
  return best ? best.label : 'CRM';
}

/** overdue + newLeads, each read as a number (missing = 0). */
export function leadCount(summary: unknown): number {
  if (!summary || typeof summary !== 'object') return 0;
  const { overdue, newLeads } = summary as { overdue?: unknown; newLeads?: unknown };
  const read = (value: unknown) => {
    const n = Number(value ?? 0);
    return Number.isFinite(n) ? n : 0;
  };
  return read(overdue) + read(newLeads);
}

export function leadCountText(count: number): string {
  return count > 99 ? '99+' : String(count);
}

/** An employee without the test-manager role works only on the staff screens. */
export function isConfinedStaff(user: Pick<CrmUser, 'role' | 'staffRole'>): boolean {
  return user.role === 'CLIENT' && user.staffRole !== 'TEST_MANAGER';
}

const STAFF_ROUTE = /^\/staff(\/tasks\/[^/]+)?\/?$/;

/** The marketplace administrator's one route. */
export const ADMIN_ROUTE = '/admin';

/** Where a confined user must be moved from `path`, or null when the route is open to the user. */
export function confinementTarget(user: Pick<CrmUser, 'role' | 'staffRole'>, path: string): string | null {
  if (user.role === 'ADMIN') return path === ADMIN_ROUTE ? null : ADMIN_ROUTE;
  if (!isConfinedStaff(user) || STAFF_ROUTE.test(path)) return null;
  return '/staff';
}
