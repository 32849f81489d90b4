import { useMemo, useState, type ChangeEvent } from 'react';
import { formatRub } from '../../../shared/money';
import { jsonBody, type CrmAction } from '../../../shared/useCrm';
import { isOpenDocument, outstanding, type ReturnDocument } from './financeTypes';
import {
  decodeStatement,
  guessMapping,
  MAX_STATEMENT_BYTES,
  readStatement,
  statementRows,
  type Mapping,
  type StatementEncoding,
  type StatementField,
} from './statementCsv';

const BANK_ERRORS = {
  BANK_ROW_ALREADY_IMPORTED: 'Эта банковская операция уже учтена в другом документе либо отличается от первой записи.',
  REFUND_EXCEEDS_OUTSTANDING: 'Сумма превышает остаток расчётов.',
  BAD_BANK_ROW: 'Проверьте формат даты и полей.',
  RETURN_DOCUMENT_NOT_FOUND: 'Документ недоступен или удалён.',
};

const FIELDS: readonly [StatementField, string][] = [
  ['id', 'Уникальный номер операции банка'],
  ['date', 'Дата'],
  ['amount', 'Входящая сумма, ₽'],
  ['counterparty', 'Контрагент (необязательно)'],
  ['memo', 'Назначение платежа (необязательно)'],
];

function fileBytes(file: File): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  });
}

const NO_MAPPING: Mapping = { id: -1, date: -1, amount: -1, counterparty: -1, memo: -1 };

