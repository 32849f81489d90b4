// Leaving the single page: the document address itself is replaced, so the web UI starts afresh.

export function replaceDocumentAddress(address: string): void {
  window.location.replace(address);
}
