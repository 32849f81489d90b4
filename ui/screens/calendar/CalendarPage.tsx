import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation } from 'react-router-dom';
import { moscowToday } from '../../shared/moscowTime';
import { CrmMessages } from '../../shared/CrmMessages';
import { CalendarDayIcon, CalendarPlusIcon, ChevronLeftIcon, ChevronRightIcon, RefreshIcon } from '../../shared/icons';
import { CrmRequestError, failureText, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { CalendarLeft } from './CalendarLeft';
import { CalendarSetup } from './CalendarSetup';
import { DayView } from './DayView';
import { MonthView, WeekView } from './PeriodViews';
import { SideCard } from './SideCard';
import {
  NO_FILTERS,
  dayOf,
  firstOfMonth,
  isWorkingDay,
  loadedRange,
  minuteOf,
  overlapsDay,
  scheduledAppointments,
  shiftPeriod,
  visibleBays,
  workLabels,
  clock,
  type Appointment,
  type CalendarFilters,
  type Mode,
} from './calendarMath';
import { DEFAULT_CONFIG, scrollToBooking, type BookingPrefill, type RangeReply, type Snapshot, type WaitingLead } from './calendarTypes';
import { leadLoadFailure, leadPath, leadPrefill, type LeadRecord, type LeadSource } from './leadPrefill';
import './calendar.css';

const MODES: [Mode, string][] = [
  ['DAY', 'День'],
  ['WEEK', 'Неделя'],
  ['MONTH', 'Месяц'],
];

const snapshotFailure = (failure: unknown) =>
  failure instanceof CrmRequestError && failure.status === 401 ? 'Нужно войти в аккаунт СТО' : 'CRM недоступна';

const rangeFailure = (failure: unknown) =>
  failure instanceof CrmRequestError ? 'Не удалось загрузить записи календаря' : failureText(failure, 'Ошибка календаря');

function useMoscowClock() {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 60_000);
    return () => window.clearInterval(timer);
  }, []);
  return { today: moscowToday(new Date(now)), minute: minuteOf(now) };
}

