import { describe, expect, it } from 'vitest';
import { digitsOnly, formFromAccount, normaliseTenantHost, priceItems, profileGate, toggleAll } from './profileModel';

const services = [
  { id: 's1', title: 'ТО', subcategories: [{ id: 'oil', title: 'Масло' }, { id: 'filter', title: 'Фильтр' }] },
  { id: 's2', title: 'Тормоза', subcategories: [{ id: 'pads', title: 'Колодки' }] },
];

describe('station profile rules', () => {
  it.each([
    ['no coordinates', { lat: 0, lng: 37.6 }, 'Выберите точный адрес из подсказок Яндекса'],
    ['no service', { lat: 55.7, lng: 37.6, makeSlugs: ['kia'] }, 'Выберите услуги и обслуживаемые марки'],
    ['no make', { lat: 55.7, lng: 37.6, serviceIds: ['s1'] }, 'Выберите услуги и обслуживаемые марки'],
    ['complete', { lat: 55.7, lng: 37.6, serviceIds: ['s1'], makeSlugs: ['kia'] }, null],
  ])('gates saving: %s', (_what, account, expected) => {
    expect(profileGate(formFromAccount(account))).toBe(expected);
  });

  it('keeps digits of a typed price only', () => {
    expect(digitsOnly('1 50 0р')).toBe('1500');
  });

  it('never sends prices of services that are not chosen, nor empty ones', () => {
    const prices = { oil: '1500', filter: ' ', pads: '2000' };
    expect(priceItems(services, ['s1'], prices)).toEqual([{ subcategoryId: 'oil', priceRub: 1500 }]);
    expect(priceItems(services, ['s1', 's2'], prices)).toEqual([
      { subcategoryId: 'oil', priceRub: 1500 },
      { subcategoryId: 'pads', priceRub: 2000 },
    ]);
  });

  it('toggles to none when every one is chosen', () => {
    expect(toggleAll(['a', 'b'], ['b', 'a'])).toEqual([]);
    expect(toggleAll(['a', 'b'], ['a'])).toEqual(['a', 'b']);
  });

  it('fills the default schedule and empty texts for a missing account', () => {
    const form = formFromAccount(null);
    expect(form.name).toBe('');
    expect(form.workSchedule.sun).toEqual({ enabled: false, from: '10:00', to: '16:00' });
    expect(form.workSchedule.mon).toEqual({ enabled: true, from: '09:00', to: '18:00' });
  });

  it.each([
    ['https://Motor.StoCRM.local/', 'motor.stocrm.local'],
    ['  http://motor.stocrm.local', 'motor.stocrm.local'],
    ['motor.stocrm.local', 'motor.stocrm.local'],
  ])('normalises the domain %s', (typed, sent) => {
    expect(normaliseTenantHost(typed)).toBe(sent);
  });
});
