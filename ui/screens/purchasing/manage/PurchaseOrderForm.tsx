import { useMemo, useState, type FormEvent } from 'react';
import { formatRub } from '../../../shared/money';
import { ItemOptions } from './ItemOptions';
import { orderTotal, typedNumber } from './procurementRules';
import type { StockItem, Supplier } from './procurementTypes';
import type { Save } from './useProcurementSave';

interface DraftLine {
  item: StockItem;
  quantity: number;
  unitCostRub: number;
}

export function PurchaseOrderForm({
  suppliers,
  items,
  busy,
  save,
}: {
  suppliers: readonly Supplier[];
  items: readonly StockItem[];
  busy: boolean;
  save: Save;
}) {
  const [supplierId, setSupplierId] = useState('');
  const [number, setNumber] = useState('');
  const [note, setNote] = useState('');
  const [lines, setLines] = useState<DraftLine[]>([]);
  const [chosen, setChosen] = useState('');
  const [quantity, setQuantity] = useState('1');

  const free = useMemo(() => {
    const taken = new Set(lines.map((line) => line.item.id));
    return taken.size === 0 ? items : items.filter((item) => !taken.has(item.id));
  }, [items, lines]);

  const addLine = () => {
    const item = items.find((candidate) => candidate.id === chosen);
    const qty = typedNumber(quantity);
    if (!item || !Number.isInteger(qty) || qty < 1 || qty > 100000) return;
    if (lines.some((line) => line.item.id === item.id)) return;
    setLines([...lines, { item, quantity: qty, unitCostRub: item.purchaseRub }]);
    setChosen('');
    setQuantity('1');
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const ok = await save('purchase-orders', {
      supplierId,
      number,
      note,
      lines: lines.map((line) => ({ itemId: line.item.id, quantity: line.quantity, unitCostRub: line.unitCostRub })),
    });
    if (ok) {
      setSupplierId('');
      setNumber('');
      setNote('');
      setLines([]);
    }
  };

  return (
    <form className="sto-panel sto-pm-form" onSubmit={submit}>
      <h2>Новый заказ поставщику</h2>
      <label>
        Поставщик
        <select value={supplierId} onChange={(e) => setSupplierId(e.target.value)} required>
          <option value="">Выберите поставщика</option>
          {suppliers.map((supplier) => (
            <option key={supplier.id} value={supplier.id}>
              {supplier.name}
            </option>
          ))}
        </select>
      </label>
      <label>
        Номер накладной / заказа
        <input value={number} onChange={(e) => setNumber(e.target.value)} required minLength={2} maxLength={70} placeholder="ЗП-2026-001" />
      </label>
      <label>
        Примечание
        <input value={note} onChange={(e) => setNote(e.target.value)} maxLength={500} />
      </label>
      <div className="sto-pm-row">
        <label>
          Добавить деталь
          <select value={chosen} onChange={(e) => setChosen(e.target.value)}>
            <option value="">Выберите</option>
            <ItemOptions items={free} />
          </select>
        </label>
        <label>
          Количество
          <input type="number" min={1} max={100000} step={1} value={quantity} onChange={(e) => setQuantity(e.target.value)} />
        </label>
        <button type="button" onClick={addLine} disabled={busy || !chosen}>
          Включить деталь
        </button>
      </div>
      <ul className="sto-pm-lines">
        {lines.map((line) => (
          <li key={line.item.id}>
            <span>
              {line.item.sku} · {line.quantity} шт.
            </span>
            <input
              type="number"
              aria-label="Закупочная цена"
              min={0}
              max={10000000}
              step={1}
              value={line.unitCostRub}
              onChange={(e) =>
                setLines(lines.map((l) => (l.item.id === line.item.id ? { ...l, unitCostRub: typedNumber(e.target.value) } : l)))
              }
            />
            <button type="button" aria-label="Убрать" onClick={() => setLines(lines.filter((l) => l.item.id !== line.item.id))}>
              ×
            </button>
          </li>
        ))}
      </ul>
      <p>Сумма закупки: {formatRub(orderTotal(lines))}</p>
      <button type="submit" disabled={busy || !supplierId || lines.length === 0}>
        Создать заказ
      </button>
    </form>
  );
}
