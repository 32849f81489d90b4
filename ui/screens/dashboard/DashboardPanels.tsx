// The dashboard's panels of posts, leads, revenue, appointments, tasks and supplier prices.
import type { ReactNode } from 'react';
import { CrmLink } from '../../shared/CrmLink';
import { AlertCircleIcon, ArrowRightIcon, ArrowUpRightIcon, CheckIcon, ClipboardCheckIcon, PackageIcon, PhoneRingingIcon, TruckIcon } from '../../shared/icons';
import { formatRub } from '../../shared/money';
import { formatMoscowTime } from '../../shared/moscowTime';
import { funnelShare, funnelWidth, postColour } from './dashboardMath';
import type { DashboardAnswer, DashboardTask } from './dashboardTypes';

export function Panel({
  title,
  extra,
  link,
  note,
  children,
  className = '',
}: {
  title: string;
  extra?: ReactNode;
  link?: { href: string; text: string };
  note?: string;
  children: ReactNode;
  className?: string;
}) {
  return (
    <section className={`sto-dash-panel ${className}`.trim()}>
      <header className="sto-dash-panel-head">
        <h2>{title}</h2>
        {extra}
        {link ? (
          <CrmLink className="sto-inline-link" href={link.href}>
            {link.text} <ArrowUpRightIcon size={14} />
          </CrmLink>
        ) : null}
      </header>
      {children}
      {note ? <p className="sto-dash-note">{note}</p> : null}
    </section>
  );
}

export function Empty({ text }: { text: string }) {
  return (
    <p className="sto-dash-empty">
      <CheckIcon size={16} /> {text}
    </p>
  );
}

