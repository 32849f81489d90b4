// Origins fixed at build time (the build's KCRM_CRM_API_ORIGIN, KCRM_WEB_CRM_ORIGIN,
// KCRM_SITE_ORIGIN). The desktop host hands the page its own at document start; the bundle's
// copies (the same build values) serve only where no host runs (tests, a plain browser).
const handed = typeof window === 'undefined' ? undefined : window.__KCRM__?.origins;

/** The https origin of the CRM API: scheme and host, no trailing "/". */
export const CRM_API_ORIGIN: string = handed?.crmApi ?? __KCRM_CRM_API_ORIGIN__;

/** The origin of the web CRM; links to it are resolved as in-app routes. */
export const WEB_CRM_ORIGIN: string = handed?.webCrm ?? __KCRM_WEB_CRM_ORIGIN__;

/** The origin of the public web site (pages opened externally, catalogue pictures). */
export const SITE_ORIGIN: string = handed?.site ?? __KCRM_SITE_ORIGIN__;

/** Host of the outside car-listing service whose pictures vehicle photos may show. */
export const CAR_IMAGE_HOST: string = __KCRM_CAR_IMAGE_HOST__;

/**
 * Absolute address of a resource that the browser view loads itself (pictures, documents).
 * Such addresses bypass the relay and carry no session. No check, no encoding.
 */
export function crmApiUrl(path: string): string {
  return CRM_API_ORIGIN + path;
}
