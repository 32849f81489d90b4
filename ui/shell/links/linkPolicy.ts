// The link policy: what a click on a link does, decided from the raw href attribute.
import { SITE_ORIGIN, WEB_CRM_ORIGIN } from '../../core';
import { isKnownRoute } from '../routePaths';

export type LinkAction =
  | { kind: 'native'; route: string }
  | { kind: 'external'; url: string }
  | { kind: 'blocked' }
  | { kind: 'fragment' };

export interface LinkOrigins {
  webCrm: string;
  site: string;
}

const DEFAULT_ORIGINS: LinkOrigins = { webCrm: WEB_CRM_ORIGIN, site: SITE_ORIGIN };
const BLOCKED: LinkAction = { kind: 'blocked' };

function parse(value: string, base: string): URL | null {
  try {
    return new URL(value, base);
  } catch {
    return null;
  }
}

/** A path (with query and fragment) on the web CRM: an in-app route, or the same page on the public site. */
function resolveWebCrmPath(value: string, origins: LinkOrigins): LinkAction {
  const base = parse(origins.webCrm, origins.webCrm);
  const url = parse(value, origins.webCrm);
  if (!base || !url || url.origin !== base.origin) return BLOCKED;
  let path = url.pathname;
  if (path.endsWith('/')) path = path.slice(0, -1);
  if (path === '') path = '/';
  if (isKnownRoute(path)) return { kind: 'native', route: path + url.search + url.hash };
  const site = parse(path + url.search + url.hash, origins.site);
  return site ? { kind: 'external', url: site.href } : BLOCKED;
}

export function classifyLink(raw: string, origins: LinkOrigins = DEFAULT_ORIGINS): LinkAction {
  const value = raw.trim();
  if (value === '' || value === '#') return { kind: 'fragment' };
  if (value.startsWith('#/')) return resolveWebCrmPath(value.slice(1), origins);
  if (value.startsWith('#')) return { kind: 'fragment' };
  if (value.startsWith('//')) return BLOCKED;
  if (value.startsWith('/')) return resolveWebCrmPath(value, origins);

  const url = parse(value, origins.webCrm);
  if (!url) return BLOCKED;
  if (url.protocol === 'http:' || url.protocol === 'https:') {
    const base = parse(origins.webCrm, origins.webCrm);
    if (base && url.origin === base.origin) return resolveWebCrmPath(url.pathname + url.search + url.hash, origins);
    return { kind: 'external', url: url.href };
  }
  if (url.protocol === 'mailto:' || url.protocol === 'tel:') return { kind: 'external', url: value };
  return BLOCKED;
}
