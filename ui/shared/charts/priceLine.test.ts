import { describe, expect, it } from 'vitest';
import { priceLinePoints } from './priceLine';

describe('price line geometry', () => {
  it.each<[string, number[], [number, number][]]>([
    ['two prices span the box', [100, 200], [[8, 85], [248, 30]]],
    ['three prices', [300, 100, 200], [[8, 30], [128, 85], [248, 57.5]]],
    ['equal prices lie on the low guide', [500, 500, 500], [[8, 85], [128, 85], [248, 85]]],
    ['a one-kopeck range', [10, 11], [[8, 85], [248, 30]]],
  ])('%s', (_name, prices, expected) => {
    expect(priceLinePoints(prices).map((p) => [p.x, p.y])).toEqual(expected);
  });
});
