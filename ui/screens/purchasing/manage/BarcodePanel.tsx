import { useState } from 'react';
import { ItemOptions } from './ItemOptions';
import type { StockItem } from './procurementTypes';
import type { Save } from './useProcurementSave';

export function BarcodePanel({ items, busy, save }: { items: readonly StockItem[]; busy: boolean; save: Save }) {
  const [itemId, setItemId] = useState('');
  const [code, setCode] = useState('');

  const choose = (id: string) => {
    setItemId(id);
    setCode(items.find((item) => item.id === id)?.barcode ?? '');
  };

  return (
    <section className="sto-panel sto-pm-form">
      <h2>Штрихкоды</h2>
      <p className="sto-pm-muted">У каждой детали можно задать заводской EAN или внутренний код. Поиск по коду работает в инвентаризации.</p>
      <select aria-label="Выберите запчасть" value={itemId} onChange={(e) => choose(e.target.value)}>
        <option value="">Выберите запчасть</option>
        <ItemOptions items={items} />
      </select>
      <input aria-label="Штрихкод" maxLength={64} placeholder="EAN / внутренний код" value={code} onChange={(e) => setCode(e.target.value)} />
      <button type="button" disabled={busy || !itemId} onClick={() => void save(`items/${encodeURIComponent(itemId)}`, { barcode: code }, 'PATCH')}>
        Сохранить код
      </button>
    </section>
  );
}
