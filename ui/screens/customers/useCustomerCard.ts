// The customer card's data and its save routine: one busy mark, one error line, one status line.
import { useCallback, useEffect, useRef, useState } from 'react';
import { crmJson, jsonBody, useCrmAction } from '../../shared/useCrm';
import type { CustomerCard, LinkAudit, UnlinkedAppointment } from './customerTypes';

const SAVE_FAILED = 'Ошибка сохранения';

export interface SaveOptions {
  method?: string;
  body?: unknown;
  /** The message of any failure instead of the reply's error. */
  failure?: string;
}

export function useCustomerCard(id: string) {
  const [customer, setCustomer] = useState<CustomerCard | null>(null);
  const [unlinked, setUnlinked] = useState<UnlinkedAppointment[]>([]);
  const [audit, setAudit] = useState<LinkAudit>({ requests: [], events: [] });
  const { run, busy, error, notice, setError, setNotice } = useCrmAction();
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const encoded = encodeURIComponent(id);
  const reload = useCallback(async () => {
    const [card, free, links] = await Promise.allSettled([
      crmJson<CustomerCard>(`/partner/native-crm/customers/${encoded}`),
      crmJson<UnlinkedAppointment[]>('/partner/native-crm/unlinked-appointments'),
      crmJson<LinkAudit>(`/partner/native-crm/customers/${encoded}/link-audit`),
    ]);
    if (!alive.current) return false;
    if (free.status === 'fulfilled' && Array.isArray(free.value)) setUnlinked(free.value);
    if (links.status === 'fulfilled' && links.value) {
      setAudit({ requests: links.value.requests ?? [], events: links.value.events ?? [] });
    }
    if (card.status === 'rejected') {
      setError('Карточка клиента недоступна');
      return false;
    }
    setCustomer(card.value);
    return true;
  }, [encoded]);

  useEffect(() => {
    void reload();
  }, [reload]);

  /** Runs one change, reloads the card and shows "Сохранено"; false when it failed or another runs. */
  const save = useCallback(
    async (path: string, options: SaveOptions = {}) => {
      const texts = options.failure === undefined ? { fallback: SAVE_FAILED } : { message: options.failure };
      const answer = await run(path, jsonBody(options.body, options.method ?? 'POST'), undefined, texts);
      if (answer === undefined) return false;
      await reload();
      if (alive.current) setNotice('Сохранено');
      return true;
    },
    [run, reload, setNotice],
  );

  /** Runs one change that does not reload (invitation codes); the failure text is the caller's. */
  const act = useCallback(
    async <T,>(path: string, method: string, failure: (reply: unknown) => string) => {
      const answer = await run<T>(path, { method }, undefined, { refusal: failure, fallback: failure(null) });
      return answer === undefined ? undefined : ((answer ?? {}) as T);
    },
    [run],
  );

  return { customer, unlinked, audit, busy, error, notice, setNotice, save, act };
}
