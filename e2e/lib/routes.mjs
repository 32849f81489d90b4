// The in-app routes as the web UI declares them (ROUTE_PATHS in ui/shell/routePaths.ts), read from
// that file so that the tools never keep a list of their own.

import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const ROUTE_FILE = fileURLToPath(new URL('../../ui/shell/routePaths.ts', import.meta.url));

/** The route patterns of `source` (the text of routePaths.ts), in their order. */
export function routePathsOf(source) {
  const list = /export const ROUTE_PATHS = \[([^\]]*)\]/.exec(source);
  const routes = list ? [...list[1].matchAll(/'([^']+)'/g)].map((match) => match[1]) : [];
  if (routes.length === 0) throw new Error(`no ROUTE_PATHS list in ${ROUTE_FILE}`);
  return routes;
}

export function routePaths() {
  return routePathsOf(readFileSync(ROUTE_FILE, 'utf8'));
}
