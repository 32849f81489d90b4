import { useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { formatMoscowDateTime } from '../../shared/moscowTime';
import { durationMinutes, type Appointment } from './calendarMath';
import type { Snapshot } from './calendarTypes';
import type { SaveRoutine } from './CalendarSetup';
import { REGISTER_TEXTS, SlotPicker } from './SlotPicker';

const HOUR = 3_600_000;
const DAY = 24 * HOUR;

export function registerRows(items: Appointment[], days: number, now: number): Appointment[] {
  return items
    .filter((a) => {
      const starts = Date.parse(a.startsAt);
      return starts >= now - DAY && starts <= now + days * DAY;
    })
    .sort((a, b) => Date.parse(a.startsAt) - Date.parse(b.startsAt));
}

interface Props {
  snapshot: Snapshot;
  busy: boolean;
  save: SaveRoutine;
  onReload: () => Promise<void>;
}

export function AppointmentRegister({ snapshot, busy, save, onReload }: Props) {
  const [days, setDays] = useState(7);
  const [moving, setMoving] = useState<string | null>(null);
  const resources = snapshot.resources ?? [];
  const rows = registerRows(snapshot.appointments ?? [], days, Date.now());
  return (
    <section className="sto-panel">
      <h2>Реестр записей</h2>
      <div className="sto-toolbar">
        {[7, 14, 30].map((n) => (
          <button key={n} type="button" className={days === n ? 'sto-btn sto-btn-small sto-btn-primary' : 'sto-btn sto-btn-small'} onClick={() => setDays(n)}>
            {`${n} дней`}
          </button>
        ))}
        <button type="button" className="sto-btn sto-btn-small" onClick={() => void onReload()}>
          Обновить
        </button>
      </div>
      {snapshot.appointmentsTruncated ? (
        <p className="sto-info-line">
          {`Загружены ближайшие ${snapshot.appointmentsLimit ?? ''} будущих записей; более поздние смотрите в календаре выше.`}
        </p>
      ) : null}
      {rows.length === 0 ? <p className="sto-muted">Пока записей нет. Включите CRM и опубликуйте расписание.</p> : null}
      {rows.length > 0 ? (
        <table className="sto-data-table" style={{ minWidth: 720 }}>
          <thead>
            <tr>
              <th>Дата и время</th>
              <th>Пост / мастер</th>
              <th>Клиент, авто, работа</th>
              <th>Статус</th>
              <th>Действия</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((a) => {
              const master = resources.find((r) => r.id === a.masterId);
              const path = `/partner/native-crm/appointments/${encodeURIComponent(a.id)}`;
              return (
                <tr key={a.id} style={a.status === 'CANCELLED' ? { opacity: 0.45 } : undefined}>
                  <td>{formatMoscowDateTime(a.startsAt).replace(',', '')}</td>
                  <td>
                    {resources.find((r) => r.id === a.resourceId)?.name ?? 'Пост'}
                    {master ? <small>{master.name}</small> : null}
                  </td>
                  <td>
                    <strong>{a.clientName}</strong>
                    {a.origin === 'MARKETPLACE' ? <small> · КАЛДЕРОВИН</small> : null}
                    <div>{a.carLabel}</div>
                    <div>{a.workLabel}</div>
                    {a.notes ? <small>{a.notes}</small> : null}
                  </td>
                  <td>{a.status}</td>
                  <td>
                    {a.customerId ? <CrmLink href={`/customers/${encodeURIComponent(a.customerId)}`}>Клиент / история</CrmLink> : null}
                    {a.requestId ? (
                      <CrmLink href={`/requests/${encodeURIComponent(a.requestId)}`}>Открыть заявку</CrmLink>
                    ) : a.status === 'CANCELLED' ? null : (
                      <>
                        {['CONFIRMED', 'ARRIVED', 'IN_PROGRESS', 'DONE', 'CANCELLED']
                          .filter((s) => s !== a.status)
                          .map((s) => (
                            <button
                              key={s}
                              type="button"
                              className={s === 'CANCELLED' ? 'sto-btn sto-btn-small sto-btn-danger' : 'sto-btn sto-btn-small'}
                              disabled={busy}
                              onClick={() => void save(path, { status: s }, 'PATCH')}
                            >
                              {s}
                            </button>
                          ))}
                        {a.status !== 'DONE' ? (
                          <>
                            <button type="button" className="sto-btn sto-btn-small" onClick={() => setMoving(moving === a.id ? null : a.id)}>
                              {moving === a.id ? 'Закрыть' : 'Перенести'}
                            </button>
                            {moving === a.id ? (
                              <SlotPicker
                                centerId={snapshot.center.id}
                                appointmentId={a.id}
                                durationMin={durationMinutes(a.startsAt, a.endsAt)}
                                texts={REGISTER_TEXTS}
                                disabled={busy}
                                onMoved={() => {
                                  setMoving(null);
                                  void onReload();
                                }}
                              />
                            ) : null}
                          </>
                        ) : null}
                      </>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      ) : null}
    </section>
  );
}
