export { CRM_API_ORIGIN, WEB_CRM_ORIGIN, SITE_ORIGIN, CAR_IMAGE_HOST, crmApiUrl } from './constants';
export { invokeNative, NativeCommand, BRIDGE_MISSING } from './invokeNative';
export {
  crmFetch,
  buildApiRequest,
  responseFromApi,
  isAllowedApiPath,
  PATH_FORBIDDEN,
  BODY_UNSUPPORTED,
  FILE_TOO_LARGE,
  MAX_FORM_FILE_BYTES,
} from './crmFetch';
export type { ApiRequest, ApiResponse, CrmFetchOptions, CrmHeaders, FormField } from './crmFetch';
export { loadSession, clearNativeSession } from './session';
export { REFRESH_EVENT, raiseRefresh, onRefresh } from './refreshEvent';
export type { CrmUser } from './session';
export {
  listSupportThreads,
  markSupportThreadRead,
  replySupportThread,
  closeSupportThread,
  getSupportSettings,
  saveSupportSettings,
} from './support';
