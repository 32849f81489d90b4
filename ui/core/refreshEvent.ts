// The window event that asks the shown data to reload: raised by the tray menu item
// "Обновить данные" and by the frame's refresh button.

export const REFRESH_EVENT = 'crm:refresh';

/** Raises the refresh event. */
export function raiseRefresh(): void {
  window.dispatchEvent(new CustomEvent(REFRESH_EVENT));
}

/** Calls `listener` on every refresh event until the returned function is called. */
export function onRefresh(listener: () => void): () => void {
  window.addEventListener(REFRESH_EVENT, listener);
  return () => window.removeEventListener(REFRESH_EVENT, listener);
}
