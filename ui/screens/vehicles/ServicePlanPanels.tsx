// "Следующее ТО" with its donut, the three maintenance cards and the list "Регламенты ТО".
import { formatMoscowDate } from '../../shared/moscowTime';
import { ChecksIcon, ClockIcon, DiscIcon, DropletsIcon, FunnelIcon, GaugeIcon, PlusIcon } from '../../shared/icons';
import { activeItems, formatKmNumber, remainingText, type MaintenanceItem } from './servicePlan';

const PLACEHOLDERS = ['Моторное масло', 'Воздушный фильтр', 'Тормозные колодки'];
const POSITION_ICONS = [DropletsIcon, FunnelIcon, DiscIcon];
const dateOf = (day: string | null) => (day ? formatMoscowDate(`${day}T12:00:00+03:00`) : '');
const percentText = (percent: number | null | undefined) => (percent == null ? '—' : `${percent}%`);

export function NextService({ items, onAdd }: { items: MaintenanceItem[]; onAdd: () => void }) {
  const next = activeItems(items)[0];
  const percent = next?.percent ?? 0;
  return (
    <section className="sto-panel sto-vehicle-next">
      <header className="sto-panel-head">
        <h3>Следующее ТО</h3>
        <button type="button" title="Добавить ТО" aria-label="Добавить ТО" onClick={onAdd}>
          <PlusIcon size={16} />
        </button>
      </header>
      {next ? (
        <div className="sto-vehicle-next-body">
          <div
            className="sto-vehicle-donut"
            style={{ background: `conic-gradient(#0f9f8f ${percent * 3.6}deg, #e6ebf1 0deg)` }}
            role="img"
            aria-label={percentText(next.percent)}
          >
            <span>{percentText(next.percent)}</span>
          </div>
          <div>
            <b>{next.overdue ? 'Пора обслуживать' : remainingText(next)}</b>
            <small>{next.title}</small>
          </div>
        </div>
      ) : (
        <div className="sto-vehicle-next-empty">
          <ClockIcon size={22} />
          <span>Регламент не настроен</span>
          <button type="button" onClick={onAdd}>
            Добавить
          </button>
        </div>
      )}
    </section>
  );
}

function lastServiceText(item: MaintenanceItem): string {
  const km = item.lastServiceKm != null ? `${formatKmNumber(item.lastServiceKm)} км ` : '';
  return `Последнее ТО: ${km}${dateOf(item.lastServiceAt)}`.trim();
}

export function MaintenanceCards({ items }: { items: MaintenanceItem[] }) {
  const active = activeItems(items);
  return (
    <div className="sto-vehicle-maint-cards">
      {PLACEHOLDERS.map((placeholder, index) => {
        const item = active[index];
        const percent = item?.percent ?? 0;
        return (
          <section key={placeholder} className="sto-vehicle-maint-card">
            <span className={`sto-vehicle-maint-icon tone-${index}`}>
              {(() => {
                const Glyph = POSITION_ICONS[index];
                return <Glyph size={18} />;
              })()}
            </span>
            <b>{item ? item.title : placeholder}</b>
            <span>{item ? (item.overdue ? 'Требуется обслуживание' : remainingText(item)) : 'Не настроено'}</span>
            <div className="sto-vehicle-progress">
              <i style={{ width: `${percent}%` }} />
            </div>
            <span className="sto-vehicle-progress-value">{percentText(item?.percent)}</span>
            <small>{item ? lastServiceText(item) : 'Добавьте регламент и пробег'}</small>
          </section>
        );
      })}
    </div>
  );
}

export function MaintenanceList({
  items,
  busy,
  onAdd,
  onSwitchOff,
}: {
  items: MaintenanceItem[];
  busy: boolean;
  onAdd: () => void;
  onSwitchOff: (item: MaintenanceItem) => void;
}) {
  if (items.length === 0) return null;
  return (
    <section className="sto-panel sto-vehicle-maint-list">
      <header className="sto-panel-head">
        <h3>Регламенты ТО</h3>
        <button type="button" onClick={onAdd}>
          Добавить →
        </button>
      </header>
      <ul>
        {items.map((item) => (
          <li key={item.id}>
            <GaugeIcon size={18} />
            <div>
              <b>{item.title}</b>
              <small>
                {item.dueKm != null ? `К ${formatKmNumber(item.dueKm)} км ` : ''}
                {dateOf(item.dueAt)}
              </small>
            </div>
            <span>{!item.active ? 'Отключено' : item.overdue ? 'Просрочено' : remainingText(item)}</span>
            <button type="button" title="Отключить" aria-label="Отключить" disabled={busy || !item.active} onClick={() => onSwitchOff(item)}>
              <ChecksIcon size={16} />
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}
