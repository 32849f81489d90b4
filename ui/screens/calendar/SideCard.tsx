import { useEffect, useState } from 'react';
import { CrmCarPhoto } from '../../shared/CrmCarPhoto';
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import { ArrowRightIcon, CalendarDayIcon, CalendarPlusIcon, CloseIcon, SaveIcon } from '../../shared/icons';
import { formatMoscowTime } from '../../shared/moscowTime';
import { phoneHref } from '../../shared/phone';
import { jsonBody, useCrmAction } from '../../shared/useCrm';
import { durationMinutes, type Appointment, type Resource } from './calendarMath';
import { CALENDAR_REFUSALS, STATUSES, fullMoscowDate, scrollToBooking } from './calendarTypes';
import { CARD_TEXTS, SlotPicker } from './SlotPicker';

const PRICE = new Intl.NumberFormat('ru-RU', { maximumFractionDigits: 0 });

interface Props {
  appointment: Appointment | null;
  resources: Resource[];
  centerId: string;
  readOnly: boolean;
  onClose: () => void;
  onChanged: (selectId?: string) => void;
}

export function SideCard({ appointment, ...rest }: Props) {
  if (!appointment) {
    return (
      <aside className="sto-cal-card">
        <CalendarDayIcon size={28} />
        <h3>Карточка записи</h3>
        <p className="sto-muted">Выберите запись в расписании, чтобы посмотреть клиента, автомобиль, работу и изменить статус.</p>
        <button type="button" className="sto-btn" disabled={rest.readOnly} onClick={scrollToBooking}>
          <CalendarPlusIcon size={16} /> Записать клиента
        </button>
      </aside>
    );
  }
  return <SelectedCard key={appointment.id} appointment={appointment} {...rest} />;
}

function SelectedCard({ appointment: a, resources, centerId, readOnly, onClose, onChanged }: Props & { appointment: Appointment }) {
  const [status, setStatus] = useState(a.status);
  const [notes, setNotes] = useState(a.notes ?? '');
  const [masterId, setMasterId] = useState(a.masterId ?? '');
  const [picking, setPicking] = useState(false);
  const [asking, setAsking] = useState(false);
  const action = useCrmAction({
    errors: { ...CALENDAR_REFUSALS, SLOT_TAKEN: 'Пост или мастер занят в это время' },
    fallback: 'Не удалось сохранить запись',
    failed: 'Ошибка обновления',
  });
  // A reload that brings other values (changed in the register or elsewhere) refills the fields.
  useEffect(() => {
    setStatus(a.status);
    setNotes(a.notes ?? '');
    setMasterId(a.masterId ?? '');
  }, [a.status, a.notes, a.masterId]);
  const bay = resources.find((r) => r.id === a.resourceId);
  const masters = resources.filter(
    (r) => r.kind === 'MASTER' && r.active && (!bay?.branchId || r.branchId === bay.branchId),
  );
  const cancelled = a.status === 'CANCELLED';
  const lock = action.busy || readOnly;
  const path = `/partner/native-crm/appointments/${encodeURIComponent(a.id)}`;

  const save = async () => {
    const answer = await action.run<{ id?: string }>(path, jsonBody({ status, notes, masterId: masterId || null }, 'PATCH'));
    if (answer) onChanged(answer.id);
  };
  const cancel = async () => {
    const answer = await action.run(path, jsonBody({ status: 'CANCELLED' }, 'PATCH'));
    setAsking(false);
    if (answer !== undefined) onChanged();
  };

  return (
    <aside className="sto-cal-card">
      <header>
        <h3>Запись</h3>
        <span>{a.requestId ? 'Онлайн-запись' : 'Запись СТО'}</span>
        <button type="button" className="sto-btn sto-btn-icon" aria-label="Закрыть карточку" onClick={onClose}>
          <CloseIcon size={16} />
        </button>
      </header>
      <CrmMessages error={action.error} />
      <select aria-label="Статус записи" value={status} disabled={lock} onChange={(e) => setStatus(e.target.value)}>
        {STATUSES.filter(([code]) => code !== 'CANCELLED' || status === 'CANCELLED').map(([code, label]) => (
          <option key={code} value={code} disabled={code === 'CANCELLED'}>
            {label}
          </option>
        ))}
      </select>
      <strong>{`${formatMoscowTime(a.startsAt)} – ${formatMoscowTime(a.endsAt)}`}</strong>
      <div>{fullMoscowDate(a.startsAt)}</div>
      <h4>Клиент</h4>
      <div>{a.clientName}</div>
      {a.phone ? <a href={phoneHref(a.phone)}>{a.phone}</a> : null}
      {a.customerId ? (
        <CrmLink href={`/customers/${encodeURIComponent(a.customerId)}`}>
          История клиента <ArrowRightIcon size={14} />
        </CrmLink>
      ) : null}
      <h4>Автомобиль</h4>
      <CrmCarPhoto imagePath={a.imagePath} alt={a.carLabel || 'Автомобиль'} variant="list" />
      <div>{a.carLabel || 'Не указан'}</div>
      <h4>Работы</h4>
      <div>{a.workLabel}</div>
      <div>{`Длительность ${durationMinutes(a.startsAt, a.endsAt)} мин`}</div>
      <div>{`Пост ${bay?.name ?? '—'}`}</div>
      <label>
        Мастер
        <select value={masterId} disabled={lock} onChange={(e) => setMasterId(e.target.value)}>
          <option value="">Не назначен</option>
          {masters.map((m) => (
            <option key={m.id} value={m.id}>
              {m.name}
            </option>
          ))}
        </select>
      </label>
      <h4>Плановая стоимость</h4>
      <div>{a.priceRub == null ? 'Не указана' : `${PRICE.format(a.priceRub)} ₽`}</div>
      <label>
        Примечания
        <textarea rows={3} maxLength={1000} value={notes} disabled={lock} onChange={(e) => setNotes(e.target.value)} />
      </label>
      <button type="button" className="sto-btn sto-btn-primary" disabled={lock || cancelled} onClick={() => void save()}>
        <SaveIcon size={16} /> Сохранить изменения
      </button>
      {a.requestId ? (
        <CrmLink href={`/requests/${encodeURIComponent(a.requestId)}`}>
          Открыть запись с сайта <ArrowRightIcon size={14} />
        </CrmLink>
      ) : (
        <>
          <button
            type="button"
            className="sto-btn"
            disabled={lock || a.status === 'DONE' || cancelled}
            onClick={() => setPicking((open) => !open)}
          >
            Перенести запись
          </button>
          {picking ? (
            <SlotPicker
              centerId={centerId}
              appointmentId={a.id}
              durationMin={durationMinutes(a.startsAt, a.endsAt)}
              texts={CARD_TEXTS}
              disabled={lock}
              onMoved={() => {
                setPicking(false);
                onChanged();
              }}
            />
          ) : null}
          <button type="button" className="sto-btn sto-btn-danger" disabled={lock || cancelled} onClick={() => setAsking(true)}>
            Отменить запись
          </button>
          {asking ? (
            <div className="sto-cal-cancel-ask">
              <p>Отменить запись клиента? Это действие изменит её статус.</p>
              <button type="button" className="sto-btn" onClick={() => setAsking(false)}>
                Нет
              </button>
              <button type="button" className="sto-btn sto-btn-danger" disabled={lock} onClick={() => void cancel()}>
                Да, отменить
              </button>
            </div>
          ) : null}
        </>
      )}
    </aside>
  );
}
