// Payments (bars) against the value of the orders created (line), by day.
import { LineChart } from '../../shared/charts/LineChart';
import { formatRub } from '../../shared/money';
import { CHART, barWidth, chartDay, chartScale, dayCentre, gridLabel, gridY, valueY } from './dashboardMath';

export interface RevenueDay {
  day: string;
  paidRub: number;
  billedRub: number;
}

export function RevenueChart({ days }: { days: readonly RevenueDay[] }) {
  const scale = chartScale(days);
  const width = barWidth(days.length);
  const points = days.map((d, i) => ({
    x: dayCentre(i, days.length),
    y: valueY(d.billedRub, scale),
    title: `${chartDay(d.day)}: начислено ${formatRub(d.billedRub)}`,
  }));
  return (
    <div className="sto-dash-chart">
      <svg
        viewBox={`0 0 ${CHART.width} ${CHART.height}`}
        preserveAspectRatio="none"
        role="img"
        aria-label="Сравнение платежей и стоимости нарядов по дням"
      >
        {[0, 1, 2, 3, 4].map((k) => (
          <g key={k}>
            <line x1={CHART.left} x2={CHART.right} y1={gridY(k)} y2={gridY(k)} stroke="#e8eff8" />
            <text x={25} y={gridY(k) + 3} textAnchor="end" fontSize={10} fill="#849bb5">
              {gridLabel(scale, k)}
            </text>
          </g>
        ))}
        {days.map((d, i) => {
          const top = valueY(d.paidRub, scale);
          const height = Math.max(1, CHART.base - top);
          return (
            <rect
              key={d.day}
              className="sto-dash-bar"
              x={dayCentre(i, days.length) - width / 2}
              y={CHART.base - height}
              width={width}
              height={height}
              rx={2}
              fill="#3187f5"
            >
              <title>{`${chartDay(d.day)}: оплаты ${formatRub(d.paidRub)}, начислено ${formatRub(d.billedRub)}`}</title>
            </rect>
          );
        })}
        <LineChart
          points={points}
          stroke="#83baf7"
          strokeWidth={2.3}
          markerRadius={2.6}
          markerStroke="#71adf7"
          markerStrokeWidth={1.7}
        />
      </svg>
      <div className="sto-dash-chart-ends">
        <span>{days.length ? chartDay(days[0].day) : ''}</span>
        <span>{days.length ? chartDay(days[days.length - 1].day) : ''}</span>
      </div>
    </div>
  );
}
