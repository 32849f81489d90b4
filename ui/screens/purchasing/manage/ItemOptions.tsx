import { memo } from 'react';
import type { StockItem } from './procurementTypes';

/**
 * The options "SKU · title" of an item select. Memoised on the list itself, so typing elsewhere on the
 * screen does not rebuild tens of thousands of options.
 */
export const ItemOptions = memo(function ItemOptions({ items }: { items: readonly StockItem[] }) {
  return (
    <>
      {items.map((item) => (
        <option key={item.id} value={item.id}>
          {`${item.sku} · ${item.title}`}
        </option>
      ))}
    </>
  );
});
