// The start screen: today's figures of the station, reloaded every two minutes and on demand.
import { useState } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { CalendarIcon, CarIcon, CartIcon, ClipboardListIcon, CoinsIcon, FilePlusIcon, RefreshIcon } from '../../shared/icons';
import { formatRub } from '../../shared/money';
import { formatMoscowWeekdayDate } from '../../shared/moscowTime';
import { errorCode, useCrmQuery } from '../../shared/useCrm';
import { DashboardOrders } from './DashboardOrders';
import { AppointmentsPanel, FunnelPanel, Panel, PostLoadPanel, PricesPanel, TasksPanel } from './DashboardPanels';
import { deltaText } from './dashboardMath';
import type { DashboardAnswer } from './dashboardTypes';
import { RevenueChart } from './RevenueChart';
import './dashboard.css';

const RELOAD_MS = 120_000;
const FORBIDDEN = new Set(['NO_STATION_ACCESS', 'CRM_NOT_APPROVED', 'CRM_SUSPENDED', 'ROLE_FORBIDDEN', 'FORBIDDEN']);

function refusal(body: unknown): string {
  return FORBIDDEN.has(errorCode(body)) ? 'Для просмотра нужна роль сотрудника СТО' : 'Не удалось загрузить показатели CRM';
}

export function dashboardPath(days: number, branchId: string): string {
  const branch = branchId ? `&branchId=${encodeURIComponent(branchId)}` : '';
  return `/partner/native-crm/dashboard?days=${days}${branch}`;
}

function Kpi({
  title,
  value,
  hint,
  tone,
  href,
  icon,
  badge,
}: {
  title: string;
  value: string;
  hint: string;
  tone: string;
  href: string;
  icon: JSX.Element;
  badge?: JSX.Element | null;
}) {
  return (
    <CrmLink href={href} className={`sto-dash-kpi ${tone}`}>
      <span className="sto-dash-kpi-icon">{icon}</span>
      <span className="sto-dash-kpi-title">{title}</span>
      <strong>
        {value} {badge}
      </strong>
      <small>{hint}</small>
    </CrmLink>
  );
}

export default function DashboardPage() {
  const [days, setDays] = useState(14);
  const [branch, setBranch] = useState('');
  const { data, error, loading, reload } = useCrmQuery<DashboardAnswer>(dashboardPath(days, branch), {
    intervalMs: RELOAD_MS,
    refusal,
  });
  const kpis = data?.kpis;
  const name = data?.service?.name;
  const delta = kpis?.paidDeltaPercent;
  const hasDelta = typeof delta === 'number';
  const branches = data?.branches ?? [];

  return (
    <main className="sto-page sto-dashboard-page sto-dashboard-ref">
      <header className="sto-page-header">
        <div>
          <h1>Дашборд СТО</h1>
          <p>
            {'Сегодня, '}
            {formatMoscowWeekdayDate(new Date())}
            {name ? ` · ${name}` : ''}
          </p>
        </div>
        <nav className="sto-page-actions">
          <CrmLink href="/partner/calendar#sto-calendar-new" className="sto-btn sto-btn-primary">
            <CalendarIcon size={16} /> Создать запись
          </CrmLink>
          <CrmLink href="/orders" className="sto-btn sto-green sto-btn-green">
            <FilePlusIcon size={16} /> Новый заказ-наряд
          </CrmLink>
          <CrmLink href="/stock/suppliers-api" className="sto-outline sto-btn">
            <CartIcon size={16} /> Подобрать запчасть
          </CrmLink>
        </nav>
      </header>

      {data?.externalCrmActive ? (
        <p className="sto-alert-info">
          Подключена внешняя CRM. Здесь показаны показатели только собственной CRM КАЛДЕРОВИН — данные внешней системы
          не смешиваются.
        </p>
      ) : null}
      {error ? (
        <div className="sto-alert-danger" role="alert">
          {error}{' '}
          <button type="button" className="sto-btn sto-btn-small" onClick={reload}>
            Повторить
          </button>
        </div>
      ) : null}

      <div className="sto-dash-toolbar">
        <span className="sto-dash-state">
          <RefreshIcon size={16} /> Данные CRM {loading ? 'обновляются…' : 'обновлены'}
        </span>
        {branches.length > 1 ? (
          <select aria-label="Филиал" value={branch} onChange={(e) => setBranch(e.target.value)}>
            <option value="">Все филиалы</option>
            {branches.map((b) => (
              <option key={b.id} value={b.id}>
                {b.name}
              </option>
            ))}
          </select>
        ) : null}
        <button type="button" className="sto-btn" onClick={reload} disabled={loading}>
          <RefreshIcon size={16} /> Обновить
        </button>
      </div>

      <section className="sto-kpi-grid sto-dash-kpis">
        <Kpi
          title="Открытые заявки"
          value={kpis ? String(kpis.openLeads ?? 0) : '—'}
          hint="Активные обращения из воронки"
          tone="blue"
          href="/leads"
          icon={<ClipboardListIcon size={20} />}
        />
        <Kpi
          title="Машин в работе"
          value={kpis ? String(kpis.activeOrders ?? 0) : '—'}
          hint="Открытые и выполняемые наряды"
          tone="blue"
          href="/orders"
          icon={<CarIcon size={20} />}
        />
        <Kpi
          title="Оплаты сегодня"
          value={kpis ? formatRub(kpis.paidTodayRub ?? 0) : '—'}
          hint={hasDelta ? `Вчера: ${formatRub(kpis?.paidYesterdayRub ?? 0)}` : 'Нет базы сравнения за вчера'}
          tone="green"
          href="/finance"
          icon={<CoinsIcon size={20} />}
          badge={hasDelta ? <span className={`sto-dash-delta ${delta >= 0 ? 'up' : 'down'}`}>{deltaText(delta)}</span> : null}
        />
        <Kpi
          title="Записи на завтра"
          value={kpis ? String(kpis.tomorrowAppointments ?? 0) : '—'}
          hint={kpis ? `Сегодня: ${kpis.todayAppointments ?? 0}` : 'Календарь СТО'}
          tone="purple"
          href="/partner/calendar"
          icon={<CalendarIcon size={20} />}
        />
      </section>

      <div className="sto-dash-row3">
        <PostLoadPanel data={data} />
        <FunnelPanel data={data} />
        <Panel
          title="Выручка / оплаты"
          extra={
            <select aria-label="Период выручки" value={days} onChange={(e) => setDays(Number(e.target.value))}>
              <option value={7}>За 7 дней</option>
              <option value={14}>За 14 дней</option>
              <option value={30}>За 30 дней</option>
            </select>
          }
          note="Поступления по журналу CRM и начисления по созданным нарядам."
        >
          {data ? (
            <>
              <RevenueChart days={data.revenue?.daily ?? []} />
              <p className="sto-dash-legend">
                <span className="bars">Оплаты, ₽</span> <span className="line">Начислено, ₽</span>
              </p>
            </>
          ) : (
            <p className="sto-dash-empty">График загружается.</p>
          )}
        </Panel>
      </div>
      <div className="sto-dash-row3">
        <AppointmentsPanel data={data} />
        <TasksPanel data={data} />
        <PricesPanel data={data} />
      </div>
      <DashboardOrders data={data} loading={loading} />
    </main>
  );
}
