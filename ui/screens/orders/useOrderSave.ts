// The card's one save routine: one change at a time, the error and status lines, a reload on success.
import { useCallback } from 'react';
import type { CrmFetchOptions } from '../../core';
import { useCrmAction } from '../../shared/useCrm';

export const SAVE_FAILED = 'Ошибка сохранения';
export const SAVED = 'Изменения сохранены';

export interface OrderSave {
  save: (path: string, options: CrmFetchOptions, fallback?: string) => Promise<boolean>;
  busy: boolean;
  error: string;
  notice: string;
  setError: (text: string) => void;
}

export function useOrderSave(reload: () => void): OrderSave {
  const { run, busy, error, notice, setError } = useCrmAction();

  const save = useCallback(
    async (path: string, options: CrmFetchOptions, fallback = SAVE_FAILED) => {
      const answer = await run(path, options, SAVED, { fallback });
      if (answer === undefined) return false;
      reload();
      return true;
    },
    [run, reload],
  );

  return { save, busy, error, notice, setError };
}
