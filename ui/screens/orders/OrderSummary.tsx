import { CircleCheckIcon, PrinterIcon, ToolIcon, WalletIcon } from '../../shared/icons';
import { formatRub } from '../../shared/money';
import type { WorkOrder } from './types';

const TRANSITIONS: { from: string[]; label: string; target: string; wrench?: boolean }[] = [
  { from: ['OPEN'], label: 'Начать работы', target: 'IN_PROGRESS', wrench: true },
  { from: ['OPEN', 'IN_PROGRESS'], label: 'Ремонт завершён', target: 'READY' },
  { from: ['READY'], label: 'Закрыть наряд', target: 'CLOSED' },
];

export function offeredTransitions(status: string) {
  return TRANSITIONS.filter((t) => t.from.includes(status));
}

export function OrderSummary({
  order,
  locked,
  onStatus,
}: {
  order: WorkOrder;
  locked: boolean;
  onStatus: (target: string) => void;
}) {
  const t = order.totals ?? {};
  return (
    <section className="sto-panel sto-order-total">
      <h2>
        <WalletIcon size={20} /> Итог заказ-наряда
      </h2>
      <p>
        Работы: {formatRub(t.worksRub ?? 0)} · Запчасти: {formatRub(t.partsRub ?? 0)} · Скидка: {formatRub(order.discountRub ?? 0)}
      </p>
      <p className="sto-total-line">Всего: {formatRub(t.totalRub ?? 0)}</p>
      <p>
        Получено: {formatRub(t.paidRub ?? 0)} · Остаток: <strong>{formatRub(t.dueRub ?? 0)}</strong>
      </p>
      <small>Расчётная валовая прибыль (без накладных расходов): {formatRub(t.grossProfitRub ?? 0)}.</small>
      <div className="sto-summary-actions">
        {!locked
          ? offeredTransitions(order.status).map((move) => (
              <button key={move.target} type="button" className="sto-btn sto-btn-primary" onClick={() => onStatus(move.target)}>
                {move.wrench ? <ToolIcon size={18} /> : <CircleCheckIcon size={18} />} {move.label}
              </button>
            ))
          : null}
        <button type="button" className="sto-btn" onClick={() => window.print()}>
          <PrinterIcon size={18} /> Печать / сохранить PDF
        </button>
      </div>
    </section>
  );
}
