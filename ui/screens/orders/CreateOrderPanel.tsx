import { CrmLink } from '../../shared/CrmLink';
import { PlusIcon } from '../../shared/icons';
import type { Appointment } from './types';
import { formatMoscowDateTime } from '../../shared/moscowTime';

export function CreateOrderPanel({
  appointments,
  chosen,
  onChoose,
  onCreate,
  onClose,
  busy,
}: {
  appointments: Appointment[];
  chosen: string;
  onChoose: (id: string) => void;
  onCreate: () => void;
  onClose: () => void;
  busy: boolean;
}) {
  return (
    <section className="sto-panel sto-create-order">
      <div className="sto-panel-head">
        <h2>
          <PlusIcon size={18} /> Создать наряд из записи
        </h2>
        <button type="button" onClick={onClose}>
          Закрыть
        </button>
      </div>
      <div className="sto-create-row">
        <select aria-label="Запись в календаре" value={chosen} onChange={(e) => onChoose(e.target.value)}>
          <option value="">Выберите существующую запись в календаре</option>
          {appointments.map((a) => (
            <option key={a.id} value={a.id}>
              {`${formatMoscowDateTime(a.startsAt)} — ${a.clientName ?? ''} · ${a.carLabel || a.workLabel || ''}`}
            </option>
          ))}
        </select>
        <button type="button" className="sto-btn sto-btn-primary" disabled={!chosen || busy} onClick={onCreate}>
          {busy ? 'Создаём…' : 'Открыть наряд'}
        </button>
      </div>
      {appointments.length === 0 ? (
        <p className="sto-muted">
          Нет записей без наряда. <CrmLink href="/partner/calendar">Создать запись →</CrmLink>
        </p>
      ) : null}
    </section>
  );
}
