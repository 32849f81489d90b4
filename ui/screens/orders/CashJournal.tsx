// The cash journal of one work order: payments, advances and refunds recorded once each, the
// history of operations and the internal receipt.
import { useEffect, useRef, useState } from 'react';
import { CrmMessages } from '../../shared/CrmMessages';
import { formatRub } from '../../shared/money';
import { newOperationToken } from '../../shared/operationToken';
import { ACTION_FAILED, jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import {
  maxAmount,
  methodLabel,
  METHOD_OPTIONS,
  OPERATIONS,
  parseAmount,
  RECORD_ERRORS,
  recordBlocked,
  recordLabel,
  type CashOperation,
  type Journal,
  type JournalEntry,
} from './cashJournal';
import { PaymentReceipt } from './PaymentReceipt';
import { CodeOptions } from '../../shared/CodeOptions';
import { formatOwnZoneDateTimeSeconds } from '../../shared/moscowTime';

export function CashJournal({
  orderId,
  orderTotalRub,
  onChanged,
}: {
  orderId: string;
  /** The card's order total: the journal's total and limits follow every change of it. */
  orderTotalRub: number | undefined;
  onChanged: () => void;
}) {
  const base = `/partner/native-crm/orders/${encodeURIComponent(orderId)}`;
  const query = useCrmQuery<Journal>(`${base}/payments`);
  const shownTotal = useRef(orderTotalRub);
  const reloadJournal = query.reload;
  useEffect(() => {
    if (shownTotal.current === orderTotalRub) return;
    shownTotal.current = orderTotalRub;
    reloadJournal();
  }, [orderTotalRub, reloadJournal]);
  const journal = query.data;
  const [operation, setOperation] = useState<CashOperation>('PAYMENT');
  const [amount, setAmount] = useState('');
  const [method, setMethod] = useState('CASH');
  const [reference, setReference] = useState('');
  const [note, setNote] = useState('');
  const [token, setToken] = useState(newOperationToken);
  const action = useCrmAction({ errors: RECORD_ERRORS, fallback: 'Ошибка записи оплаты', failed: ACTION_FAILED });
  const { setError } = action;
  const [receipt, setReceipt] = useState<JournalEntry | null>(null);

  const changeOperation = (next: CashOperation) => {
    setOperation(next);
    setToken(newOperationToken());
  };

  const record = async () => {
    if (!journal || action.busy) return;
    const value = parseAmount(amount);
    if (value === null) {
      setError('Введите целое положительное количество рублей.');
      return;
    }
    const question =
      operation === 'REFUND'
        ? `Подтвердите, что ${formatRub(value)} действительно возвращены клиенту.`
        : `Подтвердите, что ${formatRub(value)} действительно получены.`;
    if (!window.confirm(question)) return;
    const body: Record<string, unknown> = { token, amountRub: value, method, advance: operation === 'ADVANCE' };
    if (reference.trim()) body.reference = reference.trim();
    if (note.trim()) body.note = note.trim();
    const answer = await action.run<{ repeated?: boolean } | null>(
      `${base}/${operation === 'REFUND' ? 'refunds' : 'payments'}`,
      jsonBody(body),
    );
    if (answer === undefined) return;
    void query.reload();
    onChanged();
    setToken(newOperationToken());
    setAmount('');
    setReference('');
    setNote('');
    action.setNotice(answer?.repeated === true ? 'Операция уже была учтена.' : 'Операция добавлена в журнал.');
  };

  const loadError = query.error ? 'Не удалось загрузить журнал оплат' : '';
  const shownError = action.error || loadError;
  return (
    <section className="sto-panel sto-cash-journal" id="sto-order-results">
      <h2>Касса и оплата заказ-наряда</h2>
      <small className="sto-muted">
        Ручной учёт фактически полученных оплат и возвратов. Карта/банк — только после подтверждения вне CRM. Это не
        фискализация и не эквайринг.
      </small>
      <CrmMessages error={shownError} notice={action.notice} />
      {!journal ? (
        <p>Загрузка…</p>
      ) : (
        <>
          <p>
            <strong>Итого:</strong> {formatRub(journal.totalRub)} · <strong>Получено:</strong> {formatRub(journal.paidRub)} ·{' '}
            <strong>Долг:</strong> {formatRub(journal.dueRub)}
          </p>
          {!journal.ledgerMatchesCache ? (
            <p role="alert" className="sto-tone red">
              Расхождение журнала с балансом — новые операции заблокированы.
            </p>
          ) : null}
          {journal.overpaidRub > 0 ? <p>Переплата после корректировки наряда: {formatRub(journal.overpaidRub)}.</p> : null}
          <div className="sto-form-grid">
            <label className="sto-field">
              Операция
              <select value={operation} onChange={(e) => changeOperation(e.target.value as CashOperation)}>
                <CodeOptions choices={OPERATIONS} />
              </select>
            </label>
            <label className="sto-field">
              Сумма, ₽
              <input
                type="number"
                step={1}
                min={1}
                max={maxAmount(operation, journal)}
                value={amount}
                onChange={(e) => setAmount(e.target.value)}
              />
            </label>
            <label className="sto-field">
              Способ
              <select value={method} onChange={(e) => setMethod(e.target.value)}>
                <CodeOptions choices={METHOD_OPTIONS} />
              </select>
            </label>
            <label className="sto-field">
              Подтверждающий номер
              <input
                maxLength={150}
                placeholder="Чек терминала/поручение"
                value={reference}
                onChange={(e) => setReference(e.target.value)}
              />
            </label>
            <label className="sto-field">
              Примечание
              <input maxLength={500} value={note} onChange={(e) => setNote(e.target.value)} />
            </label>
          </div>
          <button type="button" className="sto-btn sto-btn-primary" disabled={action.busy || recordBlocked(operation, journal)} onClick={record}>
            {recordLabel(operation)}
          </button>
          <h3>История операций</h3>
          {journal.entries.length === 0 ? (
            <p>Платежей пока нет.</p>
          ) : (
            <ul className="sto-journal">
              {[...journal.entries].reverse().map((entry) => (
                <li key={entry.id}>
                  <strong>
                    {entry.kind === 'REFUND' ? '−' : '+'}
                    {formatRub(entry.amountRub)}
                  </strong>
                  {' · '}
                  {methodLabel(entry.method)}
                  <small className="sto-block">
                    {`${entry.number ?? ''} · ${formatOwnZoneDateTimeSeconds(entry.createdAt)}`}
                    {entry.reference ? ` · ${entry.reference}` : ''}
                    {entry.note ? ` · ${entry.note}` : ''}
                  </small>
                  <button type="button" disabled={entry.kind === 'LEGACY'} onClick={() => setReceipt(entry)}>
                    Внутренняя квитанция
                  </button>
                </li>
              ))}
            </ul>
          )}
          {receipt ? <PaymentReceipt entry={receipt} orderNumber={journal.orderNumber} onClose={() => setReceipt(null)} /> : null}
        </>
      )}
    </section>
  );
}
