// "Рабочие задания": the employee's appointments, polled every 45 s, with the dispatcher's master
// choice and the one status step of the fixed path.
import { useState } from 'react';
import { SITE_ORIGIN } from '../../core';
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import { jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { StaffCard } from './StaffCard';
import { visibleAppointments, type Master, type StaffAppointment, type StaffFilter, type StaffRecord } from './staffModel';
import './staff.css';

const POLL_MS = 45_000;
const NO_ACCESS = 'Нет доступа к рабочему кабинету сотрудника';
const CHANGE_ERRORS = {
  MASTER_UNAVAILABLE: 'Мастер не работает в это время.',
  MASTER_BUSY: 'Мастер занят.',
  MARKETPLACE_STATUS_VIA_REQUEST: 'Заявка маркетплейса меняется через карточку заявки.',
  INVALID_TRANSITION: 'Неверный переход статуса.',
};
const noAccess = () => NO_ACCESS;

export default function StaffPage() {
  const [filter, setFilter] = useState<StaffFilter>('TODAY');
  const me = useCrmQuery<StaffRecord>('/partner/native-crm/staff/me', { intervalMs: POLL_MS, refusal: noAccess, fallback: NO_ACCESS });
  const list = useCrmQuery<StaffAppointment[]>('/partner/native-crm/staff/appointments', {
    intervalMs: POLL_MS,
    refusal: noAccess,
    fallback: NO_ACCESS,
  });
  const dispatcher = me.data?.role === 'DISPATCHER';
  const masters = useCrmQuery<Master[]>(dispatcher ? '/partner/native-crm/staff/masters' : null, { intervalMs: POLL_MS });
  const action = useCrmAction({ errors: CHANGE_ERRORS });

  // Only a load that never succeeded shows its failure: the periodic ones and "Обновить" stay silent.
  const loadError = (!me.data && me.error) || (!list.data && list.error) || '';
  const appointments = me.data && list.data ? visibleAppointments(list.data, filter) : [];
  const activeMasters = (Array.isArray(masters.data) ? masters.data : []).filter((m) => m.active);

  const reload = () => {
    me.reload();
    list.reload();
    if (dispatcher) masters.reload();
  };
  const change = async (path: string, body: unknown) => {
    const answer = await action.run(path, jsonBody(body, 'PATCH'), 'Обновлено');
    if (answer !== undefined) reload();
  };

  return (
    <main className="sto-staff sto-staff-list">
      <header className="sto-staff-head">
        <div>
          <CrmLink href="/" className="sto-staff-brand">
            КАЛДЕРОВИН CRM
          </CrmLink>
          <h1>Рабочие задания</h1>
          {me.data ? (
            <p className="sto-staff-sub">
              {me.data.serviceName} · {me.data.role === 'MECHANIC' ? `Мастер ${me.data.masterName ?? ''}` : 'Диспетчер СТО'}
            </p>
          ) : null}
        </div>
        <CrmLink href={`${SITE_ORIGIN}/dashboard`} className="sto-staff-external">
          Личный кабинет ↗
        </CrmLink>
      </header>
      <div className="sto-toolbar sto-staff-toolbar">
        <button type="button" className={filter === 'TODAY' ? 'sto-btn sto-btn-primary' : 'sto-btn'} aria-pressed={filter === 'TODAY'} onClick={() => setFilter('TODAY')}>
          Сегодня
        </button>
        <button type="button" className={filter === 'ALL' ? 'sto-btn sto-btn-primary' : 'sto-btn'} aria-pressed={filter === 'ALL'} onClick={() => setFilter('ALL')}>
          Все записи
        </button>
        <button type="button" className="sto-btn" onClick={() => void reload()}>
          Обновить
        </button>
      </div>
      <CrmMessages error={action.error || loadError} notice={action.notice} />
      {me.data && list.data && appointments.length === 0 ? <p className="sto-staff-empty">Назначенных записей нет.</p> : null}
      <div className="sto-staff-cards">
        {appointments.map((appointment) => (
          <StaffCard
            key={appointment.id}
            appointment={appointment}
            masters={dispatcher ? activeMasters : null}
            busy={action.busy}
            onAssign={(masterId) => change(`/partner/native-crm/staff/appointments/${encodeURIComponent(appointment.id)}/assign`, { masterId })}
            onStatus={(status) => change(`/partner/native-crm/staff/appointments/${encodeURIComponent(appointment.id)}/status`, { status })}
          />
        ))}
      </div>
    </main>
  );
}
