import { afterEach, describe, expect, it, vi } from 'vitest';

// The constants are read once, when the module loads: load it afresh for each case.
async function loadConstants() {
  vi.resetModules();
  return import('./constants');
}

describe('build origins', () => {
  afterEach(() => {
    delete window.__KCRM__;
  });

  it('takes the origins the desktop host hands the page', async () => {
    window.__KCRM__ = {
      invoke: () => Promise.resolve(null),
      origins: Object.freeze({
        crmApi: 'https://api.example-crm.ru',
        webCrm: 'https://crm.example-crm.ru',
        site: 'https://www.example-crm.ru',
      }),
    };
    const constants = await loadConstants();
    expect(constants.CRM_API_ORIGIN).toBe('https://api.example-crm.ru');
    expect(constants.WEB_CRM_ORIGIN).toBe('https://crm.example-crm.ru');
    expect(constants.SITE_ORIGIN).toBe('https://www.example-crm.ru');
    expect(constants.crmApiUrl('/uploads/a.jpg')).toBe('https://api.example-crm.ru/uploads/a.jpg');
  });

  it('keeps the bundle’s build values where no host hands any', async () => {
    const constants = await loadConstants();
    expect(constants.CRM_API_ORIGIN).toBe(__KCRM_CRM_API_ORIGIN__);
    expect(constants.SITE_ORIGIN).toBe(__KCRM_SITE_ORIGIN__);
  });
});
