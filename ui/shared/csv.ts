// CSV files as spreadsheets open them: UTF-8 with a byte order mark, ";" between values, CR LF between
// rows and none after the last, every value quoted with inner quotes doubled.

export type CsvValue = string | number | null | undefined;
export type CsvRow = readonly CsvValue[];

export const CSV_TYPE = 'text/csv;charset=utf-8';

/** Whether text values that a spreadsheet would read as a formula get an apostrophe in front. */
export type FormulaGuard = 'guard' | 'none';

const FORMULA_START = /^[=+@-]/;

function cell(value: CsvValue, guard: FormulaGuard): string {
  let text = value === null || value === undefined ? '' : String(value);
  if (guard === 'guard' && FORMULA_START.test(text)) text = `'${text}`;
  return `"${text.replace(/"/g, '""')}"`;
}

/**
 * The file's text. With the guard, every value beginning with "=", "+", "@" or "-" is prefixed;
 * `plainNumbers` keeps numbers as they are (amounts stay numbers a spreadsheet can sum).
 */
export function csvText(rows: readonly CsvRow[], guard: FormulaGuard, plainNumbers = false): string {
  const lines = rows.map((row) =>
    row.map((value) => cell(value, plainNumbers && typeof value === 'number' ? 'none' : guard)).join(';'),
  );
  return `\uFEFF${lines.join('\r\n')}`;
}

/** Saves the text as a download under `fileName` through the browser view. */
export function downloadText(fileName: string, text: string, type = CSV_TYPE): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.rel = 'noopener';
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The view reads the blob after this call returns; revoke it once the download has surely begun.
  window.setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
