// "Личные смены мастеров" and "Выходные и отпуска" of the chosen master.
import { useState } from 'react';
import { jsonBody } from '../../shared/useCrm';
import { formatMoscowDate } from '../../shared/moscowTime';
import type { ManageChange } from './StaffManagePage';
import {
  minuteText,
  shiftDraftOf,
  textMinute,
  toggleDay,
  withBreakEnd,
  withBreakStart,
  type Master,
  type ShiftDraft,
  type StoredShift,
} from './staffModel';

export interface DayOff {
  id: string;
  masterId: string;
  day: string;
  note: string;
}

export interface Schedules {
  masters: Master[];
  shifts: StoredShift[];
  daysOff: DayOff[];
}

const DAY_NAMES = ['Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб', 'Вс'];

interface ShiftsPanelProps {
  schedules: Schedules;
  busy: boolean;
  change: ManageChange;
}

export function ShiftsPanel({ schedules, busy, change }: ShiftsPanelProps) {
  const [masterId, setMasterId] = useState('');
  const [shift, setShift] = useState<ShiftDraft | null>(null);
  const [day, setDay] = useState('');
  const [note, setNote] = useState('');

  const choose = (id: string) => {
    setMasterId(id);
    setShift(id ? shiftDraftOf(schedules.shifts.find((s) => s.masterId === id)) : null);
  };
  const setHours = (key: 'opensMinute' | 'closesMinute', text: string) => {
    const minute = textMinute(text);
    if (shift && minute !== null) setShift({ ...shift, [key]: minute });
  };
  const saveShift = () => {
    if (!shift) return;
    void change(`/partner/native-crm/master-schedules/${encodeURIComponent(masterId)}`, jsonBody(shift, 'PUT'), 'Сохранено');
  };
  const addDayOff = async () => {
    const answer = await change('/partner/native-crm/master-days-off', jsonBody({ masterId, day, note }), 'Сохранено');
    if (answer !== undefined) {
      setDay('');
      setNote('');
    }
  };
  const daysOff = schedules.daysOff.filter((d) => d.masterId === masterId);

  return (
    <section className="sto-staff-block">
      <h2>Личные смены мастеров</h2>
      <p>
        В отсутствие отдельного графика мастер работает по расписанию СТО. После создания смены система учитывает рабочие дни, обед и
        отпуска при показе свободных слотов клиентам.
      </p>
      <label>
        Мастер
        <select value={masterId} onChange={(event) => choose(event.target.value)}>
          <option value="">Выберите мастера</option>
          {schedules.masters.map((m) => (
            <option key={m.id} value={m.id}>
              {m.name}
            </option>
          ))}
        </select>
      </label>
      {shift ? (
        <>
          <div className="sto-staff-days">
            {DAY_NAMES.map((name, index) => (
              <label key={name}>
                <input
                  type="checkbox"
                  checked={shift.weekDays.includes(index + 1)}
                  onChange={(event) => setShift({ ...shift, weekDays: toggleDay(shift.weekDays, index + 1, event.target.checked) })}
                />
                {name}
              </label>
            ))}
          </div>
          <div className="sto-staff-form">
            <label>
              Начало
              <input type="time" value={minuteText(shift.opensMinute)} onChange={(event) => setHours('opensMinute', event.target.value)} />
            </label>
            <label>
              Конец
              <input type="time" value={minuteText(shift.closesMinute)} onChange={(event) => setHours('closesMinute', event.target.value)} />
            </label>
            <label>
              Обед с
              <input type="time" value={minuteText(shift.breakStartMinute)} onChange={(event) => setShift(withBreakStart(shift, event.target.value))} />
            </label>
            <label>
              Обед до
              <input type="time" value={minuteText(shift.breakEndMinute)} onChange={(event) => setShift(withBreakEnd(shift, event.target.value))} />
            </label>
            <button type="button" className="sto-btn sto-btn-primary sto-staff-step" disabled={shift.weekDays.length === 0 || busy} onClick={saveShift}>
              Сохранить смены
            </button>
          </div>
          <h3>Выходные и отпуска</h3>
          <div className="sto-staff-form">
            <input type="date" aria-label="Дата выходного" value={day} onChange={(event) => setDay(event.target.value)} />
            <input placeholder="Причина (необязательно)" aria-label="Причина (необязательно)" value={note} onChange={(event) => setNote(event.target.value)} />
            <button type="button" className="sto-btn" disabled={!day || busy} onClick={() => void addDayOff()}>
              Добавить выходной
            </button>
          </div>
          <ul className="sto-staff-people">
            {daysOff.map((d) => (
              <li key={d.id}>
                <span>
                  {formatMoscowDate(`${d.day}T12:00:00+03:00`)}
                  {d.note ? ` · ${d.note}` : ''}
                </span>
                <button
                  type="button"
                  className="sto-btn sto-btn-small"
                  disabled={busy}
                  onClick={() => void change(`/partner/native-crm/master-days-off/${encodeURIComponent(d.id)}`, { method: 'DELETE' }, 'Сохранено')}
                >
                  Убрать
                </button>
              </li>
            ))}
          </ul>
        </>
      ) : null}
    </section>
  );
}
