// The customer card's data and its save routine: one busy mark, one error line, one status line.
import { useCallback, useMemo } from 'react';
import { jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import type { CustomerCard, LinkAudit, UnlinkedAppointment } from './customerTypes';

const SAVE_FAILED = 'Ошибка сохранения';

export interface SaveOptions {
  method?: string;
  body?: unknown;
  /** The message of any failure instead of the reply's error. */
  failure?: string;
}

const NO_AUDIT: LinkAudit = { requests: [], events: [] };

export function useCustomerCard(id: string) {
  const encoded = encodeURIComponent(id);
  const card = useCrmQuery<CustomerCard>(`/partner/native-crm/customers/${encoded}`);
  const free = useCrmQuery<UnlinkedAppointment[]>('/partner/native-crm/unlinked-appointments');
  const links = useCrmQuery<LinkAudit>(`/partner/native-crm/customers/${encoded}/link-audit`);
  const { run, busy, error, notice, setNotice } = useCrmAction();
  const reloadCard = card.reload;
  const reloadFree = free.reload;
  const reloadLinks = links.reload;
  const reload = useCallback(() => {
    reloadCard();
    reloadFree();
    reloadLinks();
  }, [reloadCard, reloadFree, reloadLinks]);

  const unlinked = Array.isArray(free.data) ? free.data : [];
  const audit = useMemo(
    () => (links.data ? { requests: links.data.requests ?? [], events: links.data.events ?? [] } : NO_AUDIT),
    [links.data],
  );
  const shownError = error || (card.error ? 'Карточка клиента недоступна' : '');

  /** Runs one change, shows "Сохранено" and reloads the card; false when it failed or another runs. */
  const save = useCallback(
    async (path: string, options: SaveOptions = {}) => {
      const texts = options.failure === undefined ? { fallback: SAVE_FAILED } : { message: options.failure };
      const answer = await run(path, jsonBody(options.body, options.method ?? 'POST'), 'Сохранено', texts);
      if (answer === undefined) return false;
      reload();
      return true;
    },
    [run, reload],
  );

  /** Runs one change that does not reload (invitation codes); the failure text is the caller's. */
  const act = useCallback(
    async <T,>(path: string, method: string, failure: (reply: unknown) => string) => {
      const answer = await run<T>(path, { method }, undefined, { refusal: failure, fallback: failure(null) });
      return answer === undefined ? undefined : ((answer ?? {}) as T);
    },
    [run],
  );

  return { customer: card.data ?? null, unlinked, audit, busy, error: shownError, notice, setNotice, save, act };
}