export function PostLoadPanel({ data }: { data?: DashboardAnswer }) {
  const posts = (data?.load?.posts ?? []).slice(0, 9);
  return (
    <Panel
      title="Загрузка постов"
      link={{ href: '/partner/calendar', text: 'Все посты' }}
      note="Загрузка — занятые минуты от рабочего времени поста, без пересечений."
    >
      {posts.length === 0 ? (
        <Empty text="Активных постов пока нет — настройте календарь." />
      ) : (
        <ul className="sto-dash-posts">
          {posts.map((post) => (
            <li key={post.id}>
              <span className="sto-dash-post-name" title={post.name}>
                {post.name}
              </span>
              <span className="sto-dash-post-track">
                <span
                  className="sto-dash-post-fill"
                  style={{ width: `${Math.min(100, Math.max(0, post.percent))}%`, background: postColour(post.percent) }}
                />
              </span>
              <b>{post.percent}%</b>
              <small>{post.cars && post.cars.length ? post.cars.join(', ') : 'Свободен'}</small>
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}

export const STAGES: Readonly<Record<string, { label: string; colour: string }>> = {
  NEW: { label: 'Новые заявки', colour: '#2584f8' },
  CONTACTED: { label: 'В работе', colour: '#02aeb7' },
  QUOTED: { label: 'Согласование', colour: '#ffc137' },
  BOOKED: { label: 'Записаны', colour: '#ff9448' },
  WON: { label: 'Выполнено', colour: '#17b47e' },
  LOST: { label: 'Отказы', colour: '#f08091' },
};

export function FunnelPanel({ data }: { data?: DashboardAnswer }) {
  const stages = (data?.funnel?.stages ?? []).filter((s) => s.stage !== 'LOST');
  const total = data?.funnel?.total ?? 0;
  const largest = stages.reduce((top, s) => Math.max(top, s.count), 0);
  return (
    <Panel
      title="Воронка заявок"
      extra={<span className="sto-dash-tag">За 30 дней</span>}
      note="Доли от всех обращений за 30 дней; это не конверсия переходов."
    >
      {!data ? (
        <Empty text="Данные по заявкам загружаются." />
      ) : (
        <ul className="sto-dash-funnel">
          {stages.map((s) => {
            const known = STAGES[s.stage];
            return (
              <li key={s.stage}>
                <span className="sto-dash-funnel-name">
                  {known?.label ?? s.stage} <small>{funnelShare(s.count, total)}%</small>
                </span>
                <CrmLink
                  href="/leads"
                  className="sto-dash-funnel-bar"
                  style={{ width: `${funnelWidth(s.count, largest)}%`, background: known?.colour ?? '#3f89ee' }}
                >
                  {s.count}
                </CrmLink>
              </li>
            );
          })}
        </ul>
      )}
    </Panel>
  );
}

export function AppointmentsPanel({ data }: { data?: DashboardAnswer }) {
  const list = data?.appointments ?? [];
  return (
    <Panel title="Ближайшие записи" link={{ href: '/partner/calendar', text: 'Все записи' }}>
      {list.length === 0 ? (
        <Empty text="Записей на сегодня нет." />
      ) : (
        <ul className="sto-dash-list">
          {list.map((a) => (
            <li key={a.id}>
              <CrmLink href="/partner/calendar" className="sto-dash-row">
                <b>{formatMoscowTime(a.startsAt)}</b>
                <span className="sto-dash-dot" aria-hidden="true" />
                <span className="sto-dash-row-text">
                  <strong>{a.clientName}</strong>
                  <small>{a.carLabel || 'Автомобиль не указан'}</small>
                  <small>{a.workLabel}</small>
                </span>
                <span className="sto-dash-pill">Запись</span>
              </CrmLink>
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}

function TaskIcon({ kind }: { kind: string }) {
  if (kind === 'CALL') return <PhoneRingingIcon className="sto-dash-icon red" size={18} />;
  if (kind === 'SUPPLY') return <TruckIcon className="sto-dash-icon blue" size={18} />;
  if (kind === 'APPROVAL') return <ClipboardCheckIcon className="sto-dash-icon amber" size={18} />;
  return <AlertCircleIcon className="sto-dash-icon" size={18} />;
}

export function TasksPanel({ data }: { data?: DashboardAnswer }) {
  const tasks: DashboardTask[] = data?.tasks ?? [];
  const urgent = tasks.filter((t) => t.urgent).length;
  return (
    <Panel
      title="Срочные задачи"
      extra={urgent > 0 ? <span className="sto-dash-counter red">{urgent}</span> : null}
      link={{ href: '/leads', text: 'Все задачи' }}
    >
      {tasks.length === 0 ? (
        <Empty text="Нет срочных задач и ожидаемых поставок." />
      ) : (
        <ul className="sto-dash-list">
          {tasks.map((t) => (
            <li key={t.id}>
              <CrmLink href={t.href} className="sto-dash-row">
                <TaskIcon kind={t.kind} />
                <span className="sto-dash-row-text">
                  <strong>{t.title}</strong>
                  <small>{t.description}</small>
                </span>
                {t.urgent ? <span className="sto-dash-overdue">Просрочено</span> : <ArrowRightIcon size={16} />}
              </CrmLink>
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}

export function PricesPanel({ data }: { data?: DashboardAnswer }) {
  const items = data?.supplierPrices?.items ?? [];
  return (
    <Panel
      title="Изменения цен поставщиков"
      extra={items.length > 0 ? <span className="sto-dash-counter amber">{items.length}</span> : null}
      link={{ href: '/stock/procurement', text: 'Все' }}
      note="Сравниваются реальные закупочные цены приёмки, а не онлайн-предложения API."
    >
      {items.length === 0 ? (
        <Empty text="Пока нет двух приходных партий с разной ценой для одной детали." />
      ) : (
        <ul className="sto-dash-list">
          {items.map((p) => (
            <li key={p.itemId}>
              <CrmLink href="/stock/procurement" className="sto-dash-row">
                <PackageIcon size={18} />
                <span className="sto-dash-row-text">
                  <strong>{p.title}</strong>
                  <small>
                    {p.supplier} · {p.sku}
                  </small>
                </span>
                <span className={p.percent > 0 ? 'sto-dash-change rose' : 'sto-dash-change green'}>
                  {`${p.percent > 0 ? '+' : ''}${p.percent}%`}
                  <small>
                    {formatRub(p.previousRub)} → {formatRub(p.currentRub)}
                  </small>
                </span>
              </CrmLink>
            </li>
          ))}
        </ul>
      )}
    </Panel>
  );
}
