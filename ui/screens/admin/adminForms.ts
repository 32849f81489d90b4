// What the administration panel reads from its fields and sends: rates, payments, map keys and the
// bodies of the site content cards. Pure functions; the sections only call them.

export const RATE_INVALID = 'Введите процент от 0 до 100';
export const AMOUNT_INVALID = 'Некорректная сумма';
export const NO_NEW_KEY = 'Введите хотя бы один новый ключ';

/** A commission rate typed as text: a finite number from 0 to 100, else null. */
export function parseRate(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const rate = Number(trimmed);
  return Number.isFinite(rate) && rate >= 0 && rate <= 100 ? rate : null;
}

/** A station's rate field: empty inherits the global rate (null); otherwise as the global rate. */
export function parseStationRate(text: string): { rate: number | null } | null {
  if (text.trim() === '') return { rate: null };
  const rate = parseRate(text);
  return rate === null ? null : { rate };
}

/** A received payment in whole roubles: digits only, above 0, within the exact integer range. */
export function parsePaymentAmount(answer: string): number | null {
  const trimmed = answer.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const amount = Number(trimmed);
  return Number.isSafeInteger(amount) && amount > 0 ? amount : null;
}

/** An order field: a number, or 0 when empty or unreadable. */
export function orderNumber(text: string): number {
  const value = Number(text.trim());
  return Number.isFinite(value) ? value : 0;
}

/** A review's rating field: a number, or 5 when empty or unreadable. */
export function ratingNumber(text: string): number {
  const trimmed = text.trim();
  const value = Number(trimmed);
  return trimmed !== '' && Number.isFinite(value) ? value : 5;
}

/** A trimmed text, or null when nothing is left. */
export function trimmedOrNull(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}

/** A record's value as the text of its field. */
export function fieldText(value: unknown): string {
  return value === null || value === undefined ? '' : String(value);
}

/** The map keys typed after trimming; null when none was typed. */
export function mapKeysBody(geocoderKey: string, mapsBrowserKey: string): Record<string, string> | null {
  const body: Record<string, string> = {};
  if (geocoderKey.trim() !== '') body.geocoderKey = geocoderKey.trim();
  if (mapsBrowserKey.trim() !== '') body.mapsBrowserKey = mapsBrowserKey.trim();
  return Object.keys(body).length > 0 ? body : null;
}

export interface PaymentInput {
  serviceId: string;
  amountRub: number;
  externalRef: string;
  note: string;
}

export function paymentBody(input: PaymentInput, now: Date = new Date()) {
  const note = input.note.trim();
  return {
    serviceId: input.serviceId,
    amountRub: input.amountRub,
    externalRef: input.externalRef.trim(),
    ...(note !== '' ? { note } : {}),
    paidAt: now.toISOString(),
  };
}

export function statusBody(action: 'SUSPEND' | 'RESTORE', reason = '') {
  const trimmed = reason.trim();
  return action === 'SUSPEND' && trimmed !== '' ? { action, reason: trimmed } : { action };
}

export function contractBody(contractStatus: string, contractNumber = '', now: Date = new Date()) {
  if (contractStatus !== 'SIGNED') return { contractStatus };
  const number = contractNumber.trim();
  return { contractStatus, ...(number !== '' ? { contractNumber: number } : {}), contractSignedAt: now.toISOString() };
}

/** The fields of a site page card, as typed. */
export interface SitePageDraft {
  title: string;
  eyebrow: string;
  summary: string;
  content: string;
  ctaLabel: string;
  ctaHref: string;
  secondaryLabel: string;
  secondaryHref: string;
  sortOrder: string;
}

export function sitePageBody(draft: SitePageDraft) {
  return {
    title: draft.title,
    eyebrow: trimmedOrNull(draft.eyebrow),
    summary: trimmedOrNull(draft.summary),
    content: draft.content,
    ctaLabel: trimmedOrNull(draft.ctaLabel),
    ctaHref: trimmedOrNull(draft.ctaHref),
    secondaryLabel: trimmedOrNull(draft.secondaryLabel),
    secondaryHref: trimmedOrNull(draft.secondaryHref),
    sortOrder: orderNumber(draft.sortOrder),
  };
}

export interface PopularServiceDraft {
  title: string;
  price: string;
  sortOrder: string;
  iconKey: string;
}

export function popularServiceBody(draft: PopularServiceDraft) {
  return { title: draft.title, price: draft.price, sortOrder: orderNumber(draft.sortOrder), iconKey: draft.iconKey };
}

export interface SubcategoryDraft {
  title: string;
  searchTerms: string;
  sortOrder: string;
}

export function subcategoryBody(draft: SubcategoryDraft) {
  return { title: draft.title, searchTerms: trimmedOrNull(draft.searchTerms), sortOrder: orderNumber(draft.sortOrder) };
}

/** A new work subcategory: its trimmed title of at least 2 characters, else null. */
export function newSubcategoryBody(title: string) {
  const trimmed = title.trim();
  return trimmed.length < 2 ? null : { title: trimmed, sortOrder: 100, active: true };
}

export interface BlogPostDraft {
  title: string;
  slug: string;
  excerpt: string;
  content: string;
  sortOrder: string;
}

export function blogPostBody(draft: BlogPostDraft) {
  const slug = draft.slug.trim();
  return {
    title: draft.title,
    ...(slug !== '' ? { slug } : {}),
    excerpt: draft.excerpt,
    content: draft.content,
    sortOrder: orderNumber(draft.sortOrder),
  };
}

/** A new article from the three answers; null when the title or the description is empty. */
export function newBlogPostBody(
  answers: { title: string; excerpt: string; content: string },
  count: number,
  now: Date = new Date(),
) {
  if (answers.title.trim() === '' || answers.excerpt.trim() === '') return null;
  return {
    title: answers.title,
    excerpt: answers.excerpt,
    content: answers.content.trim() === '' ? answers.excerpt : answers.content,
    publishedAt: now.toISOString(),
    sortOrder: count + 1,
    active: true,
  };
}

export interface ReviewDraft {
  name: string;
  car: string;
  rating: string;
  text: string;
  sortOrder: string;
}

export function reviewBody(draft: ReviewDraft) {
  return {
    name: draft.name,
    car: draft.car,
    rating: ratingNumber(draft.rating),
    text: draft.text,
    sortOrder: orderNumber(draft.sortOrder),
  };
}

export function newReviewBody(answers: { name: string; car: string; text: string }, count: number) {
  if (answers.name.trim() === '' || answers.car.trim() === '' || answers.text.trim() === '') return null;
  return { name: answers.name, car: answers.car, rating: 5, text: answers.text, verified: true, active: true, sortOrder: count + 1 };
}

/** Where a picture of the CRM API shows from: a relayed `/uploads/` path, an address as it is, or none. */
export function pictureSource(imagePath: string | null | undefined): { relayed: string } | { address: string } | null {
  if (!imagePath) return null;
  return imagePath.startsWith('/uploads/') ? { relayed: imagePath } : { address: imagePath };
}
