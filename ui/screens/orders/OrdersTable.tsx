import { CrmCarPhoto } from '../../shared/CrmCarPhoto';
import { CrmLink } from '../../shared/CrmLink';
import { formatRub } from '../../shared/money';
import { shortDateTime } from './format';
import { ChevronRightIcon } from './icons';
import { listStatusLabel, statusPillClass } from './orderStatus';
import { lineCounts } from './ordersFilter';
import type { Appointment, Resource, WorkOrder } from './types';

export const orderPath = (id: string) => `/orders/${encodeURIComponent(id)}`;

export function OrdersTable({
  rows,
  total,
  appointments,
  resources,
  onPreview,
}: {
  rows: WorkOrder[];
  total: number;
  appointments: Map<string, Appointment>;
  resources: Resource[];
  onPreview: (id: string) => void;
}) {
  const names = new Map(resources.map((r) => [r.id, r.name]));
  return (
    <>
      <div className="sto-table-wrap">
        <table className="sto-data-table">
          <thead>
            <tr>
              <th>Номер</th>
              <th>Создан</th>
              <th>Клиент и телефон</th>
              <th>Автомобиль</th>
              <th>Работы / детали</th>
              <th>Мастер</th>
              <th>Плановая дата</th>
              <th>Статус</th>
              <th>Сумма</th>
              <th>К оплате</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 ? (
              <tr>
                <td colSpan={11} className="sto-table-empty">
                  По выбранному фильтру заказ-нарядов нет.
                </td>
              </tr>
            ) : (
              rows.map((order) => {
                const a = appointments.get(order.appointmentId);
                const { works, parts } = lineCounts(order);
                const master = a?.masterId ? names.get(a.masterId) : undefined;
                return (
                  <tr key={order.id}>
                    <td>
                      <CrmLink href={orderPath(order.id)}>№ {order.number}</CrmLink>
                    </td>
                    <td>{shortDateTime(order.createdAt)}</td>
                    <td>
                      {a?.clientName || '—'}
                      <div className="sto-muted">{a?.phone || 'Без телефона'}</div>
                    </td>
                    <td className="sto-order-car-cell">
                      <CrmCarPhoto variant="compact" imagePath={a?.imagePath} alt={a?.carLabel || 'Автомобиль'} />
                      <span>{a?.carLabel || '—'}</span>
                    </td>
                    <td>
                      {a?.workLabel || '—'}
                      <div className="sto-muted">
                        {works} работ · {parts} деталей
                      </div>
                    </td>
                    <td>{master ?? 'Не назначен'}</td>
                    <td>{a?.startsAt ? shortDateTime(a.startsAt) : '—'}</td>
                    <td>
                      <span className={statusPillClass(order.status)}>{listStatusLabel(order.status)}</span>
                    </td>
                    <td>
                      <strong>{formatRub(order.totals?.totalRub ?? 0)}</strong>
                    </td>
                    <td>{formatRub(order.totals?.dueRub ?? 0)}</td>
                    <td className="sto-row-actions">
                      <button
                        type="button"
                        className="sto-link-button"
                        aria-label={`Просмотр наряда ${order.number}`}
                        onClick={() => onPreview(order.id)}
                      >
                        Просмотр
                      </button>
                      <CrmLink href={orderPath(order.id)} aria-label={`Открыть наряд ${order.number}`}>
                        <ChevronRightIcon size={18} />
                      </CrmLink>
                    </td>
                  </tr>
                );
              })
            )}
          </tbody>
        </table>
      </div>
      <p className="sto-muted">
        Найдено {rows.length} из {total}. Финансовые данные относятся только к собственной CRM.
      </p>
    </>
  );
}
