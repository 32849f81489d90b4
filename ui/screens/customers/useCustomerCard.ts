// The customer card's data and its save routine: one busy mark, one error line, one status line.
import { useCallback, useEffect, useRef, useState } from 'react';
import { crmFetch } from '../../core';
import { crmJson, errorCode, failureText, readJson } from '../../shared/useCrm';
import type { CustomerCard, LinkAudit, UnlinkedAppointment } from './customerTypes';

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
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const busyRef = useRef(false);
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
      if (busyRef.current) return false;
      busyRef.current = true;
      setBusy(true);
      setError('');
      setNotice('');
      try {
        const response = await crmFetch(path, {
          method: options.method ?? 'POST',
          body: options.body === undefined ? undefined : JSON.stringify(options.body),
          headers: { 'Content-Type': 'application/json' },
        });
        const reply = response.status === 204 ? null : await readJson(response);
        if (!response.ok) throw new Error(options.failure ?? (errorCode(reply) || 'Ошибка сохранения'));
        await reload();
        if (alive.current) setNotice('Сохранено');
        return true;
      } catch (failure) {
        if (alive.current) setError(options.failure ?? failureText(failure, 'Ошибка'));
        return false;
      } finally {
        busyRef.current = false;
        if (alive.current) setBusy(false);
      }
    },
    [reload],
  );

  /** Runs one change that does not reload (invitation codes); the failure text is the caller's. */
  const act = useCallback(async <T,>(path: string, method: string, failure: (reply: unknown) => string) => {
    if (busyRef.current) return undefined;
    busyRef.current = true;
    setBusy(true);
    setError('');
    setNotice('');
    try {
      const response = await crmFetch(path, { method });
      const reply = response.status === 204 ? null : await readJson(response);
      if (!response.ok) throw new Error(failure(reply));
      return (reply ?? {}) as T;
    } catch (thrown) {
      if (alive.current) setError(thrown instanceof Error && thrown.message ? thrown.message : failure(null));
      return undefined;
    } finally {
      busyRef.current = false;
      if (alive.current) setBusy(false);
    }
  }, []);

  return { customer, unlinked, audit, busy, error, notice, setNotice, save, act };
}
