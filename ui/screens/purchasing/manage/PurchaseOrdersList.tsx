import { useState } from 'react';
import { formatRub } from '../../../shared/money';
import { formatMoscowDateTime } from '../../../shared/moscowTime';
import { newOperationToken } from '../../../shared/operationToken';
import { WindowedTbody } from '../../../shared/WindowedTbody';
import { awaitedQty, isOpenOrder, orderTotal, purchaseStatusLabel, receiptPlan } from './procurementRules';
import type { PurchaseOrder } from './procurementTypes';
import type { Save } from './useProcurementSave';

type Typed = Record<string, string>;

function PurchaseOrderBlock({
  order,
  busy,
  save,
  onError,
}: {
  order: PurchaseOrder;
  busy: boolean;
  save: Save;
  onError: (text: string) => void;
}) {
  const [qty, setQty] = useState<Typed>({});
  const [codes, setCodes] = useState<Typed>({});
  const [note, setNote] = useState('');
  // The receipt keeps its token until it succeeds, so a retry after a lost answer counts once.
  const [token, setToken] = useState(newOperationToken);
  const open = isOpenOrder(order);

  const receive = async () => {
    if (!window.confirm(`Подтвердить получение выбранного количества по заказу ${order.number}?`)) return;
    const plan = receiptPlan(order, qty, codes);
    if ('error' in plan) {
      onError(plan.error);
      return;
    }
    const trimmed = note.trim();
    const body = { token, ...(trimmed ? { note: trimmed } : {}), lines: plan.lines };
    if (await save(`purchase-orders/${encodeURIComponent(order.id)}/receive`, body)) {
      setQty({});
      setToken(newOperationToken());
    }
  };

  const cancel = async () => {
    if (!window.confirm(`Отменить заказ ${order.number}?`)) return;
    await save(`purchase-orders/${encodeURIComponent(order.id)}/cancel`, {});
  };

  return (
    <article className="sto-pm-order" data-order={order.number}>
      <p>
        <strong>
          {order.number} · {order.supplier.name}
        </strong>{' '}
        <span className="sto-pm-status">{purchaseStatusLabel(order.status)}</span>
      </p>
      <p className="sto-pm-muted">{formatMoscowDateTime(order.createdAt)}</p>
      {order.lines.map((line) => {
        const awaited = awaitedQty(line);
        return (
          <div key={line.id} className="sto-pm-line">
            <span>
              {line.item.sku} · {line.item.title}: заказано {line.quantity}, получено {line.receivedQty}, возвращено {line.returnedQty},
              ожидается {awaited} · {formatRub(line.unitCostRub)}/шт.
            </span>
            {open && awaited > 0 ? (
              <span className="sto-pm-row">
                <label>
                  Принимаем, шт.
                  <input
                    type="number"
                    min={0}
                    max={awaited}
                    step={1}
                    value={qty[line.id] ?? String(awaited)}
                    onChange={(e) => setQty({ ...qty, [line.id]: e.target.value })}
                  />
                </label>
                <label>
                  Код партии (необязательно)
                  <input
                    maxLength={80}
                    placeholder="Номер/серия партии"
                    value={codes[line.id] ?? ''}
                    onChange={(e) => setCodes({ ...codes, [line.id]: e.target.value })}
                  />
                </label>
              </span>
            ) : null}
          </div>
        );
      })}
      <p>Итого: {formatRub(orderTotal(order.lines))}</p>
      {open ? (
        <div className="sto-pm-row">
          <label>
            Накладная / комментарий поставки
            <input maxLength={300} value={note} onChange={(e) => setNote(e.target.value)} />
          </label>
          <button type="button" onClick={receive} disabled={busy}>
            Принять выбранное количество
          </button>
          <button type="button" className="sto-pm-danger" onClick={cancel} disabled={busy}>
            Отменить неполученный остаток
          </button>
        </div>
      ) : null}
    </article>
  );
}

export function PurchaseOrdersList({
  orders,
  busy,
  save,
  onError,
}: {
  orders: readonly PurchaseOrder[];
  busy: boolean;
  save: Save;
  onError: (text: string) => void;
}) {
  return (
    <section className="sto-panel">
      <h2>Заказы поставщикам</h2>
      <table className="sto-pm-blocks">
        <WindowedTbody
          items={orders}
          columns={1}
          options={{ estimate: 140 }}
          empty={
            <tr>
              <td>Заказов пока нет.</td>
            </tr>
          }
          renderRow={(order) => (
            <tr key={order.id}>
              <td>
                <PurchaseOrderBlock order={order} busy={busy} save={save} onError={onError} />
              </td>
            </tr>
          )}
        />
      </table>
    </section>
  );
}
