// Build constants, filled in by vite.config.ts from the KCRM_* environment variables (which the
// CMake build sets from its own constants).
declare const __KCRM_CRM_API_ORIGIN__: string;
declare const __KCRM_WEB_CRM_ORIGIN__: string;
declare const __KCRM_SITE_ORIGIN__: string;
declare const __KCRM_CAR_IMAGE_HOST__: string;

interface KcrmHostBridge {
  invoke(cmd: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
  /** The build's origins, handed by the desktop host. */
  origins?: Readonly<{ crmApi: string; webCrm: string; site: string }>;
  /** The desktop platform the host was built for ("windows", "linux"). */
  platform?: string;
}

interface Window {
  __KCRM__?: KcrmHostBridge;
}
