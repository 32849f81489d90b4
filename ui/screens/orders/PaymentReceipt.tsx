// The internal receipt of one journal entry, with the print rule that prints only the receipt.
import { formatRub } from '../../shared/money';
import { formatMoscowDateTime } from '../../shared/moscowTime';
import { methodLabel, type JournalEntry } from './cashJournal';

// Everything but the receipt and the elements that hold it leaves the layout, and those holders lose
// their offsets, so the printed document is the receipt alone on one sheet.
const RECEIPT_PRINT_RULE = `@media print {
  body *:not(:has(#crm-payment-print)):not(#crm-payment-print):not(#crm-payment-print *) { display: none !important; }
  body *:has(#crm-payment-print) {
    position: static !important; margin: 0 !important; padding: 0 !important; border: 0 !important;
    min-height: 0 !important; height: auto !important; box-shadow: none !important; background: none !important;
  }
  #crm-payment-print { position: absolute; left: 0; top: 0; width: 95%; background: #fff; border: 0; box-shadow: none; break-inside: avoid; }
  #crm-payment-print .no-print { display: none !important; }
}`;

export function PaymentReceipt({
  entry,
  orderNumber,
  onClose,
}: {
  entry: JournalEntry;
  orderNumber: number | string;
  onClose: () => void;
}) {
  return (
    <div id="crm-payment-print" className="sto-receipt">
      <style>{RECEIPT_PRINT_RULE}</style>
      <div className="no-print sto-receipt-actions">
        <button type="button" onClick={() => window.print()}>
          Печать / PDF
        </button>
        <button type="button" onClick={onClose}>
          Закрыть
        </button>
      </div>
      <h3>Внутренняя квитанция об операции</h3>
      <p>
        № {entry.number} · Заказ-наряд {orderNumber}
      </p>
      <p>Дата: {formatMoscowDateTime(entry.createdAt)}</p>
      <p>
        {entry.kind === 'REFUND' ? 'Возврат клиенту' : 'Получена оплата'}: <strong>{formatRub(entry.amountRub)}</strong>
      </p>
      <p>Способ: {methodLabel(entry.method)}</p>
      <p>Подтверждение: {entry.reference || 'Не указано'}</p>
      <p className="sto-receipt-sign">Ответственный сотрудник: __________________</p>
      <small>Внутренний документ CRM, не является фискальным чеком или подтверждением банка.</small>
    </div>
  );
}
