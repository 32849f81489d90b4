import { useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { CloseIcon, ExternalLinkIcon, PhoneOutgoingIcon, SaveIcon } from '../../shared/icons';
import { formatMoscowDate, formatMoscowTime } from '../../shared/moscowTime';
import { phoneHref } from '../../shared/phone';
import {
  CALL_DIRECTIONS,
  CALL_OUTCOMES,
  STAGES,
  fromLocalInput,
  sourceLabel,
  stageInfo,
  staffName,
  toLocalInput,
  type Lead,
  type Stage,
  type StaffMember,
} from './leadModel';
import { CodeOptions } from '../../shared/CodeOptions';

interface Props {
  lead: Lead;
  staff: StaffMember[];
  busy: boolean;
  onClose: () => void;
  onStage: (stage: Stage) => void;
  onSave: (body: Record<string, unknown>) => Promise<boolean>;
  onCall: (body: Record<string, unknown>) => Promise<boolean>;
}

export function LeadDrawer({ lead, staff, busy, onClose, onStage, onSave, onCall }: Props) {
  const initialReminder = toLocalInput(lead.nextContactAt);
  const [notes, setNotes] = useState(lead.notes ?? '');
  const [reminder, setReminder] = useState(initialReminder);
  const [direction, setDirection] = useState('OUTBOUND');
  const [outcome, setOutcome] = useState('ANSWERED');
  const [duration, setDuration] = useState('');
  const [callNotes, setCallNotes] = useState('');
  const stage = stageInfo(lead.stage);

  const saveNotes = () => {
    // An untouched reminder keeps its exact instant (the field shows only minutes).
    const nextContactAt = reminder === initialReminder ? lead.nextContactAt : fromLocalInput(reminder);
    void onSave({ notes, nextContactAt });
  };
  const saveCall = async () => {
    const body: Record<string, unknown> = { direction, outcome, notes: callNotes };
    if (duration.trim() !== '') body.durationSeconds = Number(duration);
    if (await onCall(body)) {
      setCallNotes('');
      setDuration('');
    }
  };

  return (
    <>
      <button type="button" className="sto-drawer-backdrop" aria-label="Закрыть карточку" onClick={onClose} />
      <aside className="sto-leads-drawer" role="dialog" aria-modal="true" aria-label={`Карточка заявки ${lead.name}`}>
        <header>
          <p className="sto-muted">Карточка обращения</p>
          <h2>{lead.name}</h2>
          <span className={`sto-pill ${stage.tone}`}>{stage.label}</span>
          <button type="button" className="sto-btn sto-btn-icon" aria-label="Закрыть" onClick={onClose}>
            <CloseIcon size={16} />
          </button>
        </header>
        <dl>
          <dt>Автомобиль</dt>
          <dd>{lead.carLabel || 'Не указан'}</dd>
          <dt>Заявка</dt>
          <dd>{lead.subject}</dd>
          {lead.phone ? (
            <dd>
              <a href={phoneHref(lead.phone)}>{lead.phone}</a>{' '}
              <CrmLink href="/telephony">
                Телефония <ExternalLinkIcon size={14} />
              </CrmLink>
            </dd>
          ) : null}
          <dt>Источник</dt>
          <dd>{sourceLabel(lead.source)}</dd>
        </dl>
        <label>
          Этап заявки
          <select value={lead.stage} disabled={busy} onChange={(event) => onStage(event.target.value as Stage)}>
            <CodeOptions choices={STAGES} />
          </select>
        </label>
        <label>
          Ответственный
          <select
            value={lead.assigneeId ?? ''}
            disabled={busy}
            onChange={(event) => void onSave({ assigneeId: event.target.value || null })}
          >
            <option value="">Не назначен</option>
            {staff.map((member) => (
              <option key={member.id} value={member.id}>
                {staffName(member)}
              </option>
            ))}
          </select>
        </label>
        <div className="sto-leads-drawer-links">
          {lead.appointmentId ? (
            <CrmLink href="/partner/calendar">Календарь записи</CrmLink>
          ) : (
            <CrmLink href={`/partner/calendar?leadId=${encodeURIComponent(lead.id)}`}>Записать на СТО</CrmLink>
          )}
          {lead.orderId ? <CrmLink href={`/orders/${encodeURIComponent(lead.orderId)}`}>{`Наряд № ${lead.orderNumber}`}</CrmLink> : null}
          {lead.appointmentId && !lead.orderId ? <CrmLink href="/orders">Создать наряд</CrmLink> : null}
        </div>
        <label>
          Перезвонить до
          <input type="datetime-local" value={reminder} onChange={(event) => setReminder(event.target.value)} />
        </label>
        <label>
          Заметки
          <textarea rows={3} value={notes} onChange={(event) => setNotes(event.target.value)} />
        </label>
        <button type="button" className="sto-btn" disabled={busy} onClick={saveNotes}>
          <SaveIcon size={16} /> Сохранить заметки и напоминание
        </button>

        <h3>Записать результат звонка</h3>
        <label>
          Направление
          <select value={direction} onChange={(event) => setDirection(event.target.value)}>
            <CodeOptions choices={CALL_DIRECTIONS} />
          </select>
        </label>
        <label>
          Результат
          <select value={outcome} onChange={(event) => setOutcome(event.target.value)}>
            <CodeOptions choices={CALL_OUTCOMES} />
          </select>
        </label>
        <label>
          Продолжительность, сек.
          <input type="number" min={0} max={86400} value={duration} onChange={(event) => setDuration(event.target.value)} />
        </label>
        <label>
          Итог разговора
          <textarea rows={2} value={callNotes} onChange={(event) => setCallNotes(event.target.value)} />
        </label>
        <button type="button" className="sto-btn" disabled={busy} onClick={() => void saveCall()}>
          <PhoneOutgoingIcon size={16} /> Зафиксировать звонок
        </button>

        <h3>История звонков</h3>
        {lead.calls.length === 0 ? <p className="sto-muted">Звонков в журнале пока нет.</p> : null}
        <ul className="sto-leads-calls">
          {lead.calls.map((call) => (
            <li key={call.id}>
              {`${formatMoscowDate(call.occurredAt)} ${formatMoscowTime(call.occurredAt)} · ${call.outcome}`}
              {call.notes ? <small>{call.notes}</small> : null}
            </li>
          ))}
        </ul>
      </aside>
    </>
  );
}
