// One appointment of the staff list.
import { CrmLink } from '../../shared/CrmLink';
import { formatCardStart, statusStep, type Master, type StaffAppointment } from './staffModel';

interface StaffCardProps {
  appointment: StaffAppointment;
  /** The masters to choose from, for a dispatcher; null for everyone else. */
  masters: Master[] | null;
  busy: boolean;
  onAssign: (masterId: string | null) => void;
  onStatus: (status: string) => void;
}

export function StaffCard({ appointment, masters, busy, onAssign, onStatus }: StaffCardProps) {
  const step = statusStep(appointment.status);
  return (
    <article className="sto-staff-card">
      <div className="sto-staff-card-main">
        <time className="sto-staff-card-time">{formatCardStart(appointment.startsAt)}</time>
        <strong>
          {appointment.clientName} · {appointment.carLabel || 'Автомобиль'}
        </strong>
        <span>{appointment.workLabel}</span>
        <span className="sto-staff-status">{appointment.status}</span>
      </div>
      <div className="sto-staff-card-actions">
        <CrmLink href={`/staff/tasks/${encodeURIComponent(appointment.id)}`} className="sto-staff-open">
          Открыть задание
        </CrmLink>
        {masters ? (
          <label className="sto-staff-assign">
            Назначить мастера
            <select
              value={appointment.masterId ?? ''}
              disabled={busy}
              onChange={(event) => onAssign(event.target.value === '' ? null : event.target.value)}
            >
              <option value="">Без мастера</option>
              {masters.map((master) => (
                <option key={master.id} value={master.id}>
                  {master.name}
                </option>
              ))}
            </select>
          </label>
        ) : null}
        {appointment.requestId ? (
          <p className="sto-staff-note">Запись из маркетплейса: смена статуса через владельца СТО</p>
        ) : step ? (
          <button type="button" className="sto-btn sto-btn-primary sto-staff-step" disabled={busy} onClick={() => onStatus(step.next)}>
            {step.label}
          </button>
        ) : null}
      </div>
    </article>
  );
}
