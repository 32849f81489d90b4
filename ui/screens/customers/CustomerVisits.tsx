// "История обслуживания" and attaching old appointments that have no customer record.
import { useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { orderSum } from './customerFormat';
import type { CustomerCard, UnlinkedAppointment } from './customerTypes';
import type { SaveOptions } from './useCustomerCard';
import { formatRub } from '../../shared/money';
import { formatMoscowMediumDateTime } from '../../shared/moscowTime';

export function CustomerVisits({ customer }: { customer: CustomerCard }) {
  return (
    <section className="sto-panel" id="sto-client-visits">
      <h2>История обслуживания ({customer.appointments.length})</h2>
      {customer.appointments.length === 0 ? (
        <p className="sto-muted">Пока нет связанных посещений.</p>
      ) : (
        <ul className="sto-visits">
          {customer.appointments.map((a) => (
            <li key={a.id}>
              <div>
                <b>{formatMoscowMediumDateTime(a.startsAt)}</b> · {a.carLabel || 'Автомобиль'}
                <small>
                  {a.workLabel ?? ''} · {a.status}
                </small>
              </div>
              {a.workOrder ? (
                <CrmLink href={`/orders/${encodeURIComponent(a.workOrder.id)}`}>
                  Наряд №{a.workOrder.number} · {formatRub(orderSum(a.workOrder))} →
                </CrmLink>
              ) : (
                <span className="sto-muted">Наряд не создан</span>
              )}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function AttachAppointment({
  customer,
  unlinked,
  busy,
  save,
}: {
  customer: CustomerCard;
  unlinked: UnlinkedAppointment[];
  busy: boolean;
  save: (path: string, options?: SaveOptions) => Promise<boolean>;
}) {
  const [appointmentId, setAppointmentId] = useState('');
  const [vehicleId, setVehicleId] = useState('');
  if (unlinked.length === 0) return null;
  async function attach() {
    const done = await save(`/partner/native-crm/appointments/${encodeURIComponent(appointmentId)}/contact`, {
      method: 'PATCH',
      body: { customerId: customer.id, vehicleId: vehicleId || null },
    });
    if (done) {
      setAppointmentId('');
      setVehicleId('');
    }
  }
  return (
    <section className="sto-panel">
      <h2>Привязать старую запись</h2>
      <p className="sto-muted">Для ранее созданных записей без карточки. Убедитесь, что это тот же клиент.</p>
      <div className="sto-fields-grid">
        <select aria-label="Запись" value={appointmentId} onChange={(event) => setAppointmentId(event.target.value)}>
          <option value="">Выберите запись</option>
          {unlinked.map((a) => (
            <option key={a.id} value={a.id}>
              {formatMoscowMediumDateTime(a.startsAt)} · {a.clientName} · {a.carLabel || a.workLabel || ''}
            </option>
          ))}
        </select>
        <select aria-label="Автомобиль" value={vehicleId} onChange={(event) => setVehicleId(event.target.value)}>
          <option value="">Не привязывать автомобиль</option>
          {customer.vehicles.map((v) => (
            <option key={v.id} value={v.id}>
              {v.label} {v.plate ?? ''}
            </option>
          ))}
        </select>
      </div>
      <button type="button" className="sto-btn sto-btn-primary" disabled={busy || !appointmentId} onClick={() => void attach()}>
        Привязать запись
      </button>
    </section>
  );
}
