// A ring of slices drawn as SVG arcs over their running shares, so it also prints.
import type { ReactNode } from 'react';
import { arcPath, type RingSlice } from './chartMath';

const SIZE = 120;
const RADIUS = 46;
const WIDTH = 18;

export interface RingChartProps {
  slices: readonly RingSlice[];
  /** The ring's colour when there is no slice. */
  emptyColour?: string;
  /** Accessible name; the ring is an image when given. */
  label?: string;
  children?: ReactNode;
  className?: string;
}

export function RingChart({ slices, emptyColour = '#eaf1fa', label, children, className = '' }: RingChartProps) {
  const centre = SIZE / 2;
  return (
    <div className={`sto-ring ${className}`.trim()} {...(label ? { role: 'img', 'aria-label': label } : {})}>
      <svg viewBox={`0 0 ${SIZE} ${SIZE}`} aria-hidden="true" focusable="false">
        <circle cx={centre} cy={centre} r={RADIUS} fill="none" stroke={emptyColour} strokeWidth={WIDTH} />
        {slices.map((slice) => (
          <path
            key={slice.key}
            d={arcPath(centre, centre, RADIUS, slice.from, slice.to)}
            fill="none"
            stroke={slice.colour}
            strokeWidth={WIDTH}
            data-share={slice.share.toFixed(2)}
          />
        ))}
      </svg>
      {children ? <div className="sto-ring-centre">{children}</div> : null}
    </div>
  );
}
