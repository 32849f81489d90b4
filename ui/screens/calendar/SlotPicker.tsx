import { useEffect, useState } from 'react';
import { CrmRequestError, crmJson, errorText, failureText } from '../../shared/useCrm';
import { formatMoscowDateTime, formatMoscowLongDate, formatMoscowTime } from '../../shared/moscowTime';
import { listOf, type FreeSlot } from './calendarTypes';

export interface SlotPickerTexts {
  option: (slot: FreeSlot) => string;
  submit: string;
  empty: string;
  loadRefused: string;
  loadFailed: string;
  moveOther: (code: string) => string;
  moveFailed: string;
}

export const CARD_TEXTS: SlotPickerTexts = {
  option: (slot) => `${formatMoscowLongDate(slot.startsAt)} ${formatMoscowTime(slot.startsAt)} · ${slot.resourceName}`,
  submit: 'Подтвердить перенос',
  empty: 'Нет доступных слотов',
  loadRefused: 'Нет доступных слотов',
  loadFailed: 'Не удалось загрузить слоты',
  moveOther: (code) => code || 'Не удалось перенести',
  moveFailed: 'Ошибка переноса',
};

export const REGISTER_TEXTS: SlotPickerTexts = {
  option: (slot) => `${formatMoscowDateTime(slot.startsAt)} · ${slot.resourceName}`,
  submit: 'Сохранить перенос',
  empty: 'Свободных интервалов нет',
  loadRefused: 'Не удалось получить свободное время',
  loadFailed: 'Ошибка календаря',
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

/** Free slots of the appointment's duration and the move into one of them. */
export function SlotPicker({ centerId, appointmentId, durationMin, texts, disabled, onMoved }: Props) {
  const [slots, setSlots] = useState<FreeSlot[] | null>(null);
  const [chosen, setChosen] = useState('');
  const [error, setError] = useState('');
  const [moving, setMoving] = useState(false);

  useEffect(() => {
    let live = true;
    const path = `/native-crm/slots?serviceId=${encodeURIComponent(centerId)}&durationMin=${durationMin}`;
    crmJson<unknown>(path)
      .then((body) => live && setSlots(listOf<FreeSlot>(body)))
      .catch((failure: unknown) => {
        if (!live) return;
        setSlots([]);
        setError(failure instanceof CrmRequestError ? texts.loadRefused : failureText(failure, texts.loadFailed));
      });
    return () => {
      live = false;
    };
  }, [centerId, durationMin, texts]);

  const move = async () => {
    const slot = slots?.find((s) => s.id === chosen);
    if (!slot || moving) return;
    setMoving(true);
    setError('');
    try {
      await crmJson(`/partner/native-crm/appointments/${encodeURIComponent(appointmentId)}/move`, {
        method: 'POST',
        body: JSON.stringify({ slotId: slot.id, expectedStartsAt: slot.startsAt }),
        headers: { 'Content-Type': 'application/json' },
      });
      onMoved();
    } catch (failure) {
      if (failure instanceof CrmRequestError) {
        setError(failure.code === 'SLOT_TAKEN_OR_CHANGED' ? 'Это время уже занято' : texts.moveOther(errorText(failure.body, {}, '')));
      } else {
        setError(texts.moveFailed);
      }
    } finally {
      setMoving(false);
    }
  };

  return (
    <div className="sto-cal-slot-picker">
      <select aria-label="Свободное время" value={chosen} onChange={(e) => setChosen(e.target.value)} disabled={slots === null}>
        {slots === null ? <option value="">Загрузка…</option> : <option value="">Выберите свободное время</option>}
        {(slots ?? []).map((slot) => (
          <option key={slot.id} value={slot.id}>
            {texts.option(slot)}
          </option>
        ))}
      </select>
      {slots !== null && slots.length === 0 && !error ? <p className="sto-muted">{texts.empty}</p> : null}
      <button type="button" className="sto-btn" disabled={!chosen || moving || disabled} onClick={() => void move()}>
        {texts.submit}
      </button>
      {error ? (
        <p role="alert" className="sto-alert-danger">
          {error}
        </p>
      ) : null}
    </div>
  );
}
