import { describe, expect, it } from 'vitest';
import { arcPath, ringOf } from './chartMath';

const PALETTE = ['#a', '#b', '#c'];

describe('ring slices', () => {
  it('leaves rows not above 0 out and runs the shares on', () => {
    const ring = ringOf(
      [
        { key: 'x', value: 300 },
        { key: 'zero', value: 0 },
        { key: 'y', value: 100 },
        { key: 'neg', value: -50 },
      ],
      PALETTE,
    );
    expect(ring.total).toBe(350);
    expect(ring.slices.map((s) => s.key)).toEqual(['x', 'y']);
    expect(ring.slices.map((s) => s.colour)).toEqual(['#a', '#b']);
    expect(ring.slices[0].from).toBe(0);
    expect(ring.slices[1].from).toBeCloseTo(ring.slices[0].to);
    expect(ring.slices[0].share).toBeCloseTo((300 / 350) * 100);
  });

  it('with zero rows has no slices and a total of 0', () => {
    expect(ringOf([{ key: 'a', value: 0 }], PALETTE)).toEqual({ total: 0, slices: [] });
    expect(ringOf([], PALETTE)).toEqual({ total: 0, slices: [] });
  });

  it('divides by at least 1', () => {
    expect(ringOf([{ key: 'a', value: 0.5 }], PALETTE).slices[0].share).toBe(50);
  });

  it('cycles the palette', () => {
    const rows = [1, 2, 3, 4].map((v) => ({ key: String(v), value: v }));
    expect(ringOf(rows, PALETTE).slices.map((s) => s.colour)).toEqual(['#a', '#b', '#c', '#a']);
  });
});

describe('arcs', () => {
  it('draws a quarter from the top clockwise', () => {
    expect(arcPath(50, 50, 10, 0, 25)).toBe('M 50 40 A 10 10 0 0 1 60 50');
  });
  it('uses the large arc past half', () => {
    expect(arcPath(50, 50, 10, 0, 75)).toContain(' 0 1 1 ');
  });
  it('draws a whole circle in two halves', () => {
    expect(arcPath(50, 50, 10, 0, 100)).toBe('M 50 40 A 10 10 0 1 1 50 60 A 10 10 0 1 1 50 40');
  });
});
