// The cart of chosen offers and the real order, and the history of orders placed through the API.
import { CrmLink } from '../../shared/CrmLink';
import { CartIcon, RefreshIcon } from '../../shared/icons';
import { formatKopecks } from '../../shared/money';
import { formatMoscowDateTime } from '../../shared/moscowTime';
import { cartSumKopecks, ORDER_STATUS_LABELS, type CartLine } from './supplierCart';
import type { SupplierOrder } from './supplierTypes';

type CartProps = {
  cart: CartLine[];
  workOrders: { id: string; number: number | string; status: string }[];
  workOrderId: string;
  setWorkOrderId: (id: string) => void;
  zap82: boolean;
  shipmentDate: string;
  setShipmentDate: (d: string) => void;
  comment: string;
  setComment: (c: string) => void;
  partial: boolean;
  setPartial: (p: boolean) => void;
  contactMissing: boolean;
  canPlace: boolean;
  onRemove: (itemId: string) => void;
  onPlace: () => void;
};

export function SupplierCartPanel(p: CartProps) {
  const open = p.workOrders.filter((o) => o.status !== 'CLOSED' && o.status !== 'CANCELLED');
  return (
    <section className="sto-panel">
      <h2><CartIcon size={18} /> Выбранные позиции для закупки</h2>
      <label>
        Закупка для заказ-наряда (необязательно)
        <select value={p.workOrderId} onChange={(e) => p.setWorkOrderId(e.target.value)}>
          <option value="">Общее пополнение склада</option>
          {open.map((o) => <option key={o.id} value={o.id}>№ {o.number} · {o.status}</option>)}
        </select>
      </label>
      {p.cart.length === 0 ? <p className="sto-muted">Добавьте предложения из результатов поиска.</p> : (
        <ul className="sto-sup-cart">
          {p.cart.map((line) => (
            <li key={line.itemId}>
              <b>{line.offer.brand} {line.offer.partnumber}</b> — {line.quantity} шт. · {formatKopecks(line.offer.priceKopecks * line.quantity)}
              <button type="button" className="sto-link-button" onClick={() => p.onRemove(line.itemId)}>Убрать</button>
            </li>
          ))}
        </ul>
      )}
      <p>Ориентировочная сумма: {formatKopecks(cartSumKopecks(p.cart))}</p>
      <p className="sto-sup-note">
        Поставщик может изменить цену до подтверждения. Для внутреннего склада цена в рублях округляется до целого, а исходная точная цена
        (в копейках) хранится в истории API-заказа. До приёмки наличие на вашем складе не изменится.
      </p>
      {p.zap82 ? (
        <label>Дата отгрузки, если требуется поставщиком<input type="date" value={p.shipmentDate} onChange={(e) => p.setShipmentDate(e.target.value)} /></label>
      ) : null}
      <label>Комментарий поставщику<input maxLength={300} value={p.comment} onChange={(e) => p.setComment(e.target.value)} /></label>
      <label><input type="checkbox" checked={p.partial} onChange={(e) => p.setPartial(e.target.checked)} /> Доставка по частям разрешена</label>
      <button type="button" className="sto-btn sto-btn-primary" disabled={!p.canPlace} onClick={p.onPlace}>
        <CartIcon size={16} /> Подтвердить и отправить РЕАЛЬНЫЙ заказ
      </button>
      {p.contactMissing ? <p className="sto-sup-warn">Для отправки укажите ФИО и телефон получателя в настройках подключения.</p> : null}
    </section>
  );
}

export function SupplierHistory({ orders, busy, onSync }: { orders: SupplierOrder[]; busy: boolean; onSync: (id: string) => void }) {
  return (
    <section className="sto-panel">
      <h2><RefreshIcon size={18} /> История и статусы заказов</h2>
      <p className="sto-muted">
        При сетевой ошибке не отправляйте заявку второй раз. Проверьте статус в личном кабинете поставщика. Полученный товар принимайте
        через стандартный раздел закупок — это не делается автоматически.
      </p>
      <CrmLink href="/stock/procurement/manage">Открыть приёмку и учёт партий →</CrmLink>
      {orders.length === 0 ? <p className="sto-muted">Заказов через API ещё нет.</p> : null}
      {orders.map((o) => (
        <article key={o.id} className="sto-sup-order">
          <b>{o.connection?.supplier?.name} · {ORDER_STATUS_LABELS[o.status] ?? o.status}</b>
          <p>
            Номера поставщика: {o.externalOrderIds.length ? o.externalOrderIds.join(', ') : 'не получены'} ·{' '}
            {formatMoscowDateTime(o.createdAt)}
          </p>
          <p>Наш заказ: {o.purchaseOrderId ?? ''}</p>
          {o.lines.map((l, i) => (
            <small key={i}>{l.brand} {l.partnumber} · {l.qty} шт. · {formatKopecks(l.unitPriceKopecks)}</small>
          ))}
          {o.lastError ? <p className="sto-sup-bad">{o.lastError}</p> : null}
          {o.status === 'SUBMITTED' ? (
            <button type="button" className="sto-btn" disabled={busy} onClick={() => onSync(o.id)}>
              <RefreshIcon size={16} /> Обновить статус поставщика
            </button>
          ) : null}
          <details>
            <summary>Последний ответ поставщика</summary>
            <pre>{JSON.stringify(o.result, null, 2)}</pre>
          </details>
        </article>
      ))}
    </section>
  );
}
