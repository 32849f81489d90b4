// Every in-app route. ":id" stands for one non-empty path segment.

export const ROUTE_PATHS = [
  '/',
  '/leads',
  '/partner/calendar',
  '/orders',
  '/orders/:id',
  '/customers',
  '/customers/:id',
  '/vehicles',
  '/vehicles/:id',
  '/stock',
  '/stock/finances',
  '/stock/procurement',
  '/stock/procurement/manage',
  '/staff/tasks/:id',
  '/stock/suppliers-api',
  '/parts-catalog',
  '/finance',
  '/reports',
  '/telephony',
  '/advanced',
  '/partner',
  '/branches',
  '/payroll',
  '/staff',
  '/admin',
  '/staff/manage',
  '/notifications',
] as const;

export type RoutePath = (typeof ROUTE_PATHS)[number];

const PATTERNS = ROUTE_PATHS.map(
  (route) => new RegExp(`^${route.replace(/:id/g, '[^/]+')}$`),
);

/** True for a path (no query, no trailing "/" except the root) that names an in-app route. */
export function isKnownRoute(path: string): boolean {
  return PATTERNS.some((pattern) => pattern.test(path));
}

/** True when `path` is `route` or lies below it. */
export function isUnder(path: string, route: string): boolean {
  return path === route || path.startsWith(`${route}/`);
}

const FRAME_ROUTES = [
  '/leads',
  '/orders',
  '/customers',
  '/vehicles',
  '/stock',
  '/parts-catalog',
  '/reports',
  '/finance',
  '/telephony',
  '/advanced',
  '/branches',
  '/payroll',
  '/staff',
  '/partner',
];

/** Routes drawn inside the CRM frame (top bar and sidebar); the others are drawn bare. */
export function isFrameRoute(path: string): boolean {
  return path === '/' || FRAME_ROUTES.some((route) => isUnder(path, route));
}
