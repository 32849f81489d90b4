import { formatRub } from '../../../shared/money';
import { formatMoscowDateTime } from '../../../shared/moscowTime';
import { outstanding, type ReturnDocument } from './financeTypes';

export function ReturnPrintView({ doc, onClose }: { doc: ReturnDocument; onClose: () => void }) {
  return (
    <section id="return-print" className="sto-panel sto-sf-print sto-print-alone">
      <div className="sto-sf-row sto-sf-noprint">
        <button type="button" onClick={() => window.print()}>
          Печать / Сохранить в PDF
        </button>
        <button type="button" onClick={onClose}>
          Закрыть
        </button>
      </div>
      <h2 className="sto-sf-center">Накладная возврата поставщику</h2>
      <p>
        № <strong>{doc.number}</strong> от {formatMoscowDateTime(doc.createdAt)} (время МСК)
      </p>
      <p>
        <strong>Поставщик:</strong> {doc.supplier.name}
      </p>
      <p>
        <strong>Основание:</strong> заказ {doc.purchaseOrder.number ?? '—'}
      </p>
      <table className="sto-sf-table">
        <thead>
          <tr>
            <th>Деталь</th>
            <th>Артикул / партия</th>
            <th>Кол-во</th>
            <th>Цена</th>
            <th>Сумма</th>
          </tr>
        </thead>
        <tbody>
          <tr>
            <td>{doc.batch.item.title}</td>
            <td>
              {doc.batch.item.sku} / {doc.batch.batchCode ?? '—'}
            </td>
            <td>
              {doc.quantity} {doc.batch.item.unit}
            </td>
            <td>{formatRub(doc.unitCostRub)}</td>
            <td>{formatRub(doc.totalRub)}</td>
          </tr>
        </tbody>
      </table>
      <p>
        Итого к возврату: <strong>{formatRub(doc.totalRub)}</strong>
      </p>
      <p>
        <strong>Причина:</strong> {doc.note || 'Не указана'}
      </p>
      <p>
        Учтено поступление средств: {formatRub(doc.creditedRub)}. Остаток к получению: {formatRub(outstanding(doc))}.
      </p>
      <p>Передал (СТО): ____________________ Принял (поставщик): ____________________</p>
      <small>Внутренний документ для сверки и печати. Не является фискальным чеком, ЭДО или электронной подписью.</small>
    </section>
  );
}
