// The link a support answer's button may carry: a site path or an absolute http(s) address.

/**
 * Trimmed; a site path ("/…" but not "//…") is kept as it is; "www.…" gets "https://" in front; any
 * other text must read as an absolute http or https address and is given in its normalised form.
 * Anything else (other schemes, protocol-relative or unreadable addresses) becomes empty.
 */
export function safeSupportLink(raw: unknown): string {
  const value = typeof raw === 'string' ? raw.trim() : '';
  if (value === '') return '';
  if (value.startsWith('/') && !value.startsWith('//')) return value;
  const candidate = /^www\./i.test(value) ? `https://${value}` : value;
  let url: URL;
  try {
    url = new URL(candidate);
  } catch {
    return '';
  }
  return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : '';
}

/** Addresses that leave the site open in a new window (the link policy hands them to the external browser). */
export function opensNewWindow(link: string): boolean {
  return link.startsWith('http');
}
