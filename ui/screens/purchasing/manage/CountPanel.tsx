import { useMemo, useState, type FormEvent } from 'react';
import { formatMoscowDateTime } from '../../../shared/moscowTime';
import { newOperationToken } from '../../../shared/operationToken';
import { ItemOptions } from './ItemOptions';
import { itemSearchIndex, matchItems, signedDelta, typedNumber } from './procurementRules';
import type { StockCount, StockItem } from './procurementTypes';
import type { Save } from './useProcurementSave';

export function CountPanel({ items, busy, save }: { items: readonly StockItem[]; busy: boolean; save: Save }) {
  const [search, setSearch] = useState('');
  const [itemId, setItemId] = useState('');
  const [counted, setCounted] = useState('');
  const [note, setNote] = useState('');
  // Kept until the count succeeds, so a retry after a lost answer counts once.
  const [token, setToken] = useState(newOperationToken);
  const index = useMemo(() => itemSearchIndex(items), [items]);
  const shown = useMemo(() => matchItems(index, search), [index, search]);
  const chosen = items.find((item) => item.id === itemId);

  const choose = (id: string) => {
    setItemId(id);
    const item = items.find((candidate) => candidate.id === id);
    setCounted(item ? String(item.onHand) : '');
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!window.confirm('Подтвердить фактический пересчёт и изменить остаток?')) return;
    if (await save('counts', { itemId, countedQty: typedNumber(counted), note, token })) {
      setSearch('');
      setItemId('');
      setCounted('');
      setNote('');
      setToken(newOperationToken());
    }
  };

  return (
    <form className="sto-panel sto-pm-form" onSubmit={submit}>
      <h2>Инвентаризация</h2>
      <p className="sto-pm-muted">Сверьте фактическое количество с текущим. Нельзя уменьшить ниже резерва.</p>
      <label>
        Найти по артикулу / штрихкоду
        <input value={search} onChange={(e) => setSearch(e.target.value)} placeholder="Артикул, EAN, название" />
      </label>
      <label>
        Запчасть
        <select value={itemId} onChange={(e) => choose(e.target.value)} required>
          <option value="">Выберите</option>
          <ItemOptions items={shown} />
        </select>
      </label>
      {chosen ? (
        <p>
          По учёту: {chosen.onHand} шт., резерв: {chosen.reserved} шт.
        </p>
      ) : null}
      <label>
        Фактически насчитано
        <input type="number" min={0} max={10000000} step={1} value={counted} onChange={(e) => setCounted(e.target.value)} required />
      </label>
      <label>
        Причина отклонения
        <input maxLength={300} value={note} onChange={(e) => setNote(e.target.value)} />
      </label>
      <button type="submit" disabled={busy || !itemId}>
        Зафиксировать пересчёт
      </button>
    </form>
  );
}

export function CountResults({ counts }: { counts: readonly StockCount[] }) {
  return (
    <section className="sto-panel">
      <h2>Результаты пересчётов</h2>
      {counts.length === 0 ? <p>Пересчётов пока нет.</p> : null}
      <ul className="sto-pm-counts">
        {counts.slice(0, 35).map((count) => (
          <li key={count.id}>
            <strong>{count.item.sku}</strong> · {count.previousQty} → {count.countedQty} шт.{' '}
            <span style={{ color: count.delta < 0 ? '#b33939' : '#12835a' }}>({signedDelta(count.delta)})</span>
            <br />
            <small>{formatMoscowDateTime(count.createdAt)}</small>
          </li>
        ))}
      </ul>
    </section>
  );
}
