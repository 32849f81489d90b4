import { useState } from 'react';
import { CrmMessages } from '../../shared/CrmMessages';
import { CrmRequestError, jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { formatMoscowDateTime, formatMoscowTime } from '../../shared/moscowTime';
import { slotDayLabel, fullMoscowDate, type FreeSlot, type SlotsReply } from './calendarTypes';

export interface SlotPickerTexts {
  option: (slot: FreeSlot) => string;
  submit: string;
  empty: string;
  loadRefused: string;
  moveOther: (code: string) => string;
  moveFailed: string;
}

export const CARD_TEXTS: SlotPickerTexts = {
  option: (slot) => `${fullMoscowDate(slot.startsAt)} ${formatMoscowTime(slot.startsAt)} · ${slot.resourceName}`,
  submit: 'Подтвердить перенос',
  empty: 'Нет доступных слотов',
  loadRefused: 'Нет доступных слотов',
  moveOther: (code) => code || 'Не удалось перенести',
  moveFailed: 'Ошибка переноса',
};

export const REGISTER_TEXTS: SlotPickerTexts = {
  option: (slot) => `${formatMoscowDateTime(slot.startsAt)} · ${slot.resourceName}`,
  submit: 'Сохранить перенос',
  empty: 'Свободных интервалов нет',
  loadRefused: 'Не удалось получить свободное время',
  moveOther: () => 'Не удалось перенести запись',
  moveFailed: 'Ошибка переноса',
};

interface Props {
  centerId: string;
  appointmentId: string;
  durationMin: number;
  texts: SlotPickerTexts;
  disabled: boolean;
  onMoved: () => void;
}

/**
 * The move of one appointment: a day of the booking horizon, then a free slot of that day. The server
 * offers only slots this appointment may take (its master free, its branch, its own interval not in the way).
 */
export function SlotPicker({ centerId, appointmentId, durationMin, texts, disabled, onMoved }: Props) {
  const [day, setDay] = useState<string | null>(null);
  const [chosen, setChosen] = useState('');
  const mover = useCrmAction({
    describe: (failure) => {
      if (!(failure instanceof CrmRequestError)) return texts.moveFailed;
      return failure.code === 'SLOT_TAKEN_OR_CHANGED' ? 'Это время уже занято' : texts.moveOther(failure.code);
    },
  });
  const base =
    `/native-crm/slots?serviceId=${encodeURIComponent(centerId)}&durationMin=${durationMin}` +
    `&appointmentId=${encodeURIComponent(appointmentId)}`;
  const query = useCrmQuery<SlotsReply>(day ? `${base}&day=${day}` : base, { refusal: () => texts.loadRefused });
  const reply = query.data;
  const days = reply?.days ?? [];
  const shownDay = day ?? reply?.day ?? '';
  // An answer for another day than the chosen one is still on its way.
  const current = reply && !query.loading && (day === null || reply.day === day);
  const slots = current ? reply.items ?? [] : query.error ? [] : null;
  const error = mover.error || query.error;

  const chooseDay = (value: string) => {
    setDay(value);
    setChosen('');
    mover.setError('');
  };

  const move = async () => {
    const slot = slots?.find((s) => s.id === chosen);
    if (!slot) return;
    const path = `/partner/native-crm/appointments/${encodeURIComponent(appointmentId)}/move`;
    const answer = await mover.run(path, jsonBody({ slotId: slot.id, expectedStartsAt: slot.startsAt }));
    if (answer !== undefined) onMoved();
  };

  return (
    <div className="sto-cal-slot-picker">
      <select
        aria-label="День переноса"
        value={shownDay}
        onChange={(e) => e.target.value && chooseDay(e.target.value)}
        disabled={reply === undefined || days.length === 0}
      >
        {reply === undefined ? <option value="">Загрузка…</option> : null}
        {reply !== undefined && days.length === 0 ? <option value="">—</option> : null}
        {days.map((d) => (
          <option key={d.day} value={d.day}>
            {slotDayLabel(d.day, d.count)}
          </option>
        ))}
      </select>
      <select aria-label="Свободное время" value={chosen} onChange={(e) => setChosen(e.target.value)} disabled={slots === null}>
        {slots === null ? <option value="">Загрузка…</option> : <option value="">Выберите свободное время</option>}
        {(slots ?? []).map((slot) => (
          <option key={slot.id} value={slot.id}>
            {texts.option(slot)}
          </option>
        ))}
      </select>
      {reply !== undefined && days.length === 0 && !error ? <p className="sto-muted">{texts.empty}</p> : null}
      <button type="button" className="sto-btn" disabled={!chosen || mover.busy || disabled} onClick={() => void move()}>
        {texts.submit}
      </button>
      <CrmMessages error={error} />
    </div>
  );
}
