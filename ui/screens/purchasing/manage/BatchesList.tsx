import { useState } from 'react';
import { formatRub } from '../../../shared/money';
import { formatMoscowDateTime } from '../../../shared/moscowTime';
import { newOperationToken } from '../../../shared/operationToken';
import { WindowedTbody } from '../../../shared/WindowedTbody';
import { typedNumber, validReturnQty } from './procurementRules';
import type { Batch } from './procurementTypes';
import type { Save } from './useProcurementSave';

function BatchBlock({ batch, busy, save, onError }: { batch: Batch; busy: boolean; save: Save; onError: (text: string) => void }) {
  const [qty, setQty] = useState('1');
  const [note, setNote] = useState('');
  // Kept until the return succeeds, so a retry after a lost answer returns once.
  const [token, setToken] = useState(newOperationToken);

  const giveBack = async () => {
    const quantity = typedNumber(qty);
    if (!validReturnQty(quantity, batch.remainingQty)) {
      onError('Количество возврата не может превышать остаток партии.');
      return;
    }
    if (!window.confirm(`Вернуть ${quantity} шт. поставщику? Склад уменьшится, если количество не зарезервировано.`)) return;
    const trimmed = note.trim();
    if (await save(`batches/${encodeURIComponent(batch.id)}/return`, { token, quantity, ...(trimmed ? { note: trimmed } : {}) })) {
      setQty('1');
      setNote('');
      setToken(newOperationToken());
    }
  };

  return (
    <article className="sto-pm-batch" data-batch={batch.id}>
      <p>
        <strong>
          {batch.item.sku} · {batch.item.title}
        </strong>{' '}
        {batch.batchCode ?? 'Без кода партии'}
      </p>
      <p>
        Получено: {batch.receivedQty} шт. · На учёте партии: {batch.remainingQty} · Возвращено поставщику: {batch.returnedQty} ·
        Закупочная цена: {formatRub(batch.unitCostRub)}/шт.
      </p>
      <p className="sto-pm-muted">Приход: {formatMoscowDateTime(batch.createdAt)}</p>
      {batch.remainingQty > 0 ? (
        <div className="sto-pm-row">
          <label>
            Вернуть, шт.
            <input type="number" min={1} max={batch.remainingQty} step={1} value={qty} onChange={(e) => setQty(e.target.value)} />
          </label>
          <label>
            Причина возврата / номер документа
            <input maxLength={300} value={note} onChange={(e) => setNote(e.target.value)} />
          </label>
          <button type="button" onClick={giveBack} disabled={busy}>
            Оформить возврат
          </button>
        </div>
      ) : null}
      {batch.changes.length > 0 ? (
        <details>
          <summary>История списаний и возвратов партии ({batch.changes.length})</summary>
          <ul>
            {batch.changes.map((change) => (
              <li key={change.id}>
                {formatMoscowDateTime(change.createdAt)} · {change.kind} · {change.quantity} шт.
              </li>
            ))}
          </ul>
        </details>
      ) : null}
    </article>
  );
}

export function BatchesList({ batches, busy, save, onError }: { batches: readonly Batch[]; busy: boolean; save: Save; onError: (text: string) => void }) {
  return (
    <section className="sto-panel">
      <h2>Партии и возвраты поставщикам</h2>
      <p className="sto-pm-muted">
        Каждая фактическая поставка создаёт отдельную партию. Показываем закупочную цену, полученное количество, остаток партии и возвраты.
        Старые закупки, проведённые до запуска партионного учёта, не создают партии задним числом.
      </p>
      <table className="sto-pm-blocks">
        <WindowedTbody
          items={batches}
          columns={1}
          options={{ estimate: 120 }}
          empty={
            <tr>
              <td>Учтённых партий пока нет.</td>
            </tr>
          }
          renderRow={(batch) => (
            <tr key={batch.id}>
              <td>
                <BatchBlock batch={batch} busy={busy} save={save} onError={onError} />
              </td>
            </tr>
          )}
        />
      </table>
    </section>
  );
}
