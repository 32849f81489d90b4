// Money in the Russian format: digit groups, a space and "₽".

const WHOLE = new Intl.NumberFormat('ru-RU', { maximumFractionDigits: 0 });
const WITH_KOPECKS = new Intl.NumberFormat('ru-RU', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const UP_TO_KOPECKS = new Intl.NumberFormat('ru-RU', { maximumFractionDigits: 2 });

function toNumber(value: unknown): number | null {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof n === 'number' && Number.isFinite(n) ? n : null;
}

/** Whole roubles without the sign: 1234567 → "1 234 567"; a missing or non-numeric value gives "—". */
export function formatRubAmount(value: unknown): string {
  const n = toNumber(value);
  return n === null ? '—' : WHOLE.format(n);
}

/** Whole roubles: 1234567 → "1 234 567 ₽"; a missing or non-numeric value gives "—". */
export function formatRub(value: unknown): string {
  const n = toNumber(value);
  return n === null ? '—' : `${formatRubAmount(n)} ₽`;
}

/** Roubles that may hold kopecks: 1234.5 → "1 234,5 ₽". */
export function formatRubExact(value: unknown): string {
  const n = toNumber(value);
  return n === null ? '—' : `${UP_TO_KOPECKS.format(n)} ₽`;
}

/** Kopecks shown as roubles with two decimals: 123450 → "1 234,50 ₽". */
export function formatKopecks(value: unknown): string {
  const n = toNumber(value);
  return n === null ? '—' : `${WITH_KOPECKS.format(n / 100)} ₽`;
}

/** Reads a rouble amount typed by a user ("1 234,50"); null when it is not a number. */
export function parseRub(text: string): number | null {
  const cleaned = text.replace(/[\s\u00a0\u202f₽]/g, '').replace(',', '.');
  if (!/^-?\d+(\.\d+)?$/.test(cleaned)) return null;
  return Number(cleaned);
}
