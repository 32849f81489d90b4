// Pure parts of the global search: section matches and reading the record answer.
import type { MenuItem } from './menu';

export type SearchType = 'CUSTOMER' | 'VEHICLE' | 'ORDER' | 'STOCK';

export interface SearchItem {
  type: string;
  id: string | number;
  href: string;
  label: string;
  detail: string;
}

export const SEARCH_DELAY_MS = 250;
export const MIN_RECORD_QUERY = 2;

export function sectionMatches(menu: readonly MenuItem[], query: string): MenuItem[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return menu.slice(0, 6);
  return menu.filter((item) => item.label.toLowerCase().includes(needle) || item.href.includes(needle)).slice(0, 8);
}

export function searchPath(query: string): string {
  return `/partner/native-crm/dashboard/search?q=${encodeURIComponent(query.trim())}`;
}

export function readSearchItems(body: unknown): SearchItem[] {
  const items = body && typeof body === 'object' ? (body as { items?: unknown }).items : undefined;
  if (!Array.isArray(items)) return [];
  return items
    .filter((item): item is Record<string, unknown> => Boolean(item) && typeof item === 'object')
    .filter((item) => typeof item.href === 'string' && item.href !== '')
    .map((item) => ({
      type: String(item.type ?? ''),
      id: typeof item.id === 'number' ? item.id : String(item.id ?? ''),
      href: item.href as string,
      label: String(item.label ?? ''),
      detail: String(item.detail ?? ''),
    }));
}
