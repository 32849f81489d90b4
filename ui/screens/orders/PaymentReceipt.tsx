// The internal receipt of one journal entry, with the print rule that prints only the receipt.
import { formatRub } from '../../shared/money';
import { formatMoscowDateTime } from '../../shared/moscowTime';
import { methodLabel, type JournalEntry } from './cashJournal';

const RECEIPT_PRINT_RULE = `@media print {
  body * { visibility: hidden !important; }
  #crm-payment-print, #crm-payment-print * { visibility: visible !important; }
  #crm-payment-print { position: absolute; left: 0; top: 0; width: 95%; background: #fff; border: 0; box-shadow: none; }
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
