import { formatMoscowTime } from '../../shared/moscowTime';
import { PALETTE, WEEKDAYS, dayOf, monthCells, weekDays, type Appointment } from './calendarMath';

interface Props {
  day: string;
  today: string;
  appointments: Appointment[];
  onDay: (day: string) => void;
  onSelect: (id: string) => void;
}

function byDay(appointments: Appointment[], day: string) {
  return appointments.filter((a) => dayOf(a.startsAt) === day);
}

export function WeekView({ day, today, appointments, onDay, onSelect }: Props) {
  return (
    <div className="sto-cal-week">
      {weekDays(day).map((d, i) => {
        const items = byDay(appointments, d);
        return (
          <section key={d} className="sto-cal-week-col">
            <button type="button" className={d === today ? 'today' : ''} onClick={() => onDay(d)}>
              {`${WEEKDAYS[i]} ${Number(d.slice(8))}`}
            </button>
            {items.length === 0 ? <p className="sto-muted">Нет записей</p> : null}
            {items.map((a, index) => {
              const [bg, accent, ink] = PALETTE[index % PALETTE.length];
              return (
                <button
                  key={a.id}
                  type="button"
                  className="sto-cal-week-appt"
                  style={{ background: bg, borderLeft: `3px solid ${accent}`, color: ink }}
                  onClick={() => onSelect(a.id)}
                >
                  <strong>{formatMoscowTime(a.startsAt)}</strong> {a.clientName} {a.carLabel || a.workLabel}
                </button>
              );
            })}
          </section>
        );
      })}
    </div>
  );
}

const MONTH_TITLE = new Intl.DateTimeFormat('ru-RU', { timeZone: 'Europe/Moscow', month: 'long', year: 'numeric' });

export function monthTitle(day: string): string {
  return MONTH_TITLE.format(new Date(`${day.slice(0, 8)}15T12:00:00+03:00`));
}

export function MonthView({ day, today, appointments, onDay, onSelect }: Props) {
  const month = day.slice(0, 7);
  return (
    <div className="sto-cal-month">
      <h3>{monthTitle(day)}</h3>
      <div className="sto-cal-month-grid">
        {WEEKDAYS.map((w) => (
          <div key={w} className="sto-cal-weekday">
            {w}
          </div>
        ))}
        {monthCells(day).map((d) => {
          const items = byDay(appointments, d);
          const classes = ['sto-cal-month-cell', d === today ? 'today' : '', d.slice(0, 7) !== month ? 'outside' : '']
            .filter(Boolean)
            .join(' ');
          return (
            <div key={d} className={classes}>
              <button type="button" onClick={() => onDay(d)}>
                {Number(d.slice(8))}
              </button>
              {items.slice(0, 3).map((a, index) => {
                const [bg, accent, ink] = PALETTE[index % PALETTE.length];
                return (
                  <button
                    key={a.id}
                    type="button"
                    title={`${a.clientName} ${a.workLabel}`}
                    style={{ background: bg, borderLeft: `3px solid ${accent}`, color: ink }}
                    onClick={() => onSelect(a.id)}
                  >
                    {`${formatMoscowTime(a.startsAt)} ${a.clientName}`}
                  </button>
                );
              })}
              {items.length > 3 ? <small>{`Ещё ${items.length - 3}`}</small> : null}
            </div>
          );
        })}
      </div>
    </div>
  );
}
