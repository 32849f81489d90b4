// Build constants, filled in by vite.config.ts from the KCRM_* environment variables.
declare const __KCRM_CRM_API_ORIGIN__: string;
declare const __KCRM_WEB_CRM_ORIGIN__: string;
declare const __KCRM_SITE_ORIGIN__: string;
declare const __KCRM_CAR_IMAGE_HOST__: string;

interface KcrmHostBridge {
  invoke(cmd: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
}

interface Window {
  __KCRM__?: KcrmHostBridge;
}
