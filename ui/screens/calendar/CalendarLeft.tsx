import { CrmLink } from '../../shared/CrmLink';
import {
  ArrowRightIcon,
  CalendarClockIcon,
  ChevronLeftIcon,
  ChevronRightIcon,
  ClipboardListIcon,
} from '../../shared/icons';
import { formatMoscowLongDate, formatMoscowTime } from '../../shared/moscowTime';
import { WEEKDAYS, dayOf, monthCells, shiftMonth, type Appointment } from './calendarMath';
import type { WaitingLead } from './calendarTypes';
import { monthTitle } from './PeriodViews';

interface Props {
  miniMonth: string;
  selected: string;
  today: string;
  allAppointments: Appointment[];
  dayAppointments: Appointment[];
  waiting: { items: WaitingLead[]; count: number };
  readOnly: boolean;
  onMiniMonth: (firstDay: string) => void;
  onDay: (day: string) => void;
  onWaiting: (id: string) => void;
  onSelect: (id: string) => void;
}

export function CalendarLeft(props: Props) {
  const { miniMonth, selected, today, waiting, readOnly } = props;
  const marked = new Set(props.allAppointments.filter((a) => a.status !== 'CANCELLED').map((a) => dayOf(a.startsAt)));
  const month = miniMonth.slice(0, 7);
  return (
    <aside className="sto-cal-left">
      <section className="sto-cal-mini">
        <header>
          <button type="button" className="sto-btn sto-btn-icon" aria-label="Предыдущий месяц" onClick={() => props.onMiniMonth(shiftMonth(miniMonth, -1))}>
            <ChevronLeftIcon size={16} />
          </button>
          <strong>{miniMonth ? monthTitle(miniMonth) : 'Месяц'}</strong>
          <button type="button" className="sto-btn sto-btn-icon" aria-label="Следующий месяц" onClick={() => props.onMiniMonth(shiftMonth(miniMonth, 1))}>
            <ChevronRightIcon size={16} />
          </button>
        </header>
        <div className="sto-cal-mini-grid">
          {WEEKDAYS.map((w) => (
            <span key={w}>{w}</span>
          ))}
          {monthCells(miniMonth).map((d) => (
            <button
              key={d}
              type="button"
              title={d}
              className={[d === selected ? 'selected' : '', d === today ? 'today' : '', d.slice(0, 7) !== month ? 'outside' : '']
                .filter(Boolean)
                .join(' ')}
              onClick={() => props.onDay(d)}
            >
              {Number(d.slice(8))}
              {marked.has(d) ? <i className="sto-cal-dot" aria-hidden="true" /> : null}
            </button>
          ))}
        </div>
      </section>

      <section className="sto-cal-waiting">
        <header>
          <strong>Ожидают записи</strong> <span>{waiting.count}</span>{' '}
          <CrmLink href="/leads">
            Все <ArrowRightIcon size={14} />
          </CrmLink>
        </header>
        {waiting.items.length === 0 ? <p className="sto-muted">Нет обращений, ожидающих записи.</p> : null}
        {waiting.items.map((lead) => (
          <button key={lead.id} type="button" disabled={readOnly} onClick={() => props.onWaiting(lead.id)}>
            <strong>{lead.name}</strong>
            <span>{lead.carLabel || 'Автомобиль не указан'}</span>
            <span>{lead.subject}</span>
            <ChevronRightIcon size={14} />
          </button>
        ))}
        <CrmLink href="/leads">
          <ClipboardListIcon size={14} /> Открыть все заявки <ChevronRightIcon size={14} />
        </CrmLink>
      </section>

      <section className="sto-cal-daylist">
        <header>
          <CalendarClockIcon size={16} />{' '}
          {`На ${selected ? formatMoscowLongDate(`${selected}T12:00:00+03:00`) : 'дату'} записей: ${props.dayAppointments.length}`}
        </header>
        {props.dayAppointments.slice(0, 7).map((a) => (
          <button key={a.id} type="button" onClick={() => props.onSelect(a.id)}>
            <strong>{a.clientName}</strong>
            <span>{`${a.carLabel || 'Авто не указано'} · ${formatMoscowTime(a.startsAt)}`}</span>
          </button>
        ))}
      </section>
    </aside>
  );
}
