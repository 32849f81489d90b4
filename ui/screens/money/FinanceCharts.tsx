// The finance cards' charts: revenue by day, the rings, lead sources and branches.
import { LineChart } from '../../shared/charts/LineChart';
import { RingChart } from '../../shared/charts/RingChart';
import { ringOf } from '../../shared/charts/chartMath';
import { formatRub } from '../../shared/money';
import { RING_PALETTE, linePoint, revenueBuckets, sourceShares, SOURCE_LABELS, labelOf } from './financeMath';
import type { FinanceAnswer } from './financeTypes';

const GROUPED = new Intl.NumberFormat('ru-RU', { maximumFractionDigits: 0 });

export function RevenueByDay({ daily }: { daily: FinanceAnswer['daily'] }) {
  const buckets = revenueBuckets(daily);
  const revenueScale = Math.max(1, ...buckets.map((b) => b.revenueRub));
  const ordersScale = Math.max(1, ...buckets.map((b) => b.orders));
  const points = buckets.map((b, i) => linePoint(i, buckets.length, b.orders, ordersScale));
  return (
    <div className="sto-fin-bars-chart">
      <div className="sto-fin-axis">
        <span>{GROUPED.format(revenueScale)}</span>
        <span>{GROUPED.format(Math.round(revenueScale / 2))}</span>
        <span>0</span>
      </div>
      <div className="sto-fin-plot">
        <div className="sto-fin-bars">
          {buckets.map((b) => (
            <div key={b.label} className="sto-fin-bar-cell" title={`${b.label} · ${formatRub(b.revenueRub)} · ${b.orders} нарядов`}>
              <span className="sto-fin-bar" style={{ height: `${(b.revenueRub / revenueScale) * 93}%` }} />
              <small>{b.label}</small>
            </div>
          ))}
        </div>
        <svg className="sto-fin-line" viewBox="0 0 100 100" preserveAspectRatio="none" aria-hidden="true">
          <LineChart points={points} stroke="#368ff6" strokeWidth={1} markerRadius={1.6} markerStroke="#368ff6" markerStrokeWidth={1} fixedStroke />
        </svg>
      </div>
      <p className="sto-fin-legend">
        <span className="bar">Выручка, ₽</span> <span className="line">Закрытые наряды</span>
      </p>
    </div>
  );
}

export function MoneyRing({ rows, labels }: { rows: { code: string; amountRub: number }[]; labels: Readonly<Record<string, string>> }) {
  const ring = ringOf(rows.map((r) => ({ key: r.code, value: r.amountRub })), RING_PALETTE);
  return (
    <div className="sto-fin-ring">
      <RingChart slices={ring.slices}>
        <b>{ring.total > 0 ? GROUPED.format(ring.total) : '—'}</b>
        <small>руб. всего</small>
      </RingChart>
      {ring.slices.length === 0 ? (
        <p className="sto-fin-muted">За период нет данных.</p>
      ) : (
        <ul className="sto-fin-legend-list">
          {ring.slices.map((s) => (
            <li key={s.key}>
              <i style={{ background: s.colour }} />
              <span>{labelOf(labels, s.key)}</span>
              <b>{Math.round(s.share)}%</b>
              <span>{formatRub(s.value)}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function SourceBars({ rows }: { rows: FinanceAnswer['leadsBySource'] }) {
  if (rows.length === 0) return <p className="sto-fin-muted">Источники пока не указаны в заявках.</p>;
  return (
    <ul className="sto-fin-sources">
      {sourceShares(rows).map((r) => (
        <li key={r.source}>
          <span>{labelOf(SOURCE_LABELS, r.source)}</span>
          <span className="sto-fin-track">
            <span style={{ width: `${r.share}%` }} />
          </span>
          <b>{Math.round(r.share)}%</b>
        </li>
      ))}
    </ul>
  );
}

export function BranchChart({ rows }: { rows: FinanceAnswer['byBranch'] }) {
  if (rows.length === 0) return <p className="sto-fin-muted">Филиалы не найдены.</p>;
  const scale = Math.max(1, ...rows.map((r) => r.revenueRub));
  return (
    <div className="sto-fin-branches">
      <div className="sto-fin-branch-plot">
        {rows.map((r) => (
          <div key={r.id} className="sto-fin-branch">
            <div className="sto-fin-branch-bars">
              <span className="revenue" style={{ height: `${(r.revenueRub / scale) * 100}%` }} title={`Выручка ${formatRub(r.revenueRub)}`}>
                <small>{r.revenueRub ? GROUPED.format(r.revenueRub) : '0'}</small>
              </span>
              {r.grossMarginRub === null ? null : (
                <span
                  className="margin"
                  style={{ height: `${(Math.max(0, r.grossMarginRub) / scale) * 100}%` }}
                  title={`Маржа ${formatRub(r.grossMarginRub)}`}
                >
                  <small>{GROUPED.format(r.grossMarginRub)}</small>
                </span>
              )}
            </div>
            <span className="sto-fin-branch-name">{r.name}</span>
          </div>
        ))}
      </div>
      <p className="sto-fin-legend">
        <span className="bar">Выручка </span> <span className="margin">Валовая маржа*</span>
      </p>
      <p className="sto-fin-muted">
        *Маржа = выручка минус известная себестоимость деталей, без зарплат и накладных. Если себестоимость неполна, маржа не
        показывается.
      </p>
    </div>
  );
}
