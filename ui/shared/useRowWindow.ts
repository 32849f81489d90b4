// Long tables render only the rows near the viewport. The rows above and below the window are stood in
// for by one spacer row each, as tall as the rows they replace, so the scroll bar, the scroll position
// and the table's size stay those of the whole list. Short lists render every row.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

export interface RowWindow {
  /** First rendered row. */
  start: number;
  /** One past the last rendered row. */
  end: number;
  /** Heights in px of the spacers before and after the rendered rows (0: no spacer). */
  padTop: number;
  padBottom: number;
}

export interface RowWindowOptions {
  /** Lists up to this many rows render every row. */
  threshold?: number;
  /** Row height in px assumed until rendered rows are measured. */
  estimate?: number;
  /** Rows rendered beyond each edge of the viewport. */
  overscan?: number;
}

interface Visible {
  /** The viewport's top and bottom in px from the top of the table body. */
  top: number;
  bottom: number;
}

/** The rows to render for a body whose visible part is `visible`, with rows `rowHeight` px tall. */
export function rowWindow(count: number, visible: Visible, rowHeight: number, overscan: number): RowWindow {
  const first = Math.floor(Math.max(0, visible.top) / rowHeight) - overscan;
  const last = Math.ceil(Math.max(0, visible.bottom) / rowHeight) + overscan;
  const start = Math.min(count, Math.max(0, first));
  const end = Math.min(count, Math.max(start, last));
  return { start, end, padTop: start * rowHeight, padBottom: (count - end) * rowHeight };
}

const viewportHeight = () => (typeof window === 'undefined' ? 0 : window.innerHeight);

/**
 * The window of `count` rows to render in the table body given by the returned ref. It follows the
 * scrolling of the page or of any scrolling box around the table, and the window's size.
 */
export function useRowWindow<T extends HTMLElement>(
  count: number,
  { threshold = 150, estimate = 56, overscan = 12 }: RowWindowOptions = {},
): { rows: RowWindow; bodyRef: RefObject<T> } {
  const bodyRef = useRef<T>(null);
  const visible = useRef<Visible>({ top: 0, bottom: viewportHeight() });
  const rowHeight = useRef(estimate);
  const counted = useRef(count);
  const measuredFor = useRef('');
  const [, rerender] = useState(0);
  const windowed = count > threshold;
  counted.current = count;

  const rows: RowWindow = windowed
    ? rowWindow(count, visible.current, rowHeight.current, overscan)
    : { start: 0, end: count, padTop: 0, padBottom: 0 };

  useEffect(() => {
    if (!windowed) return undefined;
    let frame = 0;
    const follow = () => {
      frame = 0;
      const body = bodyRef.current;
      if (!body) return;
      const top = body.getBoundingClientRect().top;
      const next = { top: -top, bottom: viewportHeight() - top };
      const before = rowWindow(counted.current, visible.current, rowHeight.current, overscan);
      const after = rowWindow(counted.current, next, rowHeight.current, overscan);
      visible.current = next;
      if (before.start !== after.start || before.end !== after.end) rerender((n) => n + 1);
    };
    const schedule = () => {
      if (frame === 0) frame = requestAnimationFrame(follow);
    };
    document.addEventListener('scroll', schedule, { capture: true, passive: true });
    window.addEventListener('resize', schedule);
    follow();
    return () => {
      document.removeEventListener('scroll', schedule, { capture: true });
      window.removeEventListener('resize', schedule);
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, [windowed, overscan]);

  // The rendered rows tell the real row height; the spacers follow it. Measured once for each list
  // and scroll position, so that rows of uneven height cannot keep the window swinging.
  useLayoutEffect(() => {
    const body = bodyRef.current;
    const rendered = rows.end - rows.start;
    const position = `${count}:${visible.current.top}:${visible.current.bottom}`;
    if (!windowed || !body || rendered === 0 || measuredFor.current === position) return;
    measuredFor.current = position;
    const measured = (body.getBoundingClientRect().height - rows.padTop - rows.padBottom) / rendered;
    if (measured > 0 && Math.abs(measured - rowHeight.current) > 0.5) {
      rowHeight.current = measured;
      rerender((n) => n + 1);
    }
  });

  return { rows, bodyRef };
}
