// The register of work orders: counters, status tabs, filters, the table, a preview and the panel that
// opens a new order from a calendar appointment.
import { useEffect, useMemo, useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { CrmLink } from '../../shared/CrmLink';
import { CalendarIcon, PlusIcon } from '../../shared/icons';
import { jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { CreateOrderPanel } from './CreateOrderPanel';
import { OrderPreview } from './OrderPreview';
import { OrdersCounters, StatusTabs } from './OrdersCounters';
import { OrdersFilters } from './OrdersFilters';
import { orderPath, OrdersTable } from './OrdersTable';
import {
  appointmentMap,
  appointmentsWithoutOrder,
  INITIAL_FILTERS,
  isVehicleIdParam,
  searchTexts,
  visibleOrders,
  type OrderFilters,
} from './ordersFilter';
import { CrmMessages } from '../../shared/CrmMessages';
import type { Overview, Snapshot, WorkOrder } from './types';
import './orders.css';

const ORDERS = '/partner/native-crm/orders';
const LOAD_FAILED = 'Не удалось загрузить заказ-наряды';
const EMPTY: never[] = [];

export default function OrdersListPage() {
  const navigate = useNavigate();
  const location = useLocation();
  const ordersQuery = useCrmQuery<WorkOrder[]>(ORDERS);
  const snapshotQuery = useCrmQuery<Snapshot>('/partner/native-crm');
  const overviewQuery = useCrmQuery<Overview>(`${ORDERS}/overview`);
  const [filters, setFilters] = useState<OrderFilters>(INITIAL_FILTERS);
  const [selected, setSelected] = useState<string | null>(null);
  const previewQuery = useCrmQuery<WorkOrder>(selected === null ? null : `${ORDERS}/${encodeURIComponent(selected)}`);
  const [createOpen, setCreateOpen] = useState(false);
  const [chosen, setChosen] = useState('');
  const action = useCrmAction({ fallback: 'Не удалось создать заказ-наряд', failed: 'Не удалось создать заказ-наряд' });

  const loadFailed = Boolean(ordersQuery.error || snapshotQuery.error);
  const error = action.error || (loadFailed ? LOAD_FAILED : '') || (previewQuery.error ? 'Карточка недоступна' : '');

  const orders = (!loadFailed && Array.isArray(ordersQuery.data) ? ordersQuery.data : EMPTY) as WorkOrder[];
  const snapshotAppointments = (!loadFailed && snapshotQuery.data?.appointments) || EMPTY;
  const resources = (!loadFailed && snapshotQuery.data?.resources) || EMPTY;
  const overview =
    overviewQuery.data && Array.isArray(overviewQuery.data.waitingParts) && Array.isArray(overviewQuery.data.approvals)
      ? overviewQuery.data
      : null;

  const appointments = useMemo(() => appointmentMap(snapshotAppointments, orders), [snapshotAppointments, orders]);
  // Until the orders are in, no appointment is known to be free of one.
  const ordersLoaded = !loadFailed && Array.isArray(ordersQuery.data);
  const free = useMemo(
    () => (ordersLoaded ? appointmentsWithoutOrder(snapshotAppointments, orders) : EMPTY),
    [ordersLoaded, snapshotAppointments, orders],
  );
  const texts = useMemo(() => searchTexts(orders, appointments), [orders, appointments]);
  const rows = useMemo(
    () => visibleOrders(orders, appointments, filters, overview, texts),
    [orders, appointments, filters, overview, texts],
  );

  const vehicleId = new URLSearchParams(location.search).get('vehicleId');
  useEffect(() => {
    if (!isVehicleIdParam(vehicleId)) return;
    setCreateOpen(true);
    setChosen(free.find((a) => a.vehicleId === vehicleId)?.id ?? '');
  }, [vehicleId, free]);

  const create = async () => {
    if (!chosen) return;
    const order = await action.run<WorkOrder>(ORDERS, jsonBody({ appointmentId: chosen }));
    if (order) navigate(orderPath(order.id));
  };

  return (
    <main className="sto-orders-list sto-page">
      <div className="sto-page-head">
        <div>
          <h1>Заказ-наряды</h1>
          <p className="sto-muted">Ремонты станции: клиенты, автомобили, статусы и оплата.</p>
        </div>
        <div className="sto-page-actions">
          <CrmLink className="sto-btn" href="/partner/calendar">
            <CalendarIcon size={18} /> Календарь
          </CrmLink>
          <CrmLink className="sto-btn" href="/parts-catalog">
            Подобрать запчасть
          </CrmLink>
          <button type="button" className="sto-btn sto-btn-primary" onClick={() => setCreateOpen((open) => !open)}>
            <PlusIcon size={18} /> Новый заказ-наряд
          </button>
        </div>
      </div>
      <CrmMessages error={error} />
      {createOpen ? (
        <CreateOrderPanel
          appointments={free}
          chosen={chosen}
          onChoose={setChosen}
          onCreate={create}
          onClose={() => setCreateOpen(false)}
          busy={action.busy}
        />
      ) : null}
      <OrdersCounters orders={orders} overview={overview} />
      <StatusTabs orders={orders} overview={overview} value={filters.status} onChange={(status) => setFilters({ ...filters, status })} />
      <OrdersFilters
        filters={filters}
        onChange={(change) => setFilters((f) => ({ ...f, ...change }))}
        resources={resources}
        overview={overview}
      />
      <div className={selected ? 'sto-orders-layout with-preview' : 'sto-orders-layout'}>
        <OrdersTable
          rows={rows}
          total={orders.length}
          appointments={appointments}
          resources={resources}
          onPreview={setSelected}
        />
        {selected ? <OrderPreview order={previewQuery.data ?? null} onClose={() => setSelected(null)} /> : null}
      </div>
    </main>
  );
}
