import { CrmCarPhoto } from '../../shared/CrmCarPhoto';
import { CrmLink } from '../../shared/CrmLink';
import { formatRub } from '../../shared/money';
import { listStatusLabel } from './orderStatus';
import { orderPath } from './OrdersTable';
import type { WorkOrder } from './types';
import { formatMoscowDateTimeSeconds } from '../../shared/moscowTime';

function List<T>({ heading, items, empty, line }: { heading: string; items: T[]; empty: string; line: (item: T) => string }) {
  return (
    <div className="sto-preview-list">
      <h3>{heading}</h3>
      {items.length === 0 ? (
        <p className="sto-muted">{empty}</p>
      ) : (
        <ul>
          {items.map((item, index) => (
            <li key={index}>{line(item)}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function OrderPreview({ order, onClose }: { order: WorkOrder | null; onClose: () => void }) {
  const a = order?.appointment;
  return (
    <aside className="sto-panel sto-order-preview">
      <div className="sto-panel-head">
        <h2>Выбранный заказ-наряд</h2>
        <button type="button" onClick={onClose}>
          Закрыть
        </button>
      </div>
      {order === null ? (
        <p>Загрузка карточки…</p>
      ) : (
        <div className="sto-preview-body">
          <div>
            <CrmCarPhoto variant="hero" imagePath={a?.imagePath} alt={a?.carLabel || 'Автомобиль'} />
            <h3>№ {order.number}</h3>
            <p>{a?.clientName || 'Клиент не указан'}</p>
            <p>{a?.carLabel || 'Автомобиль не указан'}</p>
            <p className="sto-muted">Статус: {listStatusLabel(order.status)}</p>
            <p>
              Сумма: {formatRub(order.totals?.totalRub ?? 0)} · Остаток: {formatRub(order.totals?.dueRub ?? 0)}
            </p>
            <CrmLink className="sto-btn sto-btn-primary" href={orderPath(order.id)}>
              Открыть и редактировать
            </CrmLink>
          </div>
          <div>
            <List
              heading="Работы и запчасти"
              items={order.lines ?? []}
              empty="Позиций нет"
              line={(l) => `${l.kind === 'WORK' ? 'Работа' : 'Деталь'}: ${l.title} × ${l.quantity}`}
            />
            <List
              heading="Дополнительные согласования"
              items={order.additionalWorks ?? []}
              empty="Согласований нет"
              line={(w) => `${w.title} · ${w.status} · ${formatRub(w.priceRub)}`}
            />
            <List
              heading="Резервы склада"
              items={order.stockReservations ?? []}
              empty="Резервов нет"
              line={(r) => `${r.item?.title ?? ''} · ${r.quantity} шт. · ${r.status}`}
            />
            <List
              heading="История статусов"
              items={order.statusHistory ?? []}
              empty="История старого наряда недоступна"
              line={(h) => `${h.data.from ? `${h.data.from} → ` : ''}${h.data.to} · ${formatMoscowDateTimeSeconds(h.createdAt)}`}
            />
          </div>
        </div>
      )}
    </aside>
  );
}
