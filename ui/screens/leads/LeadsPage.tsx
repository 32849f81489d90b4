import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation } from 'react-router-dom';
import { CrmMessages } from '../../shared/CrmMessages';
import { CrmLink } from '../../shared/CrmLink';
import {
  ArrowRightIcon,
  CalendarDayIcon,
  DotsIcon,
  KanbanIcon,
  ListIcon,
  PhoneIcon,
  PlusIcon,
  RefreshIcon,
} from '../../shared/icons';
import { jsonBody, useCrmAction, useCrmQuery } from '../../shared/useCrm';
import { useSettledValue } from '../../shared/useSettledValue';
import { LeadsAside } from './LeadsAside';
import { LeadsBoard } from './LeadsBoard';
import { LeadCreateForm } from './LeadCreateForm';
import { LeadDrawer } from './LeadDrawer';
import { LeadsFilters } from './LeadsFilters';
import { LeadsTable } from './LeadsTable';
import { StageConfirm } from './StageConfirm';
import {
  EMPTY_FILTERS,
  QUICK_FILTERS,
  boardPath,
  decideStageChange,
  visibleLeads,
  type BoardFilters,
  type Lead,
  type LeadBoard,
  type QuickFilter,
  type Stage,
} from './leadModel';
import './leads.css';

const SAVE_ERRORS = {
  BOOK_FROM_CALENDAR_FIRST: 'Сначала создайте запись в календаре',
  LOST_REASON_REQUIRED: 'Для отказа укажите причину',
};
const REFRESH_MS = 60_000;
const SEARCH_DELAY_MS = 240;

/** A refused board load: the filters are wrong (400), or the board is unavailable. */
function boardRefusal(_body: unknown, status: number): string {
  return status === 400 ? 'Проверьте диапазон дат и фильтры' : 'Не удалось загрузить заявки';
}

