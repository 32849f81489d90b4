// The report body's cards: daily bars, masters, sources, posts, repeat visits, popular works.
import { RingChart } from '../../shared/charts/RingChart';
import { ringOf } from '../../shared/charts/chartMath';
import { ChartLineIcon, TrendingUpIcon } from '../../shared/icons';
import { formatRub } from '../../shared/money';
import { SOURCE_LABELS, labelOf } from './financeMath';
import { dailyBarHeight, lastDays, WORK_PALETTE } from './reportsMath';
import type { OperationsReport, SummaryReport } from './reportsTypes';

const NO_DATA = 'Нет данных';
const shown = (value: number | null | undefined) => (value === null || value === undefined ? NO_DATA : String(value));

export function DailyCard({ ops }: { ops?: OperationsReport }) {
  const days = lastDays(ops?.daily ?? []);
  const scale = Math.max(1, ...days.map((d) => d.closed));
  return (
    <section className="sto-rep-card">
      <h2>
        <ChartLineIcon size={18} /> Количество заказ-нарядов по дням
      </h2>
      <p className="sto-fin-muted">За последние 14 дней. Учёт по дате создания; дата завершения пока не сохраняется в этом отчёте.</p>
      <div className="sto-rep-daily">
        {days.map((d) => (
          <div key={d.day} className="sto-rep-day" title={`${d.day}: ${d.closed} закрытых нарядов`}>
            <span style={{ height: `${dailyBarHeight(d.closed, scale)}px`, background: d.closed > 0 ? '#2e7ecf' : '#e1eaf3' }} />
            <small>{d.day.slice(5)}</small>
          </div>
        ))}
      </div>
    </section>
  );
}

export function MastersPanel({ ops }: { ops: OperationsReport }) {
  return (
    <section className="sto-rep-card">
      <h2>Эффективность мастеров</h2>
      <p className="sto-fin-muted">По связанным заказ-нарядам</p>
      <div className="sto-fin-table-wrap">
        <table className="sto-fin-table">
          <thead>
            <tr>
              <th>Мастер</th>
              <th>Наряды</th>
              <th>Закрыто</th>
              <th>Нормо-часы</th>
              <th>Сумма работ и запчастей</th>
              <th>Средний чек</th>
              <th>Возвраты</th>
              <th>Рейтинг</th>
            </tr>
          </thead>
          <tbody>
            {ops.masters.length === 0 ? (
              <tr>
                <td colSpan={8} className="sto-fin-empty">
                  Нет назначенных мастеров с нарядами за период
                </td>
              </tr>
            ) : (
              ops.masters.map((m) => (
                <tr key={m.id}>
                  <td>{m.name}</td>
                  <td>{m.orders}</td>
                  <td>{m.closed}</td>
                  <td>{NO_DATA}</td>
                  <td>{formatRub(m.revenueRub)}</td>
                  <td>{formatRub(m.averageRub)}</td>
                  <td>{NO_DATA}</td>
                  <td>{NO_DATA}</td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
    </section>
  );
}

export function SourcesPanel({ ops }: { ops: OperationsReport }) {
  return (
    <section className="sto-rep-card">
      <h2>Эффективность источников клиентов</h2>
      <p className="sto-fin-muted">Реальные обращения, созданные в период. Конверсия — доля обращений с календарной записью.</p>
      {ops.sources.length === 0 ? (
        <p className="sto-fin-muted">Нет данных по источникам для выбранного набора фильтров</p>
      ) : (
        <table className="sto-fin-table">
          <thead>
            <tr>
              <th>Источник</th>
              <th>Обращения</th>
              <th>Записано</th>
              <th>Конверсия</th>
            </tr>
          </thead>
          <tbody>
            {ops.sources.map((s) => (
              <tr key={s.source}>
                <td>{labelOf(SOURCE_LABELS, s.source)}</td>
                <td>{s.leads}</td>
                <td>{s.booked}</td>
                <td>{s.conversionPercent}%</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

export function PostsPanel({ ops }: { ops: OperationsReport }) {
  return (
    <section className="sto-rep-card">
      <h2>Загрузка ремонтных постов</h2>
      <p className="sto-fin-muted">Количество записей в календаре, не процент рабочего времени</p>
      {ops.posts.length === 0 ? (
        <p className="sto-fin-muted">Нет данных за период</p>
      ) : (
        <ul className="sto-rep-lines">
          {ops.posts.map((p) => (
            <li key={p.id}>
              {p.name} <b>{p.appointments}</b>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function RepeatPanel({ ops }: { ops: OperationsReport }) {
  return (
    <section className="sto-rep-card">
      <h2>Повторные обращения и рекламации</h2>
      <p>
        Повторные клиенты: <b>{shown(ops.kpi.repeatCustomers)}</b>
      </p>
      <p>
        Зарегистрированные рекламации: <b>{shown(ops.kpi.complaints)}</b>
      </p>
      <p className="sto-fin-muted">{ops.notes.repeat}</p>
      <p className="sto-fin-muted">{ops.notes.closed}</p>
    </section>
  );
}

export function PopularWorks({ summary }: { summary: SummaryReport }) {
  const ring = ringOf(
    summary.topWorks.map((w, i) => ({ key: `${i}`, value: w.amountRub })),
    WORK_PALETTE,
  );
  return (
    <section className="sto-rep-card">
      <h2>
        <TrendingUpIcon size={18} /> Популярные работы
      </h2>
      {ring.total > 0 && ring.slices.length > 0 ? (
        <div className="sto-fin-ring">
          <RingChart
            slices={ring.slices}
            label={`Распределение стоимости наиболее популярных работ, всего ${formatRub(ring.slices.reduce((s, x) => s + x.value, 0))}`}
          >
            <b>{formatRub(ring.slices.reduce((s, x) => s + x.value, 0))}</b>
            <small>по работам</small>
          </RingChart>
          <ul className="sto-fin-legend-list">
            {ring.slices.map((s) => (
              <li key={s.key}>
                <i style={{ background: s.colour }} />
                <span>{summary.topWorks[Number(s.key)].title}</span>
                <b>{Math.round(s.share)}%</b>
              </li>
            ))}
          </ul>
        </div>
      ) : null}
      {summary.topWorks.length === 0 ? (
        <p className="sto-fin-muted">За этот период работ пока нет.</p>
      ) : (
        <table className="sto-fin-table">
          <thead>
            <tr>
              <th>Работа</th>
              <th style={{ textAlign: 'center' }}>Кол-во</th>
              <th style={{ textAlign: 'right' }}>Сумма</th>
            </tr>
          </thead>
          <tbody>
            {summary.topWorks.map((w, i) => (
              <tr key={`${w.title}-${i}`}>
                <td>{w.title}</td>
                <td style={{ textAlign: 'center' }}>{w.quantity}</td>
                <td style={{ textAlign: 'right' }}>{formatRub(w.amountRub)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
