import type { ReactNode } from 'react';
import { CircleCheckIcon, ClipboardListIcon, ClockIcon, CoinsIcon } from '../../shared/icons';
import { formatRub } from '../../shared/money';
import { averageCheck, countStatus, statusTabs } from './ordersFilter';
import type { Overview, WorkOrder } from './types';

const NO_DATA = 'Нет данных';

function Tile({ icon, label, value, tone }: { icon: ReactNode; label: string; value: string; tone?: string }) {
  return (
    <div className={tone ? `sto-stat-tile ${tone}` : 'sto-stat-tile'}>
      <span className="sto-stat-icon">{icon}</span>
      <span className="sto-stat-label">{label}</span>
      <strong className="sto-stat-value">{value}</strong>
    </div>
  );
}

export function OrdersCounters({ orders, overview }: { orders: WorkOrder[]; overview: Overview | null }) {
  const average = averageCheck(orders);
  return (
    <section className="sto-stat-grid" aria-label="Показатели">
      <Tile icon={<ClockIcon />} label="В работе" value={String(countStatus(orders, 'IN_PROGRESS'))} />
      <Tile
        icon={<ClipboardListIcon />}
        label="Ожидают запчасти"
        value={overview ? String(overview.waitingParts.length) : NO_DATA}
        tone="orange"
      />
      <Tile icon={<ClipboardListIcon />} label="Согласование" value={overview ? String(overview.approvals.length) : NO_DATA} />
      <Tile icon={<CircleCheckIcon />} label="Готовы к выдаче" value={String(countStatus(orders, 'READY'))} tone="teal" />
      <Tile icon={<CoinsIcon />} label="Средний чек" value={average === null ? NO_DATA : formatRub(average)} />
    </section>
  );
}

export function StatusTabs({
  orders,
  overview,
  value,
  onChange,
}: {
  orders: WorkOrder[];
  overview: Overview | null;
  value: string;
  onChange: (status: string) => void;
}) {
  return (
    <div className="sto-chips sto-status-tabs" role="group" aria-label="Фильтр по статусам">
      {statusTabs(orders, overview).map((tab) => (
        <button
          key={tab.value}
          type="button"
          className={tab.value === value ? 'active' : undefined}
          aria-pressed={tab.value === value}
          onClick={() => onChange(tab.value)}
        >
          {tab.label} <span className="sto-tab-count">{tab.count}</span>
        </button>
      ))}
    </div>
  );
}
