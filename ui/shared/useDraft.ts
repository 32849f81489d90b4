import { useState } from 'react';

/**
 * A form's local copy of a loaded record: edits stay until the record itself changes (a reload
 * brought a new answer), which replaces them with the server's. `make` builds the copy from the
 * record as it is now.
 */
export function useDraft<T extends object>(record: unknown, make: () => T): [T, (patch: Partial<T>) => void] {
  const [copy, setCopy] = useState(() => ({ record, draft: make() }));
  // Replaced while rendering, not in an effect: an effect after the render that shows the record
  // could land after the user's first keystroke and wipe it.
  let current = copy;
  if (copy.record !== record) {
    current = { record, draft: make() };
    setCopy(current);
  }
  return [current.draft, (patch) => setCopy((previous) => ({ ...previous, draft: { ...previous.draft, ...patch } }))];
}
