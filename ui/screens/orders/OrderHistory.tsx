import { cardStatusLabel } from './orderStatus';
import type { WorkOrder } from './types';
import { formatMoscowDateTimeSeconds } from '../../shared/moscowTime';

export function OrderHistory({ order }: { order: WorkOrder }) {
  const history = order.statusHistory ?? [];
  const reservations = order.stockReservations ?? [];
  return (
    <section className="sto-panel">
      <h2>История статусов</h2>
      {history.length === 0 ? (
        <p className="sto-muted">Старый наряд: история переходов до включения аудита не сохранялась.</p>
      ) : (
        <ol className="sto-history">
          {history.map((entry) => (
            <li key={entry.id}>
              <strong>
                {entry.data.from ? `${cardStatusLabel(entry.data.from)} → ` : ''}
                {cardStatusLabel(entry.data.to)}
              </strong>
              {' · '}
              {formatMoscowDateTimeSeconds(entry.createdAt)}
            </li>
          ))}
        </ol>
      )}
      <h3>Зарезервированные детали</h3>
      {reservations.length === 0 ? (
        <p className="sto-muted">Резервов нет.</p>
      ) : (
        <ul>
          {reservations.map((r) => (
            <li key={r.id}>{`${r.item?.sku ?? ''} · ${r.item?.title ?? ''} · ${r.quantity} шт. · ${r.status}`}</li>
          ))}
        </ul>
      )}
    </section>
  );
}
