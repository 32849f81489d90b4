// The administration panel's answers for its screen tests, and a render of the panel behind its guard.
import { screen } from '@testing-library/react';
import { installBridge, type FakeAnswer, type FakeRoute } from '../../test/fakeBridge';
import { renderAt } from '../../test/render';
import AdminPage from './AdminPage';

export const ok = (body: unknown): FakeAnswer => ({ status: 200, body });
export const refused = (status = 403, error = 'ADMIN_ONLY'): FakeAnswer => ({ status, body: { error } });

export const STATION = {
  id: 's1',
  name: 'СТО Север',
  city: 'Тверь',
  address: 'ул. Заводская, 4',
  imagePath: '/uploads/s1.jpg',
  owner: { name: 'Олег', phone: '+79990001122', email: 'oleg@example.ru' },
  verified: false,
  status: 'ACTIVE',
  contractStatus: 'PENDING',
  rating: 4.56,
  reviewCount: 12,
};

export const SITE_PAGE = {
  id: 'p1',
  slug: 'about',
  title: 'О сервисе',
  eyebrow: 'Кто мы',
  summary: 'Кратко',
  content: 'Текст',
  ctaLabel: 'Каталог',
  ctaHref: '/services',
  secondaryLabel: null,
  secondaryHref: null,
  sortOrder: 1,
  active: true,
  updatedAt: '2026-12-01T09:00:00.000Z',
};

export const POPULAR = {
  id: 'ps1',
  title: 'Шиномонтаж',
  price: 'от 1 500 ₽',
  sortOrder: 2,
  iconKey: 'tires',
  active: true,
  imagePath: null,
  subcategories: [{ id: 'sc1', title: 'Балансировка', searchTerms: 'вибрация', sortOrder: 1, active: true }],
};

export const POST = {
  id: 'b1',
  title: 'Зимние шины',
  slug: 'zimnie-shiny',
  excerpt: 'Когда менять',
  content: '',
  publishedAt: '2026-11-20T09:00:00.000Z',
  sortOrder: 1,
  active: true,
  imagePath: null,
};

export const REVIEW = { id: 'r1', name: 'Ирина', car: 'Kia Rio', rating: 5, text: 'Спасибо', verified: true, active: true, sortOrder: 1 };

export const CONTRACT = {
  id: 'c1',
  serviceName: 'СТО Юг',
  legalName: 'Иванов Иван Иванович',
  entityType: 'IP',
  inn: '123456789012',
  ogrn: '312345678901234',
  kpp: null,
  legalAddress: 'Тверь, ул. Мира, 1',
  city: 'Тверь',
  address: null,
  lat: 56.859611,
  lng: null,
  contactName: 'Иван',
  contactPhone: '+79990003344',
  contactEmail: 'ivan@example.ru',
  bankName: 'Банк',
  bik: '044525225',
  settlementAccount: '40802810000000000001',
  correspondentAccount: '30101810400000000225',
  imagePath: null,
  serviceIds: ['ps1', 'unknown-service'],
  makeSlugs: ['kia'],
  amenityKeys: ['wifi'],
  workSchedule: { mon: { enabled: true, from: '09:00', to: '18:00' }, sun: { enabled: false, from: '', to: '' } },
  contractNumber: null,
  contractStatus: 'PENDING',
};

/** Every load of the panel answered; tests override single routes. */
export function panelRoutes(overrides: Record<string, FakeRoute> = {}): Record<string, FakeRoute> {
  return {
    'GET /me': ok({ id: 'a1', role: 'ADMIN', name: 'Админ' }),
    'GET /admin/stats': ok({ users: 1204, services: 37, openRequests: 9 }),
    'GET /admin/services': ok([STATION]),
    'GET /admin/popular-services': ok([POPULAR]),
    'GET /admin/blog-posts': ok([POST]),
    'GET /admin/homepage-reviews': ok([REVIEW]),
    'GET /admin/partner-contracts': ok([CONTRACT]),
    'GET /admin/settings/yandex': ok({ geocoderConfigured: true, mapsBrowserConfigured: false }),
    'GET /catalog/makes': ok([{ slug: 'kia', name: 'Kia' }]),
    'GET /service-amenities': ok([{ key: 'wifi', title: 'Wi-Fi' }]),
    'GET /admin/site-pages': ok([SITE_PAGE]),
    'GET /admin/billing/commission': ok({ globalRate: 10 }),
    'GET /admin/billing/commission?serviceId=s1': ok({ individualRate: null }),
    'GET /admin/billing/statement/s1': ok({ accruedRub: 125000, paidRub: 25000, dueRub: 100000 }),
    'GET /admin/users/passwords?q=&page=1': ok({ items: [], total: 0 }),
    'GET /uploads/s1.jpg': { status: 200, body: 'jpeg', contentType: 'image/jpeg' },
    ...overrides,
  };
}

/** Renders the panel and waits until its figures arrived. */
export async function openPanel(overrides: Record<string, FakeRoute> = {}) {
  const bridge = installBridge(panelRoutes(overrides));
  renderAt('/admin', <AdminPage />);
  await screen.findByRole('heading', { name: 'Панель администратора' });
  return bridge;
}

/** The JSON body of the last call to "METHOD /path". */
export function lastBody(bridge: ReturnType<typeof installBridge>, call: string): unknown {
  const request = bridge
    .requests()
    .filter((r) => `${r.method} ${r.path}` === call)
    .pop();
  return request?.body === undefined ? undefined : JSON.parse(request.body);
}
