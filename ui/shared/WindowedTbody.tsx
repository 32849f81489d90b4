// A table body for lists that may run to thousands of rows: only the rows near the view are in the
// page (see useRowWindow), the rest are stood in for by spacer rows of their height.
import type { ReactNode } from 'react';
import { useRowWindow, type RowWindowOptions } from './useRowWindow';

function SpacerRow({ columns, height }: { columns: number; height: number }) {
  return (
    <tr className="sto-row-spacer" aria-hidden="true">
      <td colSpan={columns} style={{ height }} />
    </tr>
  );
}

export function WindowedTbody<T>({
  items,
  columns,
  renderRow,
  empty,
  options,
}: {
  items: readonly T[];
  /** Columns of the table, for the spacer rows. */
  columns: number;
  /** One `tr` with its key. */
  renderRow: (item: T) => ReactNode;
  /** What the body shows without items. */
  empty: ReactNode;
  options?: RowWindowOptions;
}) {
  const { rows, bodyRef } = useRowWindow<HTMLTableSectionElement>(items.length, options);
  return (
    <tbody ref={bodyRef}>
      {items.length === 0 ? (
        empty
      ) : (
        <>
          {rows.padTop > 0 ? <SpacerRow columns={columns} height={rows.padTop} /> : null}
          {items.slice(rows.start, rows.end).map(renderRow)}
          {rows.padBottom > 0 ? <SpacerRow columns={columns} height={rows.padBottom} /> : null}
        </>
      )}
    </tbody>
  );
}
