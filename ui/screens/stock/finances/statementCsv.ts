// Bank statements read inside the page: decoding, the separator, cells and rows, the column mapping,
// and each row's operation number, date and amount.

export type StatementEncoding = 'utf-8' | 'windows-1251';

export const MAX_STATEMENT_BYTES = 1_048_576;
const MAX_ROWS = 201;

/** The file's text in the chosen encoding; undecodable bytes are replaced, a leading BOM removed. */
export function decodeStatement(bytes: ArrayBuffer | Uint8Array, encoding: StatementEncoding): string {
  const text = new TextDecoder(encoding, { fatal: false }).decode(bytes);
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

/** Of ";", "," and tab, the one that splits the first line into the most pieces (ties in that order). */
export function pickSeparator(text: string): string {
  const head = text.slice(0, 4000);
  const first = head.split(/\r\n|\r|\n/)[0] ?? '';
  let best = ';';
  let most = -1;
  for (const separator of [';', ',', '\t']) {
    const pieces = first.split(separator).length;
    if (pieces > most) {
      best = separator;
      most = pieces;
    }
  }
  return best;
}

export class StatementError extends Error {}

/** Cells and rows; rows whose cells are all blank are dropped. */
export function splitCsv(text: string, separator: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = '';
  let quoted = false;
  const endRow = () => {
    row.push(cell);
    if (row.some((value) => value.trim() !== '')) rows.push(row);
    row = [];
    cell = '';
  };
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (c === '"') {
      if (quoted && text[i + 1] === '"') {
        cell += '"';
        i += 1;
      } else {
        quoted = !quoted;
      }
    } else if (!quoted && c === separator) {
      row.push(cell);
      cell = '';
    } else if (!quoted && (c === '\n' || c === '\r')) {
      if (c === '\r' && text[i + 1] === '\n') i += 1;
      endRow();
    } else {
      cell += c;
    }
  }
  if (quoted) throw new StatementError('Некорректные кавычки CSV.');
  endRow();
  return rows;
}

export interface Statement {
  header: string[];
  rows: string[][];
}

/** The header and the data rows, or the refusal's text. */
export function readStatement(text: string): Statement | { error: string } {
  let rows: string[][];
  try {
    rows = splitCsv(text, pickSeparator(text));
  } catch (failure) {
    return { error: failure instanceof StatementError ? failure.message : 'Ошибка чтения CSV' };
  }
  if (rows.length < 2) return { error: 'Нет заголовка или строк в CSV.' };
  if (rows.length > MAX_ROWS) return { error: 'Максимум 200 операций за раз.' };
  return { header: rows[0].map((cell) => cell.trim()), rows: rows.slice(1) };
}

export type StatementField = 'id' | 'date' | 'amount' | 'counterparty' | 'memo';

export const FIELD_NAMES: Readonly<Record<StatementField, readonly string[]>> = {
  id: ['id', 'transactionid', 'operationid', 'reference', 'docnumber', 'номероперации', 'идоперации', 'номердокумента', 'идентификатор'],
  date: ['date', 'operationdate', 'дата', 'датапроведения', 'датаплатежа'],
  amount: ['amount', 'sum', 'credit', 'incoming', 'сумма', 'приход', 'поступление', 'суммапоступления'],
  counterparty: ['counterparty', 'payer', 'контрагент', 'плательщик', 'отправитель'],
  memo: ['memo', 'purpose', 'description', 'назначениеплатежа', 'назначение', 'комментарий'],
};

export function normaliseHeader(text: string): string {
  return text.toLowerCase().replace(/[^a-z0-9а-яё]/g, '');
}

export type Mapping = Record<StatementField, number>;

/** Each field's first header among its names, else -1. */
export function guessMapping(header: readonly string[]): Mapping {
  const normalised = header.map(normaliseHeader);
  const find = (field: StatementField) => normalised.findIndex((name) => FIELD_NAMES[field].includes(name));
  return { id: find('id'), date: find('date'), amount: find('amount'), counterparty: find('counterparty'), memo: find('memo') };
}

/** "2026-02-28" from 2026-02-28, 28.02.2026 or 28/02/2026 (text after a space ignored); null when invalid. */
export function parseStatementDate(text: string): string | null {
  const head = text.trim().split(' ')[0];
  let parts: [string, string, string] | null = null;
  let m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(head);
  if (m) parts = [m[1], m[2], m[3]];
  m = /^(\d{2})[./](\d{2})[./](\d{4})$/.exec(head);
  if (m) parts = [m[3], m[2], m[1]];
  if (!parts) return null;
  const [y, mo, d] = parts.map(Number);
  const date = new Date(Date.UTC(y, mo - 1, d));
  if (date.getUTCFullYear() !== y || date.getUTCMonth() !== mo - 1 || date.getUTCDate() !== d) return null;
  return `${parts[0]}-${parts[1]}-${parts[2]}`;
}

/** Whole roubles from 1 to 1 000 000 000 ("1 500,00" gives 1500); null otherwise. */
export function parseStatementAmount(text: string): number | null {
  const cleaned = text.replace(/[\s\u00a0₽]/g, '').replace(',', '.');
  if (!/^\+?\d+(\.\d{1,2})?$/.test(cleaned)) return null;
  const value = Number(cleaned);
  if (!Number.isInteger(value) || value < 1 || value > 1_000_000_000) return null;
  return value;
}

export interface StatementRow {
  position: number;
  id: string;
  date: string | null;
  amount: number | null;
  counterparty: string;
  memo: string;
}

export function statementRows(rows: readonly string[][], mapping: Mapping): StatementRow[] {
  const cell = (row: readonly string[], index: number) => (index >= 0 ? (row[index] ?? '') : '');
  return rows.slice(0, 200).map((row, position) => ({
    position,
    id: cell(row, mapping.id).trim(),
    date: mapping.date >= 0 ? parseStatementDate(cell(row, mapping.date)) : null,
    amount: mapping.amount >= 0 ? parseStatementAmount(cell(row, mapping.amount)) : null,
    counterparty: cell(row, mapping.counterparty).trim(),
    memo: cell(row, mapping.memo).trim(),
  }));
}

/** "return-" and the number with every character but Latin letters, digits, "_" and "-" as "_". */
export function returnFileName(number: string): string {
  return `return-${number.replace(/[^A-Za-z0-9_-]/g, '_')}.csv`;
}
