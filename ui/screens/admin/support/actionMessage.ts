// Support messages that carry a link button: the marker followed directly by a JSON object.
import { safeSupportLink } from './safeLink';

export const SUPPORT_ACTION_MARKER = '__KALDEROVIN_SUPPORT_ACTION_V1__:';
export const BUTTON_LABEL_MAX = 80;

/** A message as it is drawn: its text and, for an action message, the button. */
export interface SupportMessageView {
  text: string;
  buttonLabel: string;
  url: string;
}

/** At most `BUTTON_LABEL_MAX` characters (whole code points, never half of a pair). */
export function cutButtonLabel(label: string): string {
  return Array.from(label).slice(0, BUTTON_LABEL_MAX).join('');
}

const asText = (value: unknown): string => (value === undefined || value === null ? '' : String(value));

/** Reads a stored message; a marker followed by anything but a JSON object leaves the whole text plain. */
export function readSupportMessage(raw: unknown): SupportMessageView {
  const text = asText(raw);
  const plain = { text, buttonLabel: '', url: '' };
  if (!text.startsWith(SUPPORT_ACTION_MARKER)) return plain;
  let payload: unknown;
  try {
    payload = JSON.parse(text.slice(SUPPORT_ACTION_MARKER.length));
  } catch {
    return plain;
  }
  if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return plain;
  const fields = payload as Record<string, unknown>;
  return {
    text: asText(fields.text),
    buttonLabel: cutButtonLabel(asText(fields.buttonLabel)),
    url: safeSupportLink(asText(fields.url)),
  };
}

/** The text sent for an answer with a button; `url` is already a safe link. */
export function buildActionMessage(text: string, buttonLabel: string, url: string): string {
  const payload = { text: text.trim(), buttonLabel: cutButtonLabel(buttonLabel.trim()), url };
  return SUPPORT_ACTION_MARKER + JSON.stringify(payload);
}
