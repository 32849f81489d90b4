// The card's one save routine: one change at a time, the error and status lines, a reload on success.
import { useCallback, useRef, useState } from 'react';
import { crmFetch, type CrmFetchOptions } from '../../core';
import { errorText, failureText, readJson } from '../../shared/useCrm';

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
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const busyRef = useRef(false);

  const save = useCallback(
    async (path: string, options: CrmFetchOptions, fallback = SAVE_FAILED) => {
      if (busyRef.current) return false;
      busyRef.current = true;
      setBusy(true);
      setError('');
      setNotice('');
      try {
        const response = await crmFetch(path, options);
        const body = (await readJson(response)) ?? {};
        if (!response.ok) throw new Error(errorText(body, {}, fallback));
        reload();
        setNotice(SAVED);
        return true;
      } catch (failure) {
        setError(failureText(failure, fallback));
        return false;
      } finally {
        busyRef.current = false;
        setBusy(false);
      }
    },
    [reload],
  );

  return { save, busy, error, notice, setError };
}
