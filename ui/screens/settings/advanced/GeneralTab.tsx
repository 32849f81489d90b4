// The online-booking schedule: the template while none is saved, the day set, the save call.
import { useEffect, useState } from 'react';
import { jsonBody, type CrmAction } from '../../../shared/useCrm';
import { DAY_LABELS, clockText, minutesOfClock, scheduleBody, scheduleForm, toggleDay, type ScheduleForm } from './schedule';
import type { SettingsSnapshot } from './settingsTypes';

const SAVE_ERRORS = {
  EXTERNAL_CRM_ACTIVE: 'Подключена сторонняя CRM: нельзя включить встроенную запись.',
  FUTURE_BOOKINGS_EXIST: 'Нельзя выключить календарь, пока есть будущие записи.',
};

export function GeneralTab({ snapshot, action, reload }: { snapshot: SettingsSnapshot; action: CrmAction; reload: () => void }) {
  const [form, setForm] = useState<ScheduleForm>(() => scheduleForm(snapshot.config));
  useEffect(() => setForm(scheduleForm(snapshot.config)), [snapshot]);
  const set = (patch: Partial<ScheduleForm>) => setForm((current) => ({ ...current, ...patch }));
  const blocked = snapshot.externalBlocked === true;
  const days = new Set(form.weekDays.split(',').map((d) => d.trim()));

  const save = async () => {
    const saved = await action.run('/partner/native-crm/settings', jsonBody(scheduleBody(form), 'PUT'), 'Настройки работы СТО сохранены', {
      errors: SAVE_ERRORS,
      fallback: 'Не удалось сохранить',
      failed: 'Ошибка сохранения',
    });
    if (saved !== undefined) reload();
  };
  const numberField = (label: string, key: 'stepMinutes' | 'durationMin' | 'horizonDays') => (
    <label className="sto-field">
      {label}
      <input type="number" min={1} value={form[key]} onChange={(e) => set({ [key]: Number(e.target.value) })} />
    </label>
  );

  return (
    <div className="sto-adv-tab">
      <p className="sto-muted">Настройки встроенного календаря не затрагивают внешнюю CRM.</p>
      {snapshot.config ? null : (
        <p className="sto-adv-note">
          Расписание СТО ещё не сохранено. Показан шаблон 09:00–18:00, Пн–Сб; онлайн-запись остаётся выключенной до сохранения.
        </p>
      )}
      <label>
        <input type="checkbox" checked={form.enabled} disabled={action.busy || blocked} onChange={(e) => set({ enabled: e.target.checked })} />
        Встроенная запись включена
      </label>
      {blocked ? (
        <p className="sto-adv-note">{`Сторонняя CRM (${snapshot.externalProvider || 'провайдер не указан'}) активна. Включение встроенной записи заблокировано сервером.`}</p>
      ) : null}
      <div className="sto-fields-grid">
        <label className="sto-field">
          Начало работы
          <input type="time" value={clockText(form.opensMinute)} onChange={(e) => {
            const m = minutesOfClock(e.target.value);
            if (m !== null) set({ opensMinute: m });
          }} />
        </label>
        <label className="sto-field">
          Окончание работы
          <input type="time" value={clockText(form.closesMinute)} onChange={(e) => {
            const m = minutesOfClock(e.target.value);
            if (m !== null) set({ closesMinute: m });
          }} />
        </label>
        {numberField('Шаг записи, минут', 'stepMinutes')}
        {numberField('Длительность, минут', 'durationMin')}
        {numberField('Горизонт записи, дней', 'horizonDays')}
      </div>
      <fieldset className="sto-adv-days">
        <legend>Рабочие дни</legend>
        {DAY_LABELS.map((label, i) => (
          <label key={label}>
            <input type="checkbox" checked={days.has(String(i + 1))} onChange={(e) => set({ weekDays: toggleDay(form.weekDays, i + 1, e.target.checked) })} />
            {label}
          </label>
        ))}
      </fieldset>
      <button type="button" className="sto-btn sto-btn-primary" disabled={action.busy} onClick={save}>
        Сохранить рабочее расписание
      </button>
    </div>
  );
}