export function BankStatementPanel({ documents, action, reload }: { documents: readonly ReturnDocument[]; action: CrmAction; reload: () => void }) {
  const [accountKey, setAccountKey] = useState('');
  const [encoding, setEncoding] = useState<StatementEncoding>('utf-8');
  const [header, setHeader] = useState<string[]>([]);
  const [cells, setCells] = useState<string[][]>([]);
  const [mapping, setMapping] = useState<Mapping>(NO_MAPPING);
  const [chosen, setChosen] = useState<Record<number, string>>({});
  const [matched, setMatched] = useState<Record<number, boolean>>({});
  const open = documents.filter(isOpenDocument);
  const rows = useMemo(() => statementRows(cells, mapping), [cells, mapping]);

  const choose = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    action.setError('');
    action.setNotice('');
    setChosen({});
    setMatched({});
    setHeader([]);
    setCells([]);
    if (!file) return;
    if (file.size > MAX_STATEMENT_BYTES) {
      action.setError('Максимум 1 МБ. Разделите выписку.');
      return;
    }
    try {
      const read = readStatement(decodeStatement(await fileBytes(file), encoding));
      if ('error' in read) {
        action.setError(read.error);
        return;
      }
      setHeader(read.header);
      setCells(read.rows);
      setMapping(guessMapping(read.header));
      action.setNotice('Выписка прочитана только в браузере. Сопоставьте колонки и документы перед записью.');
    } catch {
      action.setError('Ошибка чтения CSV');
    }
  };

  const match = async (position: number) => {
    const row = rows[position];
    const doc = documents.find((d) => d.id === chosen[position]);
    if (accountKey.trim().length < 4 || row.id.length < 4 || !doc || !row.date || row.amount === null) {
      action.setError('Заполните счёт, номер операции, дату, сумму и выберите документ.');
      return;
    }
    if (!isOpenDocument(doc) || row.amount > outstanding(doc)) {
      action.setError('Поступление превышает непогашенную сумму документа.');
      return;
    }
    if (!window.confirm(`Вы проверили реальное поступление ${row.amount} ₽ по операции ${row.id} и подтверждаете сопоставление с документом ${doc.number}?`)) return;
    const answer = await action.run<{ repeated?: boolean }>(
      `/partner/native-crm/stock/return-documents/${encodeURIComponent(doc.id)}/bank-import`,
      jsonBody({
        accountKey: accountKey.trim(),
        transactionId: row.id,
        transactionDate: row.date,
        amountRub: row.amount,
        ...(row.counterparty ? { counterparty: row.counterparty } : {}),
        ...(row.memo ? { memo: row.memo } : {}),
      }),
      undefined,
      { errors: BANK_ERRORS, fallback: 'Ошибка записи' },
    );
    if (answer === undefined) return;
    setMatched({ ...matched, [position]: answer?.repeated === true });
    action.setNotice(answer?.repeated ? 'Эта операция уже была учтена.' : 'Поступление сопоставлено с документом.');
    reload();
  };

  return (
    <section className="sto-panel sto-sf-bank">
      <h2>Сверка с выпиской банка (CSV)</h2>
      <p className="sto-sf-muted">
        Загрузите CSV поступлений, выберите счёт, сопоставьте столбцы и вручную подтвердите каждую строку с возвратным документом. Данные файла
        остаются в браузере до подтверждения конкретной строки. Без подключения к банку система не проверяет подлинность выписки.
      </p>
      <div className="sto-sf-row">
        <label>
          Условный код банковского счёта (постоянный для выписок)
          <input maxLength={80} placeholder="Например: Основной расчётный счёт" value={accountKey} onChange={(e) => setAccountKey(e.target.value)} />
        </label>
        <label>
          Кодировка CSV
          <select value={encoding} onChange={(e) => setEncoding(e.target.value as StatementEncoding)}>
            <option value="utf-8">UTF-8</option>
            <option value="windows-1251">Windows-1251</option>
          </select>
        </label>
        <label>
          Файл выписки CSV
          <input type="file" accept=".csv,text/csv,text/plain" onChange={(e) => void choose(e)} />
        </label>
      </div>
      {header.length > 0 ? (
        <>
          <div className="sto-sf-row">
            {FIELDS.map(([field, label]) => (
              <label key={field}>
                {label}
                <select value={mapping[field]} onChange={(e) => setMapping({ ...mapping, [field]: Number(e.target.value) })}>
                  <option value={-1}>Не выбрано</option>
                  {header.map((name, index) => (
                    <option key={index} value={index}>
                      {name || `Столбец ${index + 1}`}
                    </option>
                  ))}
                </select>
              </label>
            ))}
          </div>
          <div className="sto-sf-wide">
            <table className="sto-sf-table">
              <thead>
                <tr>
                  <th>Операция</th>
                  <th>Дата</th>
                  <th>Поступление</th>
                  <th>Контрагент</th>
                  <th>Документ для зачёта</th>
                  <th>Действие</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((row) => {
                  const done = matched[row.position];
                  const ready = !action.busy && Boolean(chosen[row.position]) && row.date !== null && row.amount !== null && row.id !== '';
                  return (
                    <tr key={row.position}>
                      <td>{row.id || '—'}</td>
                      <td>{row.date ?? 'Неверная дата'}</td>
                      <td>{row.amount === null ? 'Неверная сумма' : `${row.amount} ₽`}</td>
                      <td>{row.counterparty}</td>
                      <td>
                        <select
                          aria-label={`Документ для строки ${row.position + 1}`}
                          value={chosen[row.position] ?? ''}
                          disabled={done !== undefined}
                          onChange={(e) => setChosen({ ...chosen, [row.position]: e.target.value })}
                        >
                          <option value="">Выберите</option>
                          {open.map((doc) => (
                            <option key={doc.id} value={doc.id}>
                              {doc.number}: {doc.supplier.name} · {formatRub(outstanding(doc))}
                            </option>
                          ))}
                        </select>
                      </td>
                      <td>
                        {done !== undefined ? (
                          <span className="sto-sf-done">{done ? 'Ранее учтено' : 'Учтено'}</span>
                        ) : (
                          <button type="button" disabled={!ready} onClick={() => void match(row.position)}>
                            Сопоставить
                          </button>
                        )}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
          <p className="sto-sf-muted">
            Всего строк: {rows.length}. Поддерживаются входящие суммы в целых рублях и явные уникальные номера операций. Переводы с копейками
            требуют отдельного учёта; они не округляются автоматически.
          </p>
        </>
      ) : null}
    </section>
  );
}