export default function CalendarPage() {
  const location = useLocation();
  const { today, minute } = useMoscowClock();
  const snapshotQuery = useCrmQuery<Snapshot>('/partner/native-crm', { describe: snapshotFailure });
  const snapshot = snapshotQuery.data ?? null;
  const snapshotError = snapshotQuery.error;
  const [selected, setSelected] = useState(today);
  const [mode, setMode] = useState<Mode>('DAY');
  const [miniMonth, setMiniMonth] = useState(firstOfMonth(today));
  const [filters, setFilters] = useState<CalendarFilters>(NO_FILTERS);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [prefill, setPrefill] = useState<BookingPrefill | null>(null);
  const leadLoad = useCrmAction();
  const nonce = useRef(0);

  const { from, to } = loadedRange(selected);
  // The range and the waiting leads follow the snapshot; the range keeps its appointments on screen
  // while another range loads or when it fails.
  const rangeQuery = useCrmQuery<RangeReply>(
    snapshot ? `/partner/native-crm/appointments-calendar?from=${from}&to=${to}` : null,
    { keepPrevious: true, describe: rangeFailure },
  );
  const range = rangeQuery.data ?? null;
  const rangeError = rangeQuery.error;
  const waitingQuery = useCrmQuery<{ items?: WaitingLead[]; count?: number }>(
    snapshot ? '/partner/native-crm/appointments-waiting' : null,
  );
  const waiting = { items: waitingQuery.data?.items ?? [], count: waitingQuery.data?.count ?? 0 };
  const { reload: reloadSnapshot } = snapshotQuery;
  const { reload: reloadRange } = rangeQuery;
  const { reload: reloadWaiting } = waitingQuery;
  const refreshAll = useCallback(
    () => Promise.all([reloadSnapshot(), reloadRange(), reloadWaiting()]).then(() => undefined),
    [reloadSnapshot, reloadRange, reloadWaiting],
  );

  const readOnly = Boolean(snapshot?.externalBlocked);
  const config = snapshot?.config ?? DEFAULT_CONFIG;
  const resources = snapshot?.resources ?? [];
  const all: Appointment[] = range?.appointments ?? snapshot?.appointments ?? [];
  const bays = visibleBays(resources, filters);
  const scheduled = useMemo(() => scheduledAppointments(all, bays, filters), [all, bays, filters]);
  const dayItems = scheduled.filter((a) => dayOf(a.startsAt) === selected);
  const selectedAppointment = all.find((a) => a.id === selectedId) ?? null;
  const branchResources = resources.filter((r) => r.active && (!filters.branchId || r.branchId === filters.branchId));

  const pickDay = (day: string) => {
    setSelected(day);
    setMode('DAY');
    setMiniMonth(firstOfMonth(day));
  };
  const moveSelected = (day: string) => {
    setSelected(day);
    setMiniMonth(firstOfMonth(day));
  };
  const prefillLead = async (leadId: string, source: LeadSource) => {
    const lead = await leadLoad.run<LeadRecord>(leadPath(leadId), {}, undefined, {
      describe: (failure) => leadLoadFailure(source, failure),
    });
    if (!lead) return;
    const result = leadPrefill(lead, source);
    if (typeof result === 'string') {
      leadLoad.setError(result);
      return;
    }
    setPrefill({ nonce: ++nonce.current, lead: result, scroll: source === 'WAITING' });
    if (source === 'WAITING') scrollToBooking();
  };

  const deepLead = useMemo(() => new URLSearchParams(location.search).get('leadId'), [location.search]);
  const deepVehicle = useMemo(() => new URLSearchParams(location.search).get('vehicleId'), [location.search]);
  const deepDone = useRef(false);
  useEffect(() => {
    if (deepDone.current) return;
    deepDone.current = true;
    if (deepLead && /^[0-9a-f-]{36}$/i.test(deepLead)) void prefillLead(deepLead, 'DEEP_LINK');
  }, [deepLead]);

  if (!snapshot) {
    return (
      <main className="sto-calendar-page sto-calendar-ref-page sto-page">
        {snapshotError ? <CrmMessages error={snapshotError} /> : <p>Загружаем CRM…</p>}
      </main>
    );
  }

  return (
    <main className="sto-calendar-page sto-calendar-ref-page sto-page">
      <header className="sto-cal-head">
        <div>
          <h1>Календарь и запись</h1>
          <p className="sto-muted">Планирование работ СТО, график постов и мастеров</p>
        </div>
        <div className="sto-toolbar">
          <a className="sto-btn sto-btn-primary" href="#sto-calendar-new">
            Записать клиента
          </a>
          <a className="sto-btn" href="#sto-calendar-new">
            <CalendarPlusIcon size={16} /> Быстрая запись
          </a>
        </div>
        <p className="sto-muted">Свободные окна клиентам показываются только при включённом календаре. Время — московское.</p>
      </header>
      <CrmMessages error={snapshotError} />
      {readOnly ? (
        <p className="sto-info-line">
          Подключена внешняя CRM: просмотр существующих записей доступен, создание и редактирование через встроенный календарь
          отключены.
        </p>
      ) : null}

      <section className="sto-cal-ref">
        <div className="sto-toolbar sto-cal-toolbar">
          <button type="button" className="sto-btn sto-btn-icon" aria-label="Предыдущий период" onClick={() => moveSelected(shiftPeriod(selected, mode, -1))}>
            <ChevronLeftIcon size={16} />
          </button>
          <button type="button" className="sto-btn" onClick={() => pickDay(today)}>
            Сегодня
          </button>
          <button type="button" className="sto-btn sto-btn-icon" aria-label="Следующий период" onClick={() => moveSelected(shiftPeriod(selected, mode, 1))}>
            <ChevronRightIcon size={16} />
          </button>
          <CalendarDayIcon size={16} />
          <input
            type="date"
            aria-label="Выбранная дата"
            value={selected}
            onChange={(e) => e.target.value && pickDay(e.target.value)}
          />
          <div className="sto-chips" role="group" aria-label="Режим календаря">
            {MODES.map(([code, label]) => (
              <button key={code} type="button" className={mode === code ? 'active' : ''} onClick={() => setMode(code)}>
                {label}
              </button>
            ))}
          </div>
        </div>
        <div className="sto-filter-bar sto-cal-filter-row">
          <label>
            СТО
            <select value={filters.branchId} onChange={(e) => setFilters({ ...filters, branchId: e.target.value, bayId: '' })}>
              <option value="">Все филиалы</option>
              {(range?.branches ?? []).map((b) => (
                <option key={b.id} value={b.id}>
                  {b.name}
                </option>
              ))}
            </select>
          </label>
          <label>
            Мастера
            <select value={filters.masterId} onChange={(e) => setFilters({ ...filters, masterId: e.target.value })}>
              <option value="">Все мастера</option>
              {branchResources.filter((r) => r.kind === 'MASTER').map((r) => (
                <option key={r.id} value={r.id}>
                  {r.name}
                </option>
              ))}
            </select>
          </label>
          <label>
            Посты
            <select value={filters.bayId} onChange={(e) => setFilters({ ...filters, bayId: e.target.value })}>
              <option value="">Все посты</option>
              {branchResources.filter((r) => r.kind === 'POST').map((r) => (
                <option key={r.id} value={r.id}>
                  {r.name}
                </option>
              ))}
            </select>
          </label>
          <label>
            Вид работ
            <select value={filters.work} onChange={(e) => setFilters({ ...filters, work: e.target.value })}>
              <option value="">Все услуги</option>
              {workLabels(all).map((w) => (
                <option key={w} value={w}>
                  {w}
                </option>
              ))}
            </select>
          </label>
          <button type="button" className="sto-btn" onClick={() => setFilters(NO_FILTERS)}>
            Сбросить фильтры
          </button>
        </div>
        <CrmMessages error={rangeError} />
        {range?.truncated ? (
          <p className="sto-info-line">За период более 1200 записей; выберите меньший период для полной выборки.</p>
        ) : null}

        <div className="sto-cal-body">
          <CalendarLeft
            miniMonth={miniMonth}
            selected={selected}
            today={today}
            allAppointments={all}
            dayAppointments={dayItems}
            waiting={waiting}
            readOnly={readOnly}
            onMiniMonth={(first) => {
              setMiniMonth(first);
              setSelected(first);
            }}
            onDay={pickDay}
            onWaiting={(id) => void prefillLead(id, 'WAITING')}
            onSelect={setSelectedId}
          />
          <div className="sto-cal-view">
            {mode === 'DAY' ? (
              <DayView
                day={selected}
                today={today}
                nowMinute={minute}
                opensMinute={config.opensMinute}
                closesMinute={config.closesMinute}
                bays={bays}
                masters={resources.filter((r) => r.kind === 'MASTER')}
                appointments={scheduled.filter((a) => overlapsDay(a.startsAt, a.endsAt, selected))}
                selectedId={selectedId}
                readOnly={readOnly}
                workingDay={isWorkingDay(selected, config.weekDays)}
                onSelect={setSelectedId}
                onFreeHour={(day, mark, bayId) => {
                  setPrefill({ nonce: ++nonce.current, startsAt: `${day}T${clock(mark)}`, resourceId: bayId, scroll: true });
                  scrollToBooking();
                }}
              />
            ) : null}
            {mode === 'WEEK' ? (
              <WeekView day={selected} today={today} appointments={scheduled} onDay={pickDay} onSelect={setSelectedId} />
            ) : null}
            {mode === 'MONTH' ? (
              <MonthView day={selected} today={today} appointments={scheduled} onDay={pickDay} onSelect={setSelectedId} />
            ) : null}
          </div>
          <SideCard
            appointment={selectedAppointment}
            resources={resources}
            centerId={snapshot.center.id}
            readOnly={readOnly}
            onClose={() => setSelectedId(null)}
            onChanged={(id) => {
              if (id) setSelectedId(id);
              void refreshAll();
            }}
          />
        </div>
        <footer className="sto-cal-foot">
          <span>{`${scheduled.length} записей в выбранном периоде · ${bays.length} активных постов`}</span>
          <button type="button" className="sto-btn" onClick={() => void refreshAll()}>
            <RefreshIcon size={16} /> Обновить
          </button>
        </footer>
      </section>

      <CalendarSetup
        snapshot={snapshot}
        prefill={prefill}
        prefillError={leadLoad.error}
        vehicleId={deepVehicle && /^[0-9a-f-]{36}$/i.test(deepVehicle) ? deepVehicle : null}
        onReload={refreshAll}
      />
    </main>
  );
}
