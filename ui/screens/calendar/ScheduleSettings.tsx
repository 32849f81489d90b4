import { useEffect, useState } from 'react';
import { SaveIcon } from '../../shared/icons';
import { WEEKDAYS, clock } from './calendarMath';
import { DEFAULT_CONFIG, type ScheduleConfig, type Snapshot } from './calendarTypes';
import type { SaveRoutine } from './CalendarSetup';

export interface SettingsDraft {
  value: { enabled: boolean; days: number[]; opensMinute: number; closesMinute: number; stepMinutes: number; durationMin: number; horizonDays: number };
  set: (patch: Partial<SettingsDraft['value']>) => void;
}

export function parseDays(text: string): number[] {
  return [...new Set(text.split(',').map((p) => Number(p.trim())).filter((d) => Number.isInteger(d) && d >= 1 && d <= 7))].sort();
}

function fromConfig(config: ScheduleConfig | null): SettingsDraft['value'] {
  const c = config ?? DEFAULT_CONFIG;
  return {
    enabled: c.enabled,
    days: parseDays(c.weekDays),
    opensMinute: c.opensMinute,
    closesMinute: c.closesMinute,
    stepMinutes: c.stepMinutes,
    durationMin: c.durationMin,
    horizonDays: c.horizonDays,
  };
}

/** The settings form's edits, replaced by every snapshot load. */
export function useSettingsDraft(snapshot: Snapshot): SettingsDraft {
  const [value, setValue] = useState(() => fromConfig(snapshot.config));
  useEffect(() => setValue(fromConfig(snapshot.config)), [snapshot]);
  return { value, set: (patch) => setValue((current) => ({ ...current, ...patch })) };
}

function minutesOf(text: string): number | null {
  const match = /^(\d{2}):(\d{2})$/.exec(text);
  return match ? Number(match[1]) * 60 + Number(match[2]) : null;
}

interface Props {
  snapshot: Snapshot;
  draft: SettingsDraft;
  busy: boolean;
  save: SaveRoutine;
}

export function ScheduleSettings({ snapshot, draft, busy, save }: Props) {
  const v = draft.value;
  const toggleDay = (day: number, on: boolean) =>
    draft.set({ days: [...new Set(on ? [...v.days, day] : v.days.filter((d) => d !== day))].sort((a, b) => a - b) });
  return (
    <section id="sto-calendar-settings" className="sto-panel">
      <h2>{`Настройка графика — ${snapshot.center.name}`}</h2>
      {snapshot.externalProvider && snapshot.externalBlocked ? (
        <p className="sto-warning-line">
          {`Сейчас подключена внешняя CRM (${snapshot.externalProvider}). Для включения собственного календаря сначала отключите её в настройках интеграции.`}
        </p>
      ) : null}
      <label>
        <input type="checkbox" checked={v.enabled} onChange={(e) => draft.set({ enabled: e.target.checked })} />
        Включить собственную CRM и онлайн-запись
      </label>
      <div className="sto-cal-days">
        {WEEKDAYS.map((label, i) => (
          <label key={label}>
            <input type="checkbox" checked={v.days.includes(i + 1)} onChange={(e) => toggleDay(i + 1, e.target.checked)} />
            {label}
          </label>
        ))}
      </div>
      <label>
        Начало дня{' '}
        <input
          type="time"
          value={clock(v.opensMinute)}
          onChange={(e) => {
            const m = minutesOf(e.target.value);
            if (m !== null) draft.set({ opensMinute: m });
          }}
        />
      </label>
      <label>
        Конец дня{' '}
        <input
          type="time"
          value={clock(v.closesMinute % 1440)}
          onChange={(e) => {
            const m = minutesOf(e.target.value);
            if (m !== null) draft.set({ closesMinute: m });
          }}
        />
      </label>
      <label>
        Шаг (мин){' '}
        <select value={v.stepMinutes} onChange={(e) => draft.set({ stepMinutes: Number(e.target.value) })}>
          {[15, 30, 60, 90, 120].map((s) => (
            <option key={s} value={s}>
              {s}
            </option>
          ))}
        </select>
      </label>
      <label>
        Длительность (мин){' '}
        <input type="number" min={15} max={480} value={v.durationMin} onChange={(e) => draft.set({ durationMin: Number(e.target.value) })} />
      </label>
      <label>
        Запись на (дней){' '}
        <input type="number" min={1} max={45} value={v.horizonDays} onChange={(e) => draft.set({ horizonDays: Number(e.target.value) })} />
      </label>
      <button
        type="button"
        className="sto-btn sto-btn-primary"
        disabled={busy}
        onClick={() =>
          void save(
            '/partner/native-crm/settings',
            {
              enabled: v.enabled,
              weekDays: v.days,
              opensMinute: v.opensMinute,
              closesMinute: v.closesMinute,
              stepMinutes: v.stepMinutes,
              durationMin: v.durationMin,
              horizonDays: v.horizonDays,
            },
            'PUT',
          )
        }
      >
        <SaveIcon size={16} /> Сохранить график
      </button>
      <p className="sto-muted">Часовой пояс календаря: московское время. Необъявленное свободное время клиентам не показывается.</p>
    </section>
  );
}
