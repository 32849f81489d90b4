// Small grouped bar chart in SVG: one group of bars per entry, each bar's
// height its value over the scale (the greatest value, at least 1) as a share of the chart height.

export type BarSeries = { key: string; label: string; color: string; tooltip: string };
export type BarGroup = { key: string; label: string; values: Record<string, number> };

const GROUP = new Intl.NumberFormat('ru-RU', { maximumFractionDigits: 0 });

export function barScale(groups: BarGroup[], series: BarSeries[]): number {
  return Math.max(1, ...groups.flatMap((g) => series.map((s) => Number(g.values[s.key] ?? 0))));
}

type Props = {
  groups: BarGroup[];
  series: BarSeries[];
  height?: number;
  className?: string;
};

export function BarChart({ groups, series, height = 160, className }: Props) {
  const scale = barScale(groups, series);
  const barWidth = 14;
  const gap = 4;
  const groupWidth = series.length * (barWidth + gap) + 24;
  const width = Math.max(groupWidth * groups.length, 1);
  const labelSpace = 20;
  return (
    <svg
      className={className ?? 'sto-bar-chart'}
      role="img"
      viewBox={`0 0 ${width} ${height + labelSpace}`}
      width="100%"
      height={height + labelSpace}
      preserveAspectRatio="none"
    >
      {groups.map((group, gi) => (
        <g key={group.key} transform={`translate(${gi * groupWidth + 12}, 0)`}>
          {series.map((s, si) => {
            const value = Number(group.values[s.key] ?? 0);
            const barHeight = (value / scale) * height;
            return (
              <rect
                key={s.key}
                data-series={s.key}
                x={si * (barWidth + gap)}
                y={height - barHeight}
                width={barWidth}
                height={barHeight}
                rx={3}
                fill={s.color}
              >
                <title>{`${s.tooltip}${GROUP.format(value)}`}</title>
              </rect>
            );
          })}
          <text x={(series.length * (barWidth + gap)) / 2} y={height + 15} textAnchor="middle" fontSize={11}>
            {group.label}
          </text>
        </g>
      ))}
    </svg>
  );
}
