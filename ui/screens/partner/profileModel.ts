// The station profile form and the external CRM fields as pure functions.

import { WEEK_DAYS, type DayKey } from '../../shared/weekDays';

export type { DayKey };
export interface DaySchedule {
  enabled: boolean;
  from: string;
  to: string;
}
export type WorkSchedule = Record<DayKey, DaySchedule>;

export const DAYS = WEEK_DAYS;

export function defaultSchedule(): WorkSchedule {
  const weekday = { enabled: true, from: '09:00', to: '18:00' };
  return {
    mon: { ...weekday },
    tue: { ...weekday },
    wed: { ...weekday },
    thu: { ...weekday },
    fri: { ...weekday },
    sat: { enabled: true, from: '10:00', to: '16:00' },
    sun: { enabled: false, from: '10:00', to: '16:00' },
  };
}

export interface ProfileForm {
  name: string;
  city: string;
  address: string;
  description: string;
  phone: string;
  lat: number;
  lng: number;
  serviceIds: string[];
  makeSlugs: string[];
  amenityKeys: string[];
  workSchedule: WorkSchedule;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const number = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const list = (value: unknown) => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);

export function formFromAccount(account: Record<string, unknown> | null | undefined): ProfileForm {
  const a = account ?? {};
  const schedule = defaultSchedule();
  const given = a.workSchedule as Partial<Record<DayKey, Partial<DaySchedule>>> | null | undefined;
  if (given && typeof given === 'object') {
    for (const [day] of DAYS) {
      const d = given[day];
      if (d && typeof d === 'object') {
        schedule[day] = { enabled: Boolean(d.enabled), from: text(d.from) || schedule[day].from, to: text(d.to) || schedule[day].to };
      }
    }
  }
  return {
    name: text(a.name),
    city: text(a.city),
    address: text(a.address),
    description: text(a.description),
    phone: text(a.phone),
    lat: number(a.lat),
    lng: number(a.lng),
    serviceIds: list(a.serviceIds),
    makeSlugs: list(a.makeSlugs),
    amenityKeys: list(a.amenityKeys),
    workSchedule: schedule,
  };
}

/** What blocks saving the profile, or null. */
export function profileGate(form: ProfileForm): string | null {
  if (!form.lat || !form.lng) return 'Выберите точный адрес из подсказок Яндекса';
  if (form.serviceIds.length === 0 || form.makeSlugs.length === 0) return 'Выберите услуги и обслуживаемые марки';
  return null;
}

/** A price field keeps digits only. */
export function digitsOnly(typed: string): string {
  return typed.replace(/\D+/g, '');
}

export interface Service {
  id: string;
  title: string;
  price?: string;
  subcategories?: { id: string; title: string }[];
}

/** The kinds of work of the chosen services whose price text is a number not below 0. */
export function priceItems(services: readonly Service[], chosen: readonly string[], prices: Record<string, string>) {
  const items: { subcategoryId: string; priceRub: number }[] = [];
  for (const service of services) {
    if (!chosen.includes(service.id)) continue;
    for (const sub of service.subcategories ?? []) {
      const typed = (prices[sub.id] ?? '').trim();
      if (!typed) continue;
      const value = Number(typed);
      if (Number.isFinite(value) && value >= 0) items.push({ subcategoryId: sub.id, priceRub: value });
    }
  }
  return items;
}

/** Choose all, or (when every one is chosen) none. */
export function toggleAll(all: readonly string[], chosen: readonly string[]): string[] {
  return all.length > 0 && all.every((key) => chosen.includes(key)) ? [] : [...all];
}

export function toggleOne(chosen: readonly string[], key: string): string[] {
  return chosen.includes(key) ? chosen.filter((k) => k !== key) : [...chosen, key];
}

/** The STOCRM subdomain as sent: trimmed, lower case, without the scheme and a trailing "/". */
export function normaliseTenantHost(typed: string): string {
  return typed.trim().toLowerCase().replace(/^https?:\/\//, '').replace(/\/$/, '');
}
