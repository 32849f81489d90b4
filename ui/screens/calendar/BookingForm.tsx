import { useEffect, useMemo, useRef, useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { fromMoscowInput } from '../../shared/moscowTime';
import { useCrmQuery } from '../../shared/useCrm';
import { listOf, scrollToBooking, type BookingPrefill, type Snapshot } from './calendarTypes';
import type { SaveRoutine } from './CalendarSetup';

interface Customer {
  id: string;
  name: string;
  phone?: string | null;
  vehicles?: { id: string; label: string; plate?: string | null }[];
}

interface Props {
  snapshot: Snapshot;
  enabled: boolean;
  busy: boolean;
  prefill: BookingPrefill | null;
  vehicleId: string | null;
  save: SaveRoutine;
}

/** The request body of a booking; priceRub only when typed. */
export function bookingBody(form: {
  resourceId: string;
  masterId: string;
  startsAt: string;
  leadId: string;
  durationMin: string;
  clientName: string;
  phone: string;
  carLabel: string;
  workLabel: string;
  notes: string;
  customerId: string;
  vehicleId: string;
  priceRub: string;
}): Record<string, unknown> {
  const body: Record<string, unknown> = {
    resourceId: form.resourceId,
    masterId: form.masterId || null,
    startsAt: fromMoscowInput(form.startsAt),
  };
  if (form.leadId) body.leadId = form.leadId;
  Object.assign(body, {
    durationMin: Number(form.durationMin),
    clientName: form.clientName,
    phone: form.phone,
    carLabel: form.carLabel,
    workLabel: form.workLabel,
    notes: form.notes,
  });
  if (form.customerId) body.customerId = form.customerId;
  if (form.vehicleId) body.vehicleId = form.vehicleId;
  if (form.priceRub.trim() !== '') body.priceRub = Number(form.priceRub);
  return body;
}

const EMPTY = {
  resourceId: '',
  masterId: '',
  startsAt: '',
  leadId: '',
  durationMin: '60',
  clientName: '',
  phone: '',
  carLabel: '',
  workLabel: '',
  notes: '',
  customerId: '',
  vehicleId: '',
  priceRub: '',
};

export function BookingForm({ snapshot, enabled, busy, prefill, vehicleId, save }: Props) {
  const [form, setForm] = useState(EMPTY);
  const set = (patch: Partial<typeof EMPTY>) => setForm((f) => ({ ...f, ...patch }));
  const resources = snapshot.resources ?? [];
  const bays = resources.filter((r) => r.kind === 'POST' && r.active);
  const masters = resources.filter((r) => r.kind === 'MASTER' && r.active);

  const customersQuery = useCrmQuery<unknown>('/partner/native-crm/customers');
  const customerList = customersQuery.data;
  const customers = useMemo(() => listOf<Customer>(customerList), [customerList]);

  useEffect(() => {
    if (!prefill) return;
    if (prefill.lead) {
      const lead = prefill.lead;
      set({
        leadId: lead.id,
        clientName: lead.name,
        phone: lead.phone ?? '',
        carLabel: lead.carLabel ?? '',
        workLabel: lead.subject,
        notes: lead.notes ?? '',
        customerId: lead.customerId ?? '',
        vehicleId: lead.vehicleId ?? '',
      });
    } else {
      set({ startsAt: prefill.startsAt ?? '', resourceId: prefill.resourceId ?? '' });
    }
  }, [prefill]);

  // The deep-linked vehicle fills the form once per loaded customer list.
  const vehicleApplied = useRef<unknown>(undefined);
  useEffect(() => {
    if (!vehicleId || customerList === undefined || vehicleApplied.current === customerList) return;
    vehicleApplied.current = customerList;
    const owner = customers.find((c) => c.vehicles?.some((v) => v.id === vehicleId));
    const vehicle = owner?.vehicles?.find((v) => v.id === vehicleId);
    if (!owner || !vehicle) return;
    set({ customerId: owner.id, vehicleId: vehicle.id, clientName: owner.name, phone: owner.phone ?? '', carLabel: vehicle.label });
    scrollToBooking();
  }, [customers, customerList, vehicleId]);

  const customer = customers.find((c) => c.id === form.customerId);
  const ready = enabled && !busy && form.clientName.trim() && form.workLabel.trim() && form.startsAt && form.resourceId;

  const submit = async () => {
    if (await save('/partner/native-crm/appointments', bookingBody(form))) {
      set({ clientName: '', phone: '', carLabel: '', workLabel: '', startsAt: '', notes: '', customerId: '', vehicleId: '', leadId: '' });
      void customersQuery.reload();
    }
  };

  return (
    <section id="sto-calendar-new" className="sto-panel" aria-label="Новая запись клиента">
      <h2>Новая запись клиента</h2>
      {form.leadId ? (
        <p className="sto-info-line">
          Запись из обращения CRM · <CrmLink href="/leads">Открыть воронку</CrmLink>. После сохранения обращение автоматически
          перейдёт в «Записан».
        </p>
      ) : null}
      <p className="sto-muted">Для постоянных клиентов, телефонных обращений и записей не через маркетплейс — без комиссии КАЛДЕРОВИН.</p>
      <label>
        Из справочника
        <select
          value={form.customerId}
          onChange={(e) => {
            const chosen = customers.find((c) => c.id === e.target.value);
            set(
              chosen
                ? { customerId: chosen.id, clientName: chosen.name, phone: chosen.phone ?? '', vehicleId: '', carLabel: '' }
                : { customerId: '', vehicleId: '' },
            );
          }}
        >
          <option value="">Новый клиент</option>
          {customers.map((c) => (
            <option key={c.id} value={c.id}>
              {c.phone ? `${c.name} · ${c.phone}` : c.name}
            </option>
          ))}
        </select>
      </label>
      {customer ? (
        <label>
          Автомобиль
          <select
            value={form.vehicleId}
            onChange={(e) => {
              const v = customer.vehicles?.find((x) => x.id === e.target.value);
              set(v ? { vehicleId: v.id, carLabel: v.label } : { vehicleId: '' });
            }}
          >
            <option value="">Выберите или укажите новый</option>
            {(customer.vehicles ?? []).map((v) => (
              <option key={v.id} value={v.id}>
                {`${v.label} · ${v.plate ?? ''}`}
              </option>
            ))}
          </select>
        </label>
      ) : null}
      <CrmLink href="/customers">Все клиенты →</CrmLink>
      <label>
        Клиент{' '}
        <input placeholder="Имя клиента" value={form.clientName} onChange={(e) => set({ clientName: e.target.value, customerId: '', vehicleId: '' })} />
      </label>
      <label>
        Телефон <input value={form.phone} onChange={(e) => set({ phone: e.target.value, customerId: '', vehicleId: '' })} />
      </label>
      <label>
        Автомобиль{' '}
        <input placeholder="Марка, модель, номер" value={form.carLabel} onChange={(e) => set({ carLabel: e.target.value, vehicleId: '' })} />
      </label>
      <label>
        Работа <input placeholder="Замена масла" value={form.workLabel} onChange={(e) => set({ workLabel: e.target.value })} />
      </label>
      <label>
        Дата и время (МСК) <input type="datetime-local" value={form.startsAt} onChange={(e) => set({ startsAt: e.target.value })} />
      </label>
      <label>
        Длительность (мин){' '}
        <input type="number" min={15} max={480} value={form.durationMin} onChange={(e) => set({ durationMin: e.target.value })} />
      </label>
      <label>
        Пост{' '}
        <select value={form.resourceId} onChange={(e) => set({ resourceId: e.target.value })}>
          <option value="">Выберите пост</option>
          {bays.map((b) => (
            <option key={b.id} value={b.id}>
              {b.name}
            </option>
          ))}
        </select>
      </label>
      <label>
        Мастер{' '}
        <select value={form.masterId} onChange={(e) => set({ masterId: e.target.value })}>
          <option value="">Без назначения</option>
          {masters.map((m) => (
            <option key={m.id} value={m.id}>
              {m.name}
            </option>
          ))}
        </select>
      </label>
      <label>
        Стоимость ₽ <input type="number" min={0} value={form.priceRub} onChange={(e) => set({ priceRub: e.target.value })} />
      </label>
      <label>
        Комментарий <input value={form.notes} onChange={(e) => set({ notes: e.target.value })} />
      </label>
      <button type="button" className="sto-btn sto-btn-primary" disabled={!ready} onClick={() => void submit()}>
        Записать в календарь
      </button>
    </section>
  );
}
