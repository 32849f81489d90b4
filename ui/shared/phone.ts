// Russian phone numbers: the sign-in field mask, normalisation for the server, display.

function maskDigits(text: string): string {
  let digits = text.replace(/\D/g, '');
  if (digits.startsWith('8')) digits = `7${digits.slice(1)}`;
  if (!digits.startsWith('7')) digits = `7${digits}`;
  return digits.slice(0, 11);
}

/** "+7 (978) 123-45-67" built from whatever was typed; never shorter than "+7". */
export function maskPhone(text: string): string {
  const d = maskDigits(text);
  let shown = '+7';
  const area = d.slice(1, 4);
  if (area) shown += ` (${area}${area.length === 3 ? ')' : ''}`;
  const first = d.slice(4, 7);
  if (first) shown += ` ${first}`;
  const second = d.slice(7, 9);
  if (second) shown += `-${second}`;
  const third = d.slice(9, 11);
  if (third) shown += `-${third}`;
  return shown;
}

/** The phone as the server expects it: "+7" and ten digits, or the trimmed text when not a full number. */
export function normalizePhone(text: string): string {
  const digits = text.replace(/\D/g, '');
  if (digits.length === 10) return `+7${digits}`;
  if (digits.length === 11 && digits.startsWith('8')) return `+7${digits.slice(1)}`;
  if (digits.length === 11 && digits.startsWith('7')) return `+${digits}`;
  return text.trim();
}

/** A stored phone for display: full Russian numbers in the mask's form, anything else as given. */
export function formatPhone(value: string | null | undefined): string {
  const text = (value ?? '').trim();
  const normal = normalizePhone(text);
  return /^\+7\d{10}$/.test(normal) ? maskPhone(normal) : text;
}

/** A "tel:" address for a phone, or empty when it holds no digits. */
export function phoneHref(value: string | null | undefined): string {
  const text = (value ?? '').trim();
  const normal = normalizePhone(text);
  if (/^\+7\d{10}$/.test(normal)) return `tel:${normal}`;
  const digits = text.replace(/[^\d+]/g, '');
  return /\d/.test(digits) ? `tel:${digits}` : '';
}
