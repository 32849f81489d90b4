import { describe, expect, it } from 'vitest';
import { crossesOf, customerVehicles, inCategory, openOrders, skuOf, vehicleOptionText, yearsText, type CategoryCode } from './catalogueModel';

describe('part categories', () => {
  it.each<[string | null, CategoryCode, boolean]>([
    ['Тормозные колодки', 'BRAKE', true],
    ['Тормозные колодки', 'FILTER', false],
    ['brake pads', 'BRAKE', true],
    ['Фильтр масляный', 'FILTER', true],
    ['Охлаждение: радиатор', 'COOL', true],
    ['Электрика: свеча зажигания', 'ELEC', true],
    ['Подвеска: амортизатор', 'SUSP', true],
    ['Кузов: оптика', 'BODY', true],
    ['Прочее: жидкости', 'OTHER', true],
    ['Двигатель: привод', 'ENGINE', true],
    ['', 'ALL', true],
    ['', 'OTHER', false],
    [null, 'FILTER', false],
    [null, 'ALL', true],
  ])('%s under %s: %s', (type, code, expected) => {
    expect(inCategory(type, code)).toBe(expected);
  });
});

describe('stock SKU of a part', () => {
  it.each([
    [{ brand: 'Bosch', number: '0 986 494 123' }, 'BOSCH-0 986 494 123'],
    [{ brand: 'mann-filter', number: 'w 811/80' }, 'MANN-FILTER-W 811/80'],
  ])('%o gives %s', (part, sku) => {
    expect(skuOf(part)).toBe(sku);
  });
});

describe('texts', () => {
  it.each([
    [{ yearFrom: 2017, yearTo: 2020 }, '2017–2020'],
    [{ yearFrom: 2018, yearTo: null }, '2018–н.в.'],
    [{ yearFrom: null, yearTo: null }, '?–н.в.'],
  ])('years %o read %s', (m, text) => {
    expect(yearsText(m)).toBe(text);
  });

  it('reads customer vehicles with the plate or "без номера" and the VIN only when known', () => {
    const vehicles = customerVehicles([
      { name: 'Иванов', vehicles: [{ id: 'a', label: 'Kia Rio', plate: 'А123ВС777', vin: 'XWEH' }, { id: 'b', label: 'Lada Granta', plate: null, vin: null }] },
      { name: 'Петров' },
    ]);
    expect(vehicles.map(vehicleOptionText)).toEqual(['Иванов · Kia Rio · А123ВС777 · XWEH', 'Иванов · Lada Granta · без номера']);
    expect(customerVehicles({ error: 'X' })).toEqual([]);
  });

  it('keeps only open work orders and the crosses of a part', () => {
    expect(openOrders([{ id: '1', number: 1, status: 'OPEN' }, { id: '2', number: 2, status: 'CLOSED' }, { id: '3', number: 3, status: 'CANCELLED' },
      { id: '4', number: 4, status: 'READY' }]).map((o) => o.id)).toEqual(['1', '4']);
    const cross = (a: string, b: string) => ({ original: { brand: 'A', number: a }, alternative: { brand: 'B', number: b }, sourceName: 's', verified: true });
    expect(crossesOf({ number: 'X1' }, [cross('X1', 'Y'), cross('Z', 'X1'), cross('Q', 'W')])).toHaveLength(2);
  });
});
