import { memo, useMemo } from 'react';
import { CarCell, OpenOrderLink, OrderNumberLink, PersonCell, StatusPill, orderHref } from '../../shared/RecordCells';
import { formatRub } from '../../shared/money';
import { WindowedTbody } from '../../shared/WindowedTbody';
import { ChevronRightIcon } from '../../shared/icons';
import { listStatusLabel, statusTone } from './orderStatus';
import { lineCounts } from './ordersFilter';
import type { Appointment, Resource, WorkOrder } from './types';
import { formatMoscowDateTime } from '../../shared/moscowTime';

export const orderPath = orderHref;

const COLUMNS = 11;

const OrderRow = memo(function OrderRow({
  order,
  appointment: a,
  master,
  onPreview,
}: {
  order: WorkOrder;
  appointment: Appointment | undefined;
  master: string | undefined;
  onPreview: (id: string) => void;
}) {
  const { works, parts } = lineCounts(order);
  return (
    <tr>
      <td className="sto-nowrap">
        <OrderNumberLink id={order.id}>№ {order.number}</OrderNumberLink>
      </td>
      <td className="sto-nowrap">{formatMoscowDateTime(order.createdAt)}</td>
      <td>
        <PersonCell name={a?.clientName} phone={a?.phone} noPhone="Без телефона" />
      </td>
      <td className="sto-order-car-cell">
        <CarCell className="sto-order-car" imagePath={a?.imagePath} label={a?.carLabel} />
      </td>
      <td>
        {a?.workLabel || '—'}
        <div className="sto-muted">
          {works} работ · {parts} деталей
        </div>
      </td>
      <td>{master ?? 'Не назначен'}</td>
      <td className="sto-nowrap">{a?.startsAt ? formatMoscowDateTime(a.startsAt) : '—'}</td>
      <td className="sto-nowrap">
        <StatusPill text={listStatusLabel(order.status)} tone={statusTone(order.status)} />
      </td>
      <td className="sto-nowrap">
        <strong>{formatRub(order.totals?.totalRub ?? 0)}</strong>
      </td>
      <td className="sto-nowrap">{formatRub(order.totals?.dueRub ?? 0)}</td>
      <td className="sto-row-actions">
        <button
          type="button"
          className="sto-link-button"
          aria-label={`Просмотр наряда ${order.number}`}
          onClick={() => onPreview(order.id)}
        >
          Просмотр
        </button>
        <OpenOrderLink id={order.id} number={order.number} icon={<ChevronRightIcon size={18} />} />
      </td>
    </tr>
  );
});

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
  const names = useMemo(() => new Map(resources.map((r) => [r.id, r.name])), [resources]);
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
          <WindowedTbody
            items={rows}
            columns={COLUMNS}
            empty={
              <tr>
                <td colSpan={COLUMNS} className="sto-table-empty">
                  По выбранному фильтру заказ-нарядов нет.
                </td>
              </tr>
            }
            renderRow={(order) => {
              const appointment = appointments.get(order.appointmentId);
              const masterId = appointment?.masterId;
              return (
                <OrderRow
                  key={order.id}
                  order={order}
                  appointment={appointment}
                  master={masterId ? names.get(masterId) : undefined}
                  onPreview={onPreview}
                />
              );
            }}
          />
        </table>
      </div>
      <p className="sto-muted">
        Найдено {rows.length} из {total}. Финансовые данные относятся только к собственной CRM.
      </p>
    </>
  );
}
