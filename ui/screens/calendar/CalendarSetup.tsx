import { useCallback } from 'react';
import { CrmMessages } from '../../shared/CrmMessages';
import { jsonBody, useCrmAction } from '../../shared/useCrm';
import { AppointmentRegister } from './AppointmentRegister';
import { BookingForm } from './BookingForm';
import { DurationsPanel } from './DurationsPanel';
import { ResourcesPanel } from './ResourcesPanel';
import { ScheduleSettings, useSettingsDraft } from './ScheduleSettings';
import { CALENDAR_REFUSALS, type BookingPrefill, type Snapshot } from './calendarTypes';

const SAVE_ERRORS = {
  ...CALENDAR_REFUSALS,
  EXTERNAL_CRM_ACTIVE: 'Сначала отключите внешнюю CRM: 1С и собственный календарь не должны быть активны одновременно.',
  FUTURE_BOOKINGS_EXIST: 'Нельзя выключить календарь, пока есть будущие записи.',
  RESOURCE_HAS_BOOKINGS: 'На этом посту/у мастера есть будущие записи.',
  SLOT_TAKEN: 'Это время занято. Выберите другое.',
  LEAD_NOT_BOOKABLE: 'Это обращение уже записано или закрыто. Обновите воронку.',
  LEAD_PHONE_MISMATCH: 'Телефон записи не совпадает с обращением.',
  LEAD_CONTACT_MISMATCH: 'Выбран другой клиент, не связанный с обращением.',
};

/** The page's save routine: one busy flag, reload of the snapshot and "Сохранено" on success. */
export type SaveRoutine = (path: string, body: unknown, method?: string) => Promise<boolean>;

interface Props {
  snapshot: Snapshot;
  prefill: BookingPrefill | null;
  prefillError: string;
  vehicleId: string | null;
  onReload: () => Promise<void>;
}

export function CalendarSetup({ snapshot, prefill, prefillError, vehicleId, onReload }: Props) {
  const action = useCrmAction({ errors: SAVE_ERRORS, fallback: 'Не получилось выполнить действие' });
  const draft = useSettingsDraft(snapshot);
  const { run, setNotice } = action;
  const save: SaveRoutine = useCallback(
    async (path, body, method = 'POST') => {
      const answer = await run<unknown>(path, jsonBody(body, method));
      if (answer === undefined) return false;
      await onReload();
      setNotice('Сохранено');
      return true;
    },
    [run, onReload, setNotice],
  );
  const readOnly = Boolean(snapshot.externalBlocked);

  return (
    <section className="sto-cal-setup">
      <CrmMessages error={action.error || prefillError} notice={action.notice} />
      <ScheduleSettings snapshot={snapshot} draft={draft} busy={action.busy} save={save} />
      <ResourcesPanel resources={snapshot.resources ?? []} busy={action.busy || readOnly} save={save} />
      <BookingForm
        snapshot={snapshot}
        enabled={draft.value.enabled}
        busy={action.busy || readOnly}
        prefill={prefill}
        vehicleId={vehicleId}
        save={save}
      />
      <AppointmentRegister snapshot={snapshot} busy={action.busy || readOnly} save={save} onReload={onReload} />
      <DurationsPanel snapshot={snapshot} busy={action.busy || readOnly} save={save} />
    </section>
  );
}
