// The section's one busy flag: a second write is refused while one runs.
import { useCallback, useEffect, useRef, useState } from 'react';

export interface ExclusiveWrite {
  busy: boolean;
  /** Runs the write unless another runs; resolves false when refused. */
  run: (write: () => Promise<void>) => Promise<boolean>;
}

export function useExclusiveWrite(): ExclusiveWrite {
  const running = useRef(false);
  const mounted = useRef(true);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const run = useCallback(async (write: () => Promise<void>) => {
    if (running.current) return false;
    running.current = true;
    setBusy(true);
    try {
      await write();
    } finally {
      running.current = false;
      if (mounted.current) setBusy(false);
    }
    return true;
  }, []);
  return { busy, run };
}
