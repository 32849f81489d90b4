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

/**
 * A path (with query and fragment) on the web CRM: an in-app route, or the same page on the public site.
 * The decision is taken on the path as the address parser normalised it (dot segments resolved,
 * backslashes read as slashes); a normalised path that still starts with "//" would name another host
 * wherever it is used, so it is blocked.
 */
function resolveWebCrmPath(value: string, origins: LinkOrigins): LinkAction {
  const base = parse(origins.webCrm, origins.webCrm);
  const url = parse(value, origins.webCrm);
  if (!base || !url || url.origin !== base.origin) return BLOCKED;
  if (url.pathname.startsWith('//')) return BLOCKED;
  let path = url.pathname;
  if (path.endsWith('/')) path = path.slice(0, -1);
  if (path === '') path = '/';
  if (isKnownRoute(path)) return { kind: 'native', route: path + url.search + url.hash };
  return siteAddress(path, url, origins);
}

/** The same path, query and fragment on the public site; the host is the site's whatever the path holds. */
function siteAddress(path: string, url: URL, origins: LinkOrigins): LinkAction {
  const site = parse(origins.site, origins.site);
  if (!site) return BLOCKED;
  site.pathname = path;
  site.search = url.search;
  site.hash = url.hash;
  return { kind: 'external', url: site.href };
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

/**
 * A file the page itself offers for saving: a link with a `download` attribute to an object address
 * of the page's own origin (`blob:<origin>/…`) or to inline `data:`. Such a click is no navigation:
 * the browser view hands it to the native host, which saves the file.
 */
export function isOwnFileDownload(raw: string, hasDownloadAttribute: boolean, pageOrigin: string): boolean {
  if (!hasDownloadAttribute) return false;
  const value = raw.trim();
  if (/^data:/i.test(value)) return true;
  if (!/^blob:/i.test(value) || !pageOrigin || pageOrigin === 'null') return false;
  return value.slice('blob:'.length).startsWith(`${pageOrigin}/`);
}
