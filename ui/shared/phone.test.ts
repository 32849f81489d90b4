import { describe, expect, it } from 'vitest';
import { formatPhone, maskPhone, normalizePhone, phoneHref } from './phone';

describe('phone field mask', () => {
  it.each([
    ['', '+7'],
    ['+', '+7'],
    ['+7', '+7'],
    ['+79', '+7 (9'],
    ['+7 (97', '+7 (97'],
    ['+7 (978', '+7 (978)'],
    ['+7 (978)1', '+7 (978) 1'],
    ['+7 (978) 123', '+7 (978) 123'],
    ['+7 (978) 1234', '+7 (978) 123-4'],
    ['+7 (978) 123-456', '+7 (978) 123-45-6'],
    ['+7 (978) 123-45-67', '+7 (978) 123-45-67'],
    ['+7 (978) 123-45-6789', '+7 (978) 123-45-67'],
    ['89781234567', '+7 (978) 123-45-67'],
    ['79781234567', '+7 (978) 123-45-67'],
    ['9781234567', '+7 (978) 123-45-67'],
    ['abc', '+7'],
    ['+7 (978) 12', '+7 (978) 12'],
  ])('%j shows %j', (typed, shown) => {
    expect(maskPhone(typed)).toBe(shown);
  });
});

describe('phone normalisation for sign-in', () => {
  it.each([
    ['9781234567', '+79781234567'],
    ['89781234567', '+79781234567'],
    ['79781234567', '+79781234567'],
    ['+7 (978) 123-45-67', '+79781234567'],
    ['+7 (978) 12', '+7 (978) 12'],
    ['  12345  ', '12345'],
    ['69781234567', '69781234567'],
  ])('%j is sent as %j', (field, sent) => {
    expect(normalizePhone(field)).toBe(sent);
  });

  it('replacing the field with 8 and ten digits shows and sends +7 and those ten digits', () => {
    const shown = maskPhone('89781234567');
    expect(shown).toBe('+7 (978) 123-45-67');
    expect(normalizePhone(shown)).toBe('+79781234567');
  });
});

describe('phone display', () => {
  it.each([
    ['+79781234567', '+7 (978) 123-45-67', 'tel:+79781234567'],
    ['8 978 123 45 67', '+7 (978) 123-45-67', 'tel:+79781234567'],
    ['+375 29 123-45-67', '+375 29 123-45-67', 'tel:+375291234567'],
    ['', '', ''],
    [null, '', ''],
  ])('%j', (stored, shown, href) => {
    expect(formatPhone(stored)).toBe(shown);
    expect(phoneHref(stored)).toBe(href);
  });
});
