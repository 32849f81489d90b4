// A value that follows its source once the source has stayed unchanged for a pause (typing in a
// search field); with no pause it follows at once. Undefined until the first pause has passed.
import { useEffect, useState } from 'react';

export function useSettledValue<T>(value: T, pauseMs: number): T | undefined {
  const [settled, setSettled] = useState<T | undefined>(pauseMs <= 0 ? value : undefined);
  useEffect(() => {
    if (pauseMs <= 0) {
      setSettled(value);
      return undefined;
    }
    const timer = window.setTimeout(() => setSettled(value), pauseMs);
    return () => window.clearTimeout(timer);
  }, [value, pauseMs]);
  return pauseMs <= 0 ? value : settled;
}
