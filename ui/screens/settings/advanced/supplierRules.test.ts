import { describe, expect, it } from 'vitest';
import { EMPTY_CONNECTION, connectionBody, connectionDataBody, credentialsComplete, type ConnectionForm } from './supplierRules';

const form = (patch: Partial<ConnectionForm>): ConnectionForm => ({ ...EMPTY_CONNECTION, supplierId: 's1', ...patch });

describe('supplier credentials', () => {
  it.each([
    ['ROSSKO with both keys', { provider: 'ROSSKO', key1: 'a', key2: 'b' }, true],
    ['ROSSKO with one key', { provider: 'ROSSKO', key1: 'a', key2: ' ' }, false],
    ['AVTOTO complete', { provider: 'AVTOTO', userId: '4021', login: 'l', password: 'p' }, true],
    ['AVTOTO with client number 0', { provider: 'AVTOTO', userId: '0', login: 'l', password: 'p' }, false],
    ['AVTOTO without client number', { provider: 'AVTOTO', userId: '', login: 'l', password: 'p' }, false],
    ['AUTOPITER without password', { provider: 'AUTOPITER', login: 'l', password: '' }, false],
    ['ZAP82 with login and password', { provider: 'ZAP82', login: 'l', password: 'p' }, true],
  ] as const)('%s', (_name, patch, complete) => {
    expect(credentialsComplete(form(patch as Partial<ConnectionForm>))).toBe(complete);
  });

  it('sends the provider fields, codes only where the provider keeps them, and leaves empty ones out', () => {
    expect(connectionBody(form({ provider: 'ROSSKO', key1: ' k1 ', key2: 'k2', deliveryId: '7', paymentId: ' ', contactName: 'Иван' }), true)).toEqual({
      provider: 'ROSSKO', key1: 'k1', key2: 'k2', deliveryId: '7', contactName: 'Иван', active: true,
    });
    expect(connectionBody(form({ provider: 'AVTOTO', userId: '12', login: 'l', password: 'p', deliveryId: '7' }), false)).toEqual({
      provider: 'AVTOTO', userId: 12, login: 'l', password: 'p', active: false,
    });
  });

  it('a data-only update names every non-secret field and no key', () => {
    const body = connectionDataBody(form({ key1: 'secret', deliveryId: '7', contactPhone: '+7999' }));
    expect(body).toEqual({ deliveryId: '7', addressId: null, paymentId: null, requisiteId: null, contactName: null, contactPhone: '+7999' });
  });
});
