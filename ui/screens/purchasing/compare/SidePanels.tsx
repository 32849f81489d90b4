// The side of the comparison: the customer's car, the work order a part may go to, and the cart.
import { CrmLink } from '../../../shared/CrmLink';
import { CartIcon, CloseIcon } from '../../../shared/icons';
import { formatKopecks } from '../../../shared/money';
import { customerPriceKopecks, lineSumKopecks, packOf, providerLabel, type CartLine } from './offerRules';

export type ProcurementOrder = {
  id: string;
  number: number | string;
  status: string;
  vehicleId?: string | null;
  clientName?: string;
  carLabel?: string;
  vin?: string | null;
};
export type CustomerCar = { id: string; label: string; year?: number | null; vin?: string | null; customerName: string };

export function customerCars(customers: unknown): CustomerCar[] {
  if (!Array.isArray(customers)) return [];
  return (customers as { name?: string; vehicles?: Omit<CustomerCar, 'customerName'>[] }[]).flatMap((c) =>
    (c?.vehicles ?? []).map((v) => ({ ...v, customerName: c.name ?? '' })),
  );
}

export function VehiclePanel({ cars, vehicleId, setVehicleId }: { cars: CustomerCar[]; vehicleId: string; setVehicleId: (id: string) => void }) {
  const chosen = cars.find((c) => c.id === vehicleId);
  return (
    <section className="sto-panel">
      <h2>Автомобиль</h2>
      <select aria-label="Автомобиль" value={vehicleId} onChange={(e) => setVehicleId(e.target.value)}>
        <option value="">Все автомобили</option>
        {cars.map((c) => <option key={c.id} value={c.id}>{c.label} · {c.customerName}</option>)}
      </select>
      <p className="sto-muted">
        {chosen ? `${chosen.year ?? 'Год не указан'} · ${chosen.vin || 'VIN неизвестен'}` : 'VIN-применимость проверьте отдельно'}
      </p>
    </section>
  );
}

export function WorkOrderPanel(p: {
  orders: ProcurementOrder[];
  orderId: string;
  onChoose: (id: string) => void;
  canAdd: boolean;
  onAdd: () => void;
}) {
  const open = p.orders.filter((o) => o.status !== 'CLOSED' && o.status !== 'CANCELLED');
  const chosen = open.find((o) => o.id === p.orderId);
  return (
    <section className="sto-panel">
      <div className="sto-panel-head">
        <h2>Текущий заказ-наряд</h2>
        <CrmLink href="/orders">Открыть →</CrmLink>
      </div>
      <select aria-label="Заказ-наряд" value={p.orderId} onChange={(e) => p.onChoose(e.target.value)}>
        <option value="">Общее пополнение склада</option>
        {open.map((o) => <option key={o.id} value={o.id}>№ {o.number} · {o.status}</option>)}
      </select>
      {chosen ? (
        <div className="sto-cmp-order">
          <p><strong>№ {chosen.number} · {chosen.status}</strong></p>
          <p>Клиент: {chosen.clientName}</p>
          <p>{chosen.carLabel || 'Автомобиль не указан'}</p>
          <p>{chosen.vin ? `VIN ${chosen.vin}` : 'VIN не указан'}</p>
        </div>
      ) : null}
      <p className="sto-muted">Закупка привяжется к наряду только при отправке заказа поставщику.</p>
      <button type="button" className="sto-btn" disabled={!p.canAdd} onClick={p.onAdd}>+ Добавить выбранную деталь в наряд</button>
      <p className="sto-muted">Добавляет строку расчёта с ценой клиента, без резерва и без внешней закупки.</p>
    </section>
  );
}

export function CartPanel(p: {
  cart: CartLine[];
  markup: number;
  orderHref: string;
  setQuantity: (token: string, quantity: number) => void;
  onRemove: (token: string) => void;
  onClear: () => void;
  onCheckout: () => void;
}) {
  const sum = p.cart.reduce((total, line) => total + lineSumKopecks(line), 0);
  return (
    <section className="sto-panel">
      <div className="sto-panel-head">
        <h2>Выбранные позиции ({p.cart.length})</h2>
        <button type="button" className="sto-btn" disabled={p.cart.length === 0} onClick={p.onClear}>Очистить</button>
      </div>
      {p.cart.length === 0 ? <p className="sto-muted">Выберите деталь в таблице результатов.</p> : null}
      <ul className="sto-cmp-cart">
        {p.cart.map((line) => {
          const pack = packOf(line.offer);
          return (
            <li key={line.offer.token}>
              <strong>{line.offer.brand} {line.offer.partnumber}</strong> <span>{providerLabel(line.offer.provider)}</span>
              <input type="number" aria-label="Количество" min={pack} max={line.offer.quantityAvailable} step={pack} value={line.quantity}
                onChange={(e) => p.setQuantity(line.offer.token, Number(e.target.value))} />
              <span>{formatKopecks(lineSumKopecks(line))}</span>
              <button type="button" className="sto-btn sto-btn-icon" aria-label="Убрать позицию" onClick={() => p.onRemove(line.offer.token)}>
                <CloseIcon size={14} />
              </button>
            </li>
          );
        })}
      </ul>
      <dl className="sto-cmp-stats">
        <div><dt>Сумма закупки</dt><dd>{formatKopecks(sum)}</dd></div>
        <div><dt>Расчётная продажа*</dt><dd>{formatKopecks(customerPriceKopecks(sum, p.markup))}</dd></div>
      </dl>
      <button type="button" className="sto-btn sto-btn-primary" disabled={p.cart.length === 0} onClick={p.onCheckout}>
        <CartIcon size={16} /> Создать закупку ({p.cart.length})
      </button>{' '}
      <CrmLink href={p.orderHref}>Открыть заказ-наряд</CrmLink>
    </section>
  );
}
