import type { OrderFilters } from './ordersFilter';
import type { Overview, Resource } from './types';

export function OrdersFilters({
  filters,
  onChange,
  resources,
  overview,
}: {
  filters: OrderFilters;
  onChange: (change: Partial<OrderFilters>) => void;
  resources: Resource[];
  overview: Overview | null;
}) {
  const masters = resources.filter((r) => r.kind === 'MASTER');
  const bays = resources.filter((r) => r.kind === 'POST');
  const count = (list: string[] | undefined) => (list === undefined ? '—' : String(list.length));
  return (
    <div className="sto-filter-bar sto-filters">
      <input
        type="search"
        aria-label="Поиск"
        placeholder="Номер, клиент, телефон, автомобиль или работа"
        value={filters.search}
        onChange={(e) => onChange({ search: e.target.value })}
      />
      <select aria-label="Статус" value={filters.status} onChange={(e) => onChange({ status: e.target.value })}>
        <option value="ACTIVE">Активные</option>
        <option value="ALL">Все</option>
        <option value="OPEN">Открытые</option>
        <option value="IN_PROGRESS">В работе</option>
        <option value="READY">Готовые</option>
        <option value="CLOSED">Закрытые</option>
        <option value="CANCELLED">Отменённые</option>
        <option value="WAITING_PARTS">Ожидают запчасти ({count(overview?.waitingParts)})</option>
        <option value="APPROVAL">Согласование ({count(overview?.approvals)})</option>
      </select>
      <select aria-label="Мастер" value={filters.master} onChange={(e) => onChange({ master: e.target.value })}>
        <option value="ALL">Все мастера</option>
        {masters.map((r) => (
          <option key={r.id} value={r.id}>
            {r.name}
          </option>
        ))}
      </select>
      <select aria-label="Пост" value={filters.bay} onChange={(e) => onChange({ bay: e.target.value })}>
        <option value="ALL">Все посты</option>
        {bays.map((r) => (
          <option key={r.id} value={r.id}>
            {r.name}
          </option>
        ))}
      </select>
      <select
        aria-label="Оплата"
        value={filters.payment}
        onChange={(e) => onChange({ payment: e.target.value as OrderFilters['payment'] })}
      >
        <option value="ALL">Любая оплата</option>
        <option value="DUE">Есть долг</option>
        <option value="PAID">Оплачено</option>
      </select>
      <label>
        С <input type="date" value={filters.from} onChange={(e) => onChange({ from: e.target.value })} />
      </label>
      <label>
        По <input type="date" value={filters.to} onChange={(e) => onChange({ to: e.target.value })} />
      </label>
    </div>
  );
}
