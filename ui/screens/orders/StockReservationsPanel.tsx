// "Запчасти со склада": reserves parts of the station's stock for the order. A reservation holds the
// quantity, adds the part line to the order (the card reloads it) and carries an operation token.
import { useMemo, useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import { newOperationToken } from '../../shared/operationToken';
import { jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import {
  isClosedOrder,
  itemOptionLabel,
  reservableItems,
  reservationRefusal,
  reservationStatus,
  type Reservation,
  type StockChoice,
} from './intakeAct';

export function StockReservationsPanel({
  orderId,
  orderStatus,
  onReserved,
}: {
  orderId: string;
  orderStatus: string;
  /** Asks the card to reload the order (the new part line and totals). */
  onReserved: () => void;
}) {
  const path = `/partner/native-crm/orders/${encodeURIComponent(orderId)}/stock/reservations`;
  const stock = useCrmQuery<{ items?: StockChoice[] }>('/partner/native-crm/stock');
  const reservations = useCrmQuery<{ reservations?: Reservation[] }>(path);
  const action = useCrmAction();
  const [itemId, setItemId] = useState('');
  const [quantity, setQuantity] = useState('1');
  const [token, setToken] = useState(newOperationToken);

  const loadFailed = stock.error || reservations.error ? 'Не удалось загрузить остатки и резервы' : '';
  const offered = useMemo(() => (stock.error ? [] : reservableItems(stock.data?.items ?? [])), [stock.data, stock.error]);
  const list = reservations.data?.reservations ?? [];
  const amount = Number(quantity);
  const blocked = !itemId || action.busy || !(amount >= 1);

  const reserve = async () => {
    const answer = await action.run(
      path,
      jsonBody({ itemId, quantity: amount, token }),
      'Деталь зарезервирована и добавлена в заказ-наряд.',
      { refusal: reservationRefusal },
    );
    if (answer === undefined) return;
    setToken(newOperationToken());
    stock.reload();
    reservations.reload();
    onReserved();
  };

  return (
    <section className="sto-panel sto-order-parts" id="sto-order-parts">
      <h2>Запчасти со склада</h2>
      <p className="sto-muted">
        Свободный остаток учитывает другие заказы. При закрытии наряда резервы списываются, при отмене — возвращаются в
        свободные.
        <CrmLink href="/stock"> Открыть склад →</CrmLink>
      </p>
      <CrmMessages error={action.error || loadFailed} notice={action.notice} />
      {!isClosedOrder(orderStatus) ? (
        <div className="sto-fields-grid sto-reserve-form">
          <label className="sto-field">
            Деталь
            <select value={itemId} onChange={(e) => setItemId(e.target.value)}>
              <option value="">Выберите деталь со склада</option>
              {offered.map((item) => (
                <option key={item.id} value={item.id}>
                  {itemOptionLabel(item)}
                </option>
              ))}
            </select>
          </label>
          <label className="sto-field">
            Количество
            <input type="number" min={1} max={1000} step={1} value={quantity} onChange={(e) => setQuantity(e.target.value)} />
          </label>
          <button type="button" className="sto-btn sto-btn-primary" disabled={blocked} onClick={() => void reserve()}>
            Резервировать
          </button>
        </div>
      ) : null}
      {list.length > 0 ? (
        <ul className="sto-reservation-list">
          {list.map((r) => {
            const shown = reservationStatus(r.status);
            return (
              <li key={r.id} className="sto-reservation-row">
                <span>
                  <strong>{r.item?.title ?? ''}</strong>
                  {' · '}
                  {r.item?.sku ?? ''}
                  {' · '}
                  {r.quantity} {r.item?.unit ?? ''}
                </span>
                <span className={`sto-reservation-status sto-tone-${shown.tone}`}>{shown.label}</span>
              </li>
            );
          })}
        </ul>
      ) : null}
    </section>
  );
}