export default function LeadsPage() {
  const location = useLocation();
  const deepLeadId = useMemo(() => new URLSearchParams(location.search).get('leadId'), [location.search]);
  const [filters, setFilters] = useState<BoardFilters>(EMPTY_FILTERS);
  const [quick, setQuick] = useState<QuickFilter>('ALL');
  const [view, setView] = useState<'KANBAN' | 'LIST'>('KANBAN');
  const [openId, setOpenId] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<{ lead: Lead; stage: Stage } | null>(null);
  const [creating, setCreating] = useState(false);
  const [createSource, setCreateSource] = useState('PHONE');
  const [menuOpen, setMenuOpen] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const action = useCrmAction({ errors: SAVE_ERRORS, fallback: 'Не удалось сохранить', failed: 'Ошибка сохранения' });
  const settledPath = useSettledValue(boardPath(filters), filters.q.trim() === '' ? 0 : SEARCH_DELAY_MS);
  const boardQuery = useCrmQuery<LeadBoard>(settledPath ?? null, {
    intervalMs: REFRESH_MS,
    refusal: boardRefusal,
    keepPrevious: true,
  });
  const board = boardQuery.data;
  const { reload } = boardQuery;
  useEffect(() => setNow(Date.now()), [board]);

  const items = board?.items ?? [];
  const staff = board?.staff ?? [];
  const visible = useMemo(() => visibleLeads(items, quick, now), [items, quick, now]);
  const openLead = visible.find((lead) => lead.id === openId) ?? null;

  // Each `leadId` of the route opens its lead once the board holds it, also when the route changes
  // to another lead while the board is shown.
  const handledLeadId = useRef<string | null>(null);
  const boardCurrent = board !== undefined && !boardQuery.stale;
  useEffect(() => {
    if (!boardCurrent || !deepLeadId || handledLeadId.current === deepLeadId) return;
    handledLeadId.current = deepLeadId;
    if (visible.some((lead) => lead.id === deepLeadId)) setOpenId(deepLeadId);
  }, [boardCurrent, deepLeadId, visible]);

  const save = useCallback(
    async (leadPath: string, body: unknown, method = 'PATCH'): Promise<boolean> => {
      const answer = await action.run<unknown>(leadPath, jsonBody(body, method));
      if (answer === undefined) return false;
      void reload();
      return true;
    },
    [action, reload],
  );

  const changeStage = useCallback(
    (lead: Lead, stage: Stage) => {
      switch (decideStageChange(lead, stage)) {
        case 'NOTHING':
          return;
        case 'BOOK_FIRST':
          action.setError('Для этапа «Записаны» или «В работе» сначала создайте запись в календаре.');
          setOpenId(lead.id);
          return;
        case 'CONFIRM':
          setConfirm({ lead, stage });
          return;
        default:
          void save(`/partner/native-crm/leads/${encodeURIComponent(lead.id)}`, { stage });
      }
    },
    [action, save],
  );

  const startCreate = () => {
    setCreateSource('MANUAL');
    setCreating(true);
    window.scrollTo({ top: 0, behavior: 'smooth' });
  };

  const filtered = quick !== 'ALL' || Object.values(filters).some((value) => value !== '');
  const error = action.error || boardQuery.error;

  return (
    <main className="sto-leads-ref sto-page">
      <header className="sto-leads-head">
        <div>
          <h1>Заявки</h1>
          <p className="sto-muted">Управление входящими обращениями клиентов</p>
        </div>
        <div className="sto-toolbar sto-leads-head-actions">
          <button type="button" className="sto-btn sto-btn-primary" onClick={() => setCreating((open) => !open)}>
            <PlusIcon size={16} /> Новая заявка
          </button>
          <div className="sto-chips sto-view-switch" role="group" aria-label="Вид заявок">
            <button type="button" className={view === 'KANBAN' ? 'active' : ''} onClick={() => setView('KANBAN')}>
              <KanbanIcon size={16} /> Канбан
            </button>
            <button type="button" className={view === 'LIST' ? 'active' : ''} onClick={() => setView('LIST')}>
              <ListIcon size={16} /> Список
            </button>
          </div>
          <div className="sto-menu-anchor sto-leads-menu">
            <button type="button" className="sto-btn sto-btn-icon" aria-label="Дополнительные действия" onClick={() => setMenuOpen((open) => !open)}>
              <DotsIcon size={18} />
            </button>
            {menuOpen ? (
              <div className="sto-menu sto-leads-menu-list" role="menu">
                <CrmLink href="/telephony" role="menuitem">
                  <PhoneIcon size={16} /> Настройка телефонии
                </CrmLink>
                <CrmLink href="/partner/calendar" role="menuitem">
                  <CalendarDayIcon size={16} /> Календарь записей
                </CrmLink>
                <button
                  type="button"
                  role="menuitem"
                  onClick={() => {
                    setMenuOpen(false);
                    void reload();
                  }}
                >
                  <RefreshIcon size={16} /> Обновить
                </button>
              </div>
            ) : null}
          </div>
        </div>
      </header>

      <CrmMessages
        error={error}
        onDismissError={() => {
          action.setError('');
          boardQuery.clearError();
        }}
      />
      {board?.truncated ? (
        <p className="sto-info-line">Показаны последние 1000 заявок по выбранным фильтрам. Сузьте период для полной выборки.</p>
      ) : null}
      {board?.filterNote ? <p className="sto-muted">{board.filterNote}</p> : null}

      {creating ? (
        <LeadCreateForm
          busy={action.busy}
          source={createSource}
          onSource={setCreateSource}
          onClose={() => setCreating(false)}
          onCreate={async (body) => {
            const ok = await save('/partner/native-crm/leads', body, 'POST');
            if (ok) {
              setCreating(false);
              setCreateSource('PHONE');
            }
            return ok;
          }}
        />
      ) : null}

      <LeadsFilters
        filters={filters}
        onChange={setFilters}
        staff={staff}
        branches={board?.branches ?? []}
        canReset={filtered}
        onReset={() => {
          setFilters(EMPTY_FILTERS);
          setQuick('ALL');
        }}
      />
      <div className="sto-chips sto-leads-quick">
        {QUICK_FILTERS.map(([code, label]) => (
          <button key={code} type="button" className={quick === code ? 'active' : ''} onClick={() => setQuick(code)}>
            {label}
          </button>
        ))}
        <span className="sto-leads-counter">{boardQuery.loading ? 'Обновляем…' : `${visible.length} заявок`}</span>
      </div>

      <div className="sto-leads-layout">
        <div className="sto-leads-main">
          {view === 'KANBAN' ? (
            <>
              <LeadsBoard
                visible={visible}
                staff={staff}
                now={now}
                busy={action.busy}
                onOpen={setOpenId}
                onDrop={changeStage}
                onAdd={startCreate}
              />
              <section className="sto-panel">
                <div className="sto-panel-head">
                  <h2>Все заявки</h2>
                  <span>{visible.length}</span>
                  <button type="button" className="sto-link-button" onClick={() => setView('LIST')}>
                    Открыть список <ArrowRightIcon size={16} />
                  </button>
                </div>
                <LeadsTable leads={visible.slice(0, 30)} staff={staff} onOpen={setOpenId} />
              </section>
            </>
          ) : (
            <section className="sto-panel">
              <div className="sto-panel-head">
                <h2>Список заявок</h2>
                <span>{`${visible.length} записей`}</span>
              </div>
              <LeadsTable leads={visible} staff={staff} onOpen={setOpenId} />
            </section>
          )}
        </div>
        <LeadsAside visible={visible} missedCalls={board?.missedCalls ?? []} />
      </div>

      {openLead ? (
        <LeadDrawer
          key={openLead.id}
          lead={openLead}
          staff={staff}
          busy={action.busy}
          onClose={() => setOpenId(null)}
          onStage={(stage) => changeStage(openLead, stage)}
          onSave={(body) => save(`/partner/native-crm/leads/${encodeURIComponent(openLead.id)}`, body)}
          onCall={(body) => save(`/partner/native-crm/leads/${encodeURIComponent(openLead.id)}/calls`, body, 'POST')}
        />
      ) : null}
      {confirm ? (
        <StageConfirm
          stage={confirm.stage}
          busy={action.busy}
          onCancel={() => setConfirm(null)}
          onConfirm={async (reason) => {
            const body = confirm.stage === 'LOST' ? { stage: 'LOST', lostReason: reason } : { stage: confirm.stage };
            const ok = await save(`/partner/native-crm/leads/${encodeURIComponent(confirm.lead.id)}`, body);
            if (ok) setConfirm(null);
          }}
        />
      ) : null}
    </main>
  );
}
