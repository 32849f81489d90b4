// Reports: the operational report of the last 7, 30 or 90 days with its filters, print and CSV.
import { useEffect, useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { CrmMessages } from '../../shared/CrmMessages';
import { csvText, downloadText } from '../../shared/csv';
import { ActivityIcon, ChartBarIcon, ClipboardCheckIcon, DownloadIcon, InfoIcon, PrinterIcon, RefreshIcon, TrendingUpIcon, WalletIcon } from '../../shared/icons';
import { errorCode, useCrmQuery } from '../../shared/useCrm';
import { DailyCard, MastersPanel, PopularWorks, PostsPanel, RepeatPanel, SourcesPanel } from './ReportPanels';
import { reportCsvRows, reportQuery, WORK_DELAY_MS, workFragment } from './reportsMath';
import type { OperationsReport, ReportFilters, SummaryReport } from './reportsTypes';
import './money.css';

const NO_DATA = 'Нет данных';
const FORBIDDEN = new Set(['ROLE_FORBIDDEN', 'NO_STATION_ACCESS', 'CRM_NOT_APPROVED', 'CRM_SUSPENDED']);

function summaryRefusal(body: unknown): string {
  const code = errorCode(body);
  if (FORBIDDEN.has(code)) return 'Отчёт доступен только владельцу СТО.';
  if (code === 'NOT_AUTHENTICATED') return 'Войдите в аккаунт СТО.';
  return 'Не удалось загрузить отчёт.';
}

interface Named {
  id: string;
  name: string;
}

export default function ReportsPage() {
  const [filters, setFilters] = useState<ReportFilters>({ days: 30, branchId: '', masterId: '', work: '' });
  const [workText, setWorkText] = useState('');
  const branches = useCrmQuery<{ branches?: Named[] }>('/partner/native-crm/branches');
  const workspace = useCrmQuery<{ resources?: (Named & { kind: string; branchId?: string | null })[] }>('/partner/native-crm');
  const query = reportQuery(filters);
  const ops = useCrmQuery<OperationsReport>(`/partner/native-crm/reports/operations?${query}`, {
    refusal: () => 'Операционный отчёт недоступен',
    fallback: 'Ошибка операционных данных',
  });
  const summary = useCrmQuery<SummaryReport>(`/partner/native-crm/reports?${query}`, { refusal: summaryRefusal });

  useEffect(() => {
    const timer = window.setTimeout(() => {
      const work = workFragment(workText);
      setFilters((f) => (f.work === work ? f : { ...f, work }));
    }, WORK_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [workText]);

  const branchList = branches.data?.branches ?? [];
  const masters = (workspace.data?.resources ?? []).filter(
    (r) => r.kind === 'MASTER' && (!filters.branchId || r.branchId === filters.branchId),
  );
  const loading = summary.loading;
  const error = summary.error || ops.error;
  const both = Boolean(ops.data && summary.data);
  const reload = () => {
    ops.reload();
    summary.reload();
  };
  const download = () => {
    if (!ops.data || !summary.data) return;
    const { from, to } = summary.data.period;
    downloadText(`kalderovin-crm-report-${from}-${to}.csv`, csvText(reportCsvRows(ops.data), 'guard'));
  };
  const kpi = ops.data?.kpi;

  return (
    <main className="sto-page sto-reports-page">
      <nav className="sto-rep-links">
        <CrmLink href="/">← Главная CRM</CrmLink>
        <CrmLink href="/orders">Заказ-наряды</CrmLink>
        <CrmLink href="/customers">Клиенты</CrmLink>
        <CrmLink href="/partner/calendar">Календарь</CrmLink>
      </nav>
      <header className="sto-rep-header">
        <div>
          <h1>Отчёты СТО</h1>
          <p>Операционная эффективность, выполненные работы и качество обслуживания</p>
        </div>
        <CrmLink href="/finance" className="sto-btn">
          <WalletIcon size={16} /> Финансы →
        </CrmLink>
      </header>
      <p className="sto-rep-lead">
        <CrmLink href="/finance" className="sto-fin-link">
          Финансовый отчёт с расходами и зарплатами →
        </CrmLink>{' '}
        <span className="sto-fin-muted">
          Показатели рассчитаны по реальным нарядам своей СТО. Нормо-часы, возвраты и рейтинги без подтверждённых данных не
          рассчитываются.
        </span>
      </p>

      <div className="sto-rep-filters">
        <div className="sto-rep-periods">
          {[7, 30, 90].map((days) => (
            <button
              key={days}
              type="button"
              aria-pressed={filters.days === days}
              className={filters.days === days ? 'active' : ''}
              onClick={() => setFilters((f) => ({ ...f, days }))}
            >
              {days} дней
            </button>
          ))}
        </div>
        <label>
          Филиал
          <select value={filters.branchId} onChange={(e) => setFilters((f) => ({ ...f, branchId: e.target.value, masterId: '' }))}>
            <option value="">Все филиалы</option>
            {branchList.map((b) => (
              <option key={b.id} value={b.id}>
                {b.name}
              </option>
            ))}
          </select>
        </label>
        <label>
          Мастер
          <select value={filters.masterId} onChange={(e) => setFilters((f) => ({ ...f, masterId: e.target.value }))}>
            <option value="">Все мастера</option>
            {masters.map((m) => (
              <option key={m.id} value={m.id}>
                {m.name}
              </option>
            ))}
          </select>
        </label>
        <input
          aria-label="Работа или услуга"
          placeholder="Фильтр по работе (от 2 букв)"
          value={workText}
          onChange={(e) => setWorkText(e.target.value)}
        />
        <div className="sto-rep-actions">
          <button type="button" className="sto-btn" onClick={() => window.print()}>
            <PrinterIcon size={16} /> Печать
          </button>
          <button type="button" className="sto-btn" disabled={!both || loading || ops.loading} onClick={download}>
            <DownloadIcon size={16} /> Скачать CSV
          </button>
          <button type="button" className="sto-btn" onClick={reload}>
            <RefreshIcon size={16} /> Обновить
          </button>
        </div>
      </div>

      <CrmMessages error={error} notice={loading ? 'Загрузка отчёта…' : ''} />

      {summary.data && !loading ? (
        <>
          <p className="sto-fin-muted">
            Период: {summary.data.period.from} — {summary.data.period.to} · время Москвы. Статистика по дате создания наряда, без
            отменённых сумм.
          </p>
          {kpi ? (
            <section className="sto-rep-kpis">
              <div>
                <ClipboardCheckIcon size={20} />
                <b>{kpi.closed}</b>
                <small>Закрытые заказ-наряды</small>
              </div>
              <div className="teal">
                <ActivityIcon size={20} />
                <b>{kpi.normHours ?? NO_DATA}</b>
                <small>Выполненные нормо-часы</small>
              </div>
              <div>
                <RefreshIcon size={20} />
                <b>{kpi.averageRepairHours === null ? NO_DATA : `${kpi.averageRepairHours} ч`}</b>
                <small>Среднее время ремонта</small>
              </div>
              <div className="orange">
                <TrendingUpIcon size={20} />
                <b>{kpi.repeatCustomers ?? NO_DATA}</b>
                <small>Повторные клиенты</small>
              </div>
              <div>
                <ChartBarIcon size={20} />
                <b>{kpi.rating ?? NO_DATA}</b>
                <small>Качество обслуживания</small>
              </div>
            </section>
          ) : null}
          <DailyCard ops={ops.data} />
          {ops.data ? (
            <>
              <MastersPanel ops={ops.data} />
              <div className="sto-fin-row3">
                <SourcesPanel ops={ops.data} />
                <PostsPanel ops={ops.data} />
                <RepeatPanel ops={ops.data} />
              </div>
            </>
          ) : null}
          <PopularWorks summary={summary.data} />
          <section className="sto-rep-card">
            <h2>
              <InfoIcon size={18} /> Как считаются показатели
            </h2>
            {[ops.data?.notes.missing, summary.data.notes.scope, summary.data.notes.billed, summary.data.notes.paid, summary.data.notes.profit]
              .filter(Boolean)
              .map((text) => (
                <p key={text} className="sto-fin-muted">
                  {text}
                </p>
              ))}
            <p>
              <b>Не является бухгалтерской, налоговой или банковской выпиской.</b>
            </p>
          </section>
        </>
      ) : null}
    </main>
  );
}
