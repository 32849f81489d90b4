import { useState } from 'react';
import { downloadText } from '../../../shared/csv';
import { formatRub } from '../../../shared/money';
import { formatMoscowDateTime } from '../../../shared/moscowTime';
import { newOperationToken } from '../../../shared/operationToken';
import { CrmRequestError, crmText, jsonBody, type CrmAction } from '../../../shared/useCrm';
import { DOCUMENT_STATUS, isOpenDocument, outstanding, REFUND_METHODS, type ReturnDocument } from './financeTypes';
import { returnFileName } from './statementCsv';

const DOCS = '/partner/native-crm/stock/return-documents/';

async function downloadDocument(doc: ReturnDocument, action: CrmAction) {
  try {
    downloadText(returnFileName(doc.number), await crmText(`${DOCS}${encodeURIComponent(doc.id)}/export.csv`));
  } catch (failure) {
    action.setError(failure instanceof CrmRequestError ? 'Не удалось сформировать CSV.' : 'Ошибка экспорта');
  }
}

function DocumentBlock({ doc, action, reload, onPrint }: { doc: ReturnDocument; action: CrmAction; reload: () => void; onPrint: () => void }) {
  const [amount, setAmount] = useState('');
  const [method, setMethod] = useState('BANK');
  const [reference, setReference] = useState('');
  const [token, setToken] = useState(newOperationToken);
  const rest = outstanding(doc);

  const record = async () => {
    if (action.busy) return;
    const value = amount.trim() === '' ? rest : Number(amount);
    if (!Number.isInteger(value) || value < 1 || value > rest) {
      action.setError('Укажите сумму не больше остатка расчётов по документу.');
      return;
    }
    if (!window.confirm(`Подтверждаете, что ${formatRub(value)} уже фактически поступили от поставщика?`)) return;
    const trimmed = reference.trim();
    const answer = await action.run(
      `${DOCS}${encodeURIComponent(doc.id)}/refunds`,
      jsonBody({ token, amountRub: value, method, ...(trimmed ? { reference: trimmed } : {}) }),
      'Поступление учтено. Баланс документа обновлён.',
      { errors: { REFUND_EXCEEDS_OUTSTANDING: 'Сумма превышает неполученный остаток. Обновите страницу.' }, fallback: 'Не удалось зафиксировать поступление.' },
    );
    if (answer !== undefined) {
      setAmount('');
      setToken(newOperationToken());
      reload();
    }
  };

  return (
    <article className="sto-sf-doc" data-document={doc.number}>
      <p>
        <strong>{doc.number}</strong> <span>{DOCUMENT_STATUS[doc.status] ?? doc.status}</span>
      </p>
      <p>
        {doc.supplier.name} · {doc.batch.item.sku} · {doc.batch.item.title} · {doc.quantity} {doc.batch.item.unit} × {formatRub(doc.unitCostRub)}
      </p>
      <p>
        Сумма возврата: <strong>{formatRub(doc.totalRub)}</strong> · Поступило: {formatRub(doc.creditedRub)} · Осталось получить:{' '}
        <strong>{formatRub(rest)}</strong>
      </p>
      <small>
        Заказ {doc.purchaseOrder.number ?? '—'}, партия {doc.batch.batchCode ?? 'без кода'}, дата {formatMoscowDateTime(doc.createdAt)}
      </small>
      <div className="sto-sf-row">
        <button type="button" onClick={onPrint}>
          Печатная форма
        </button>
        <button type="button" onClick={() => void downloadDocument(doc, action)}>
          Скачать CSV
        </button>
      </div>
      {isOpenDocument(doc) ? (
        <div className="sto-sf-row">
          <label>
            Фактически получено, ₽
            <input type="number" min={1} max={rest} step={1} placeholder={String(rest)} value={amount} onChange={(e) => setAmount(e.target.value)} />
          </label>
          <label>
            Способ
            <select value={method} onChange={(e) => setMethod(e.target.value)}>
              {REFUND_METHODS.map(([code, label]) => (
                <option key={code} value={code}>
                  {label}
                </option>
              ))}
            </select>
          </label>
          <label>
            Номер подтверждения
            <input maxLength={150} placeholder="Платёжное поручение" value={reference} onChange={(e) => setReference(e.target.value)} />
          </label>
          <button type="button" disabled={action.busy} onClick={() => void record()}>
            Отметить поступление
          </button>
        </div>
      ) : null}
      {doc.refunds.length > 0 ? (
        <details>
          <summary>Зарегистрированные поступления ({doc.refunds.length})</summary>
          <ul>
            {doc.refunds.map((refund) => (
              <li key={refund.id}>
                {formatMoscowDateTime(refund.receivedAt)} · {formatRub(refund.amountRub)} · {refund.source === 'BANK_CSV' ? 'CSV банка' : refund.method} ·{' '}
                {refund.reference || 'Без номера'}
              </li>
            ))}
          </ul>
        </details>
      ) : null}
    </article>
  );
}

export function ReturnDocumentsPanel({
  documents,
  loaded,
  action,
  reload,
  onPrint,
}: {
  documents: readonly ReturnDocument[];
  loaded: boolean;
  action: CrmAction;
  reload: () => void;
  onPrint: (doc: ReturnDocument) => void;
}) {
  return (
    <section className="sto-panel">
      <h2>Возвратные накладные и расчёты с поставщиками</h2>
      {loaded && documents.length === 0 ? <p>Возвратов пока нет.</p> : null}
      {documents.map((doc) => (
        <DocumentBlock key={doc.id} doc={doc} action={action} reload={reload} onPrint={() => onPrint(doc)} />
      ))}
    </section>
  );
}
