// Supplier connection administration: the providers, what their credentials need, the request bodies.

export type ProviderCode = 'ROSSKO' | 'AVTOTO' | 'AUTOPITER' | 'ZAP82';

export interface ProviderInfo {
  code: ProviderCode;
  name: string;
  credentials: string;
  address: string;
}

export const PROVIDERS: readonly ProviderInfo[] = [
  { code: 'ROSSKO', name: 'ROSSKO', credentials: 'KEY1 и KEY2', address: 'https://api.rossko.ru' },
  { code: 'AVTOTO', name: 'АвтоТО', credentials: 'ID клиента, логин, пароль', address: 'https://www.avtoto.ru/services/search/soap.wsdl/?soap_server=json_mode' },
  { code: 'AUTOPITER', name: 'Автопитер', credentials: 'Клиентский номер и пароль', address: 'https://api.autopiter.ru/v2/price' },
  { code: 'ZAP82', name: 'ЗАП82', credentials: 'Логин и пароль ABCP', address: 'https://zap82.public.api.abcp.ru/' },
];

export function providerInfo(code: string): ProviderInfo {
  return PROVIDERS.find((p) => p.code === code) ?? PROVIDERS[0];
}

/** Providers whose delivery, address, payment and requisite codes are kept with the connection. */
export function keepsCodes(provider: string): boolean {
  return provider === 'ROSSKO' || provider === 'ZAP82';
}

export interface ConnectionForm {
  supplierId: string;
  provider: ProviderCode;
  key1: string;
  key2: string;
  userId: string;
  login: string;
  password: string;
  deliveryId: string;
  addressId: string;
  paymentId: string;
  requisiteId: string;
  contactName: string;
  contactPhone: string;
}

export const EMPTY_CONNECTION: ConnectionForm = {
  supplierId: '',
  provider: 'ROSSKO',
  key1: '',
  key2: '',
  userId: '',
  login: '',
  password: '',
  deliveryId: '',
  addressId: '',
  paymentId: '',
  requisiteId: '',
  contactName: '',
  contactPhone: '',
};

/** ROSSKO needs both keys; АвтоТО a client number above 0, a login and a password; the others a login and a password. */
export function credentialsComplete(form: ConnectionForm): boolean {
  if (form.provider === 'ROSSKO') return form.key1.trim() !== '' && form.key2.trim() !== '';
  const loginAndPassword = form.login.trim() !== '' && form.password !== '';
  if (form.provider === 'AVTOTO') return Number(form.userId) > 0 && Number.isInteger(Number(form.userId)) && loginAndPassword;
  return loginAndPassword;
}

const trimmedOrNothing = (text: string) => (text.trim() === '' ? undefined : text.trim());

/** The body of the key-saving call. */
export function connectionBody(form: ConnectionForm, active: boolean): Record<string, unknown> {
  const body: Record<string, unknown> = { provider: form.provider };
  if (form.provider === 'ROSSKO') {
    body.key1 = form.key1.trim();
    body.key2 = form.key2.trim();
  } else {
    if (form.provider === 'AVTOTO') body.userId = Number(form.userId);
    body.login = form.login.trim();
    body.password = form.password;
  }
  if (keepsCodes(form.provider)) {
    for (const key of ['deliveryId', 'addressId', 'paymentId', 'requisiteId'] as const) {
      const value = trimmedOrNothing(form[key]);
      if (value !== undefined) body[key] = value;
    }
  }
  const contactName = trimmedOrNothing(form.contactName);
  const contactPhone = trimmedOrNothing(form.contactPhone);
  if (contactName !== undefined) body.contactName = contactName;
  if (contactPhone !== undefined) body.contactPhone = contactPhone;
  body.active = active;
  return body;
}

/** The body of the data-only update: every non-secret field, null when empty. */
export function connectionDataBody(form: ConnectionForm): Record<string, string | null> {
  const value = (text: string) => (text.trim() === '' ? null : text.trim());
  return {
    deliveryId: value(form.deliveryId),
    addressId: value(form.addressId),
    paymentId: value(form.paymentId),
    requisiteId: value(form.requisiteId),
    contactName: value(form.contactName),
    contactPhone: value(form.contactPhone),
  };
}
