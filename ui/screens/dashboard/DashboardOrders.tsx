// The active work orders panel: tabs by state, a sort and the first 20 rows.
import { useState } from 'react';
import { CarCell, OpenOrderLink, OrderNumberLink, PersonCell, StatusPill } from '../../shared/RecordCells';
import { ArrowRightIcon } from '../../shared/icons';
import { formatRub } from '../../shared/money';
import { formatMoscowTime } from '../../shared/moscowTime';
import { orderChip, ordersOfTab, sortOrders, type OrderSort, type OrderTab } from './dashboardMath';
import type { DashboardAnswer } from './dashboardTypes';
import { Panel } from './DashboardPanels';

const ROWS = 20;
const COLUMNS = 11;

export function DashboardOrders({ data, loading }: { data?: DashboardAnswer; loading: boolean }) {
  const [tab, setTab] = useState<OrderTab>('WORK');
  const [sort, setSort] = useState<OrderSort>('NEW');
  const counts = data?.orders?.counts ?? {};
  const tabs: { key: OrderTab; label: string; count?: number }[] = [
    { key: 'WORK', label: 'В работе', count: counts.working },
    { key: 'PARTS', label: 'Ожидают запчасти', count: counts.waitingParts },
    { key: 'APPROVAL', label: 'Согласование', count: counts.approval },
    { key: 'READY', label: 'Готовы к выдаче', count: counts.ready },
    { key: 'ALL', label: 'Все активные', count: data?.orders?.totalActive },
  ];
  const rows = sortOrders(ordersOfTab(data?.orders?.items ?? [], tab), sort).slice(0, ROWS);
  return (
    <Panel
      title="Активные заказ-наряды"
      className="sto-dash-orders"
      link={{ href: '/orders', text: 'Все заказ-наряды' }}
      note="План — время записи. Факт показывается только при наличии подтверждённого времени завершения, пока это поле не заполняется."
    >
      <div className="sto-dash-order-bar">
        <div className="sto-dash-tabs" role="tablist">
          {tabs.map((t) => (
            <button
              key={t.key}
              type="button"
              role="tab"
              aria-selected={tab === t.key}
              className={tab === t.key ? 'active' : ''}
              onClick={() => setTab(t.key)}
            >
              {t.label} <span>{t.count ?? 0}</span>
            </button>
          ))}
        </div>
        <select aria-label="Сортировка нарядов" value={sort} onChange={(e) => setSort(e.target.value as OrderSort)}>
          <option value="NEW">По дате записи</option>
          <option value="DUE">По сумме к оплате</option>
          <option value="NUMBER">По номеру</option>
        </select>
      </div>
      <div className="sto-dash-table-wrap">
        <table className="sto-dash-table">
          <thead>
            <tr>
              <th>№</th>
              <th>Статус</th>
              <th>Клиент</th>
              <th>Авто</th>
              <th>Работы</th>
              <th>Запчасти</th>
              <th>Сумма, ₽</th>
              <th>План</th>
              <th>Факт</th>
              <th>Исполнитель</th>
              <th aria-label="Открыть" />
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 ? (
              <tr>
                <td colSpan={COLUMNS} className="sto-dash-table-empty">
                  {loading ? 'Загружаем наряды…' : 'По этому статусу нарядов нет'}
                </td>
              </tr>
            ) : (
              rows.map((o) => {
                const chip = orderChip(o);
                return (
                  <tr key={o.id}>
                    <td>
                      <OrderNumberLink id={o.id}>{o.number}</OrderNumberLink>
                    </td>
                    <td>
                      <StatusPill text={chip.text} tone={chip.tone || undefined} />
                    </td>
                    <td>
                      <PersonCell name={o.clientName} />
                    </td>
                    <td>
                      <CarCell className="sto-dash-car" imagePath={o.imagePath} label={o.carLabel} alt="Авто" empty="Не указано" />
                    </td>
                    <td>{o.workLabel}</td>
                    <td>{o.partsCount ? o.partsCount : '—'}</td>
                    <td>
                      <b>{formatRub(o.totalRub)}</b>
                    </td>
                    <td>{formatMoscowTime(o.plannedAt)}</td>
                    <td>{o.actualAt ? formatMoscowTime(o.actualAt) : '—'}</td>
                    <td>{o.master || '—'}</td>
                    <td>
                      <OpenOrderLink id={o.id} number={o.number} title="Открыть наряд" icon={<ArrowRightIcon size={16} />} />
                    </td>
                  </tr>
                );
              })
            )}
          </tbody>
        </table>
      </div>
    </Panel>
  );
}
