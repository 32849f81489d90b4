// The one write routine of the procurement screen: busy flag, cleared lines, the success line and a
// reload; the error line maps the answer's code.
import { useCallback } from 'react';
import { jsonBody, useCrmAction } from '../../../shared/useCrm';
import { PROCUREMENT_ERRORS } from './procurementRules';

const STOCK = '/partner/native-crm/stock/';

/** Sends `body` to the stock path; true on success (after the reload has been asked for). */
export type Save = (path: string, body: unknown, method?: 'POST' | 'PATCH') => Promise<boolean>;

export function useProcurementSave(reload: () => void) {
  const action = useCrmAction({ errors: PROCUREMENT_ERRORS, fallback: 'Ошибка сохранения', failed: 'Ошибка запроса' });
  const { run } = action;
  const save = useCallback<Save>(
    async (path, body, method = 'POST') => {
      const answer = await run<unknown>(STOCK + path, jsonBody(body, method), 'Операция сохранена.');
      if (answer === undefined) return false;
      reload();
      return true;
    },
    [run, reload],
  );
  return { ...action, save };
}
