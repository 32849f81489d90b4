import { formatRub } from '../../../shared/money';
import { formatMoscowDateTime } from '../../../shared/moscowTime';
import { costKindLabel, type Allocation, type CostRow } from './financeTypes';

function batchText(allocation: Allocation): string {
  if (!allocation.batch) return ' исторический остаток';
  return ` партия ${allocation.batch.batchCode ?? allocation.batchId ?? 'без номера'}`;
}

export function CostPanel({ summary, allocations }: { summary: readonly CostRow[]; allocations: readonly Allocation[] }) {
  return (
    <section className="sto-panel">
      <h2>Себестоимость списаний</h2>
      <p className="sto-sf-muted">
        Стоимость конкретных партий учитывается в рублях по цене прихода. Устаревшие остатки без партии выделяются в неизвестное количество, а не
        оцениваются нулём.
      </p>
      {summary.length === 0 ? (
        <p>Пока нет списаний с зафиксированной себестоимостью.</p>
      ) : (
        <table className="sto-sf-table">
          <thead>
            <tr>
              <th>Заказ-наряд</th>
              <th>Операция</th>
              <th className="sto-sf-num">Из партий, шт.</th>
              <th>Стоимость</th>
              <th>Без цены, шт.</th>
            </tr>
          </thead>
          <tbody>
            {summary.map((row, index) => (
              <tr key={`${row.orderId ?? ''}:${row.kind}:${index}`}>
                <td>{row.orderId ?? 'Без наряда'}</td>
                <td>{costKindLabel(row.kind)}</td>
                <td className="sto-sf-num">{row.pricedQty}</td>
                <td>{formatRub(row.pricedRub)}</td>
                <td style={row.unpricedQty !== 0 ? { color: '#a26819' } : undefined}>{row.unpricedQty}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {allocations.length > 0 ? (
        <details>
          <summary>Показать подробности распределения по партиям ({allocations.length})</summary>
          <ul>
            {allocations.map((a) => (
              <li key={a.id}>
                {formatMoscowDateTime(a.createdAt)} · {a.item.sku} · {a.quantity} шт. ·{batchText(a)} ·
                {a.totalCostRub === null ? ' себестоимость неизвестна' : ` стоимость ${formatRub(a.totalCostRub)}`}
              </li>
            ))}
          </ul>
        </details>
      ) : null}
      <p style={{ color: '#8d6020' }}>
        Указаны последние 1000 операций; более ранние исторические списания без партий не восстановлены. Не используйте этот отчёт как завершённый
        бухгалтерский расчёт до сверки начальных остатков.
      </p>
    </section>
  );
}
