// Shared chart maths: ring slices over running shares and the SVG arcs that draw them.

export interface RingRow {
  key: string;
  value: number;
}

export interface RingSlice extends RingRow {
  colour: string;
  /** Per cent of the total, 0–100. */
  share: number;
  /** Running sums of the shares before and including this row. */
  from: number;
  to: number;
}

export interface Ring {
  total: number;
  slices: RingSlice[];
}

/**
 * The total is the sum over every row; rows not above 0 are left out of the ring. Each kept row takes
 * a colour by its place among the kept ones and its share of max(1, total).
 */
export function ringOf(rows: readonly RingRow[], palette: readonly string[]): Ring {
  const total = rows.reduce((sum, row) => sum + (Number.isFinite(row.value) ? row.value : 0), 0);
  const base = Math.max(1, total);
  let running = 0;
  const slices = rows
    .filter((row) => row.value > 0)
    .map((row, index) => {
      const share = (row.value / base) * 100;
      const slice = { ...row, colour: palette[index % palette.length], share, from: running, to: running + share };
      running += share;
      return slice;
    });
  return { total, slices };
}

function pointAt(cx: number, cy: number, r: number, percent: number): [number, number] {
  const angle = (percent / 100) * 2 * Math.PI - Math.PI / 2;
  return [cx + r * Math.cos(angle), cy + r * Math.sin(angle)];
}

const fixed = (n: number) => Number(n.toFixed(3));

/** The path of the circle arc from `from` to `to` per cent, clockwise from the top. */
export function arcPath(cx: number, cy: number, r: number, from: number, to: number): string {
  const span = Math.min(100, Math.max(0, to - from));
  if (span >= 99.999) {
    // A whole circle as two halves: one arc cannot start and end at the same point.
    return `M ${fixed(cx)} ${fixed(cy - r)} A ${r} ${r} 0 1 1 ${fixed(cx)} ${fixed(cy + r)} A ${r} ${r} 0 1 1 ${fixed(cx)} ${fixed(cy - r)}`;
  }
  const [x1, y1] = pointAt(cx, cy, r, from);
  const [x2, y2] = pointAt(cx, cy, r, from + span);
  const large = span > 50 ? 1 : 0;
  return `M ${fixed(x1)} ${fixed(y1)} A ${r} ${r} 0 ${large} 1 ${fixed(x2)} ${fixed(y2)}`;
}
