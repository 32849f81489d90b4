import { formatMoscowTime } from '../../shared/moscowTime';
import { ArrowBackUpIcon, SettingsIcon, ToolIcon } from '../../shared/icons';
import {
  PALETTE,
  clock,
  dayGrid,
  freeHourDisabled,
  nowLine,
  overlapsDay,
  placeAppointment,
  workIcon,
  type Appointment,
  type Resource,
} from './calendarMath';

interface Props {
  day: string;
  today: string;
  nowMinute: number;
  opensMinute: number;
  closesMinute: number;
  bays: Resource[];
  masters: Resource[];
  appointments: Appointment[];
  selectedId: string | null;
  readOnly: boolean;
  /** A day off in the schedule offers no free hours. */
  workingDay: boolean;
  onSelect: (id: string) => void;
  onFreeHour: (day: string, minute: number, bayId: string) => void;
}

const ICONS = { settings: SettingsIcon, rotate: ArrowBackUpIcon, wrench: ToolIcon };

export function DayView(props: Props) {
  const { day, today, nowMinute, bays, masters, appointments, selectedId, readOnly } = props;
  const grid = dayGrid(props.opensMinute, props.closesMinute);
  const line = day === today ? nowLine(grid, nowMinute) : null;
  const height = grid.laneHeight;
  const px = (fraction: number) => `${fraction * height}px`;
  const columns = `55px repeat(${Math.max(1, bays.length)}, minmax(135px, 1fr))`;

  return (
    <div className="sto-cal-day" style={{ display: 'grid', gridTemplateColumns: columns }}>
      <div className="sto-cal-day-title">Время</div>
      {bays.length === 0 ? <div className="sto-cal-day-title">Нет активных постов</div> : null}
      {bays.map((bay) => {
        const names = [
          ...new Set(
            appointments
              .filter((a) => a.resourceId === bay.id && overlapsDay(a.startsAt, a.endsAt, day) && a.masterId)
              .map((a) => masters.find((m) => m.id === a.masterId)?.name)
              .filter((name): name is string => Boolean(name)),
          ),
        ];
        return (
          <div key={bay.id} className="sto-cal-day-title">
            <span className="sto-cal-bay-badge">{bay.name.slice(0, 1).toUpperCase()}</span>
            <strong>{bay.name}</strong>
            <small>{names.length > 0 ? names.join(', ') : 'Рабочий пост'}</small>
          </div>
        );
      })}

      <div className="sto-cal-time-col" style={{ position: 'relative', height }}>
        {grid.marks.map((m) => (
          <span key={m} style={{ position: 'absolute', top: px((m - grid.open) / grid.span) }}>
            {clock(m)}
          </span>
        ))}
      </div>
      {bays.length === 0 ? (
        <div className="sto-cal-lane" style={{ height }}>
          Настройте посты в разделе ниже.
        </div>
      ) : null}
      {bays.map((bay, bayIndex) => {
        const own = appointments.filter((a) => a.resourceId === bay.id && overlapsDay(a.startsAt, a.endsAt, day));
        return (
          <div key={bay.id} className="sto-cal-lane" style={{ position: 'relative', height }} data-bay={bay.id}>
            {grid.marks.map((m) => (
              <div key={`line-${m}`} className="sto-cal-hour-line" style={{ position: 'absolute', top: px((m - grid.open) / grid.span) }} />
            ))}
            {(props.workingDay ? grid.marks.slice(0, -1) : []).map((m) => (
              <button
                key={`free-${m}`}
                type="button"
                className="sto-cal-free"
                title="Новая запись"
                aria-label={`Создать запись ${bay.name} ${clock(m)}`}
                disabled={freeHourDisabled(day, m, today, nowMinute, readOnly)}
                style={{ position: 'absolute', top: px((m - grid.open) / grid.span), height: px(60 / grid.span) }}
                onClick={() => props.onFreeHour(day, m, bay.id)}
              />
            ))}
            {own.map((a, index) => {
              const place = placeAppointment(a.startsAt, a.endsAt, day, grid);
              if (!place) return null;
              const [bg, accent, ink] = PALETTE[(bayIndex + index) % PALETTE.length];
              const Icon = ICONS[workIcon(a.workLabel)];
              return (
                <button
                  key={a.id}
                  type="button"
                  className={`sto-cal-appt${a.id === selectedId ? ' selected' : ''}`}
                  title={`${a.clientName} · ${a.workLabel}`}
                  style={{
                    position: 'absolute',
                    top: px(place.top),
                    height: px(place.height),
                    background: bg,
                    borderLeft: `3px solid ${accent}`,
                    color: ink,
                  }}
                  onClick={() => props.onSelect(a.id)}
                >
                  <span>{`${formatMoscowTime(a.startsAt)} – ${formatMoscowTime(a.endsAt)}`}</span>
                  <strong>{a.clientName}</strong>
                  <span>{a.carLabel || 'Авто не указано'}</span>
                  <span>
                    <Icon size={12} /> {a.workLabel}
                  </span>
                </button>
              );
            })}
            {line !== null ? <div className="sto-cal-now-line" style={{ position: 'absolute', top: px(line) }} /> : null}
          </div>
        );
      })}
    </div>
  );
}
