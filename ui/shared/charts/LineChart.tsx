// A polyline with a marker on each point, drawn inside a parent <svg> in its coordinates.

export interface LinePoint {
  x: number;
  y: number;
  /** Tooltip of the point's marker. */
  title?: string;
}

export interface LineChartProps {
  points: readonly LinePoint[];
  stroke: string;
  strokeWidth: number;
  markerRadius: number;
  markerStroke: string;
  markerStrokeWidth: number;
  markerFill?: string;
  /** Keeps the line and markers' stroke width when the drawing is stretched. */
  fixedStroke?: boolean;
  className?: string;
}

export function LineChart({
  points,
  stroke,
  strokeWidth,
  markerRadius,
  markerStroke,
  markerStrokeWidth,
  markerFill = '#fff',
  fixedStroke = false,
  className,
}: LineChartProps) {
  if (points.length === 0) return null;
  const effect = fixedStroke ? 'non-scaling-stroke' : undefined;
  return (
    <g className={className}>
      <polyline
        points={points.map((p) => `${p.x},${p.y}`).join(' ')}
        fill="none"
        stroke={stroke}
        strokeWidth={strokeWidth}
        strokeLinejoin="round"
        strokeLinecap="round"
        vectorEffect={effect}
      />
      {points.map((p, index) => (
        <circle
          key={index}
          cx={p.x}
          cy={p.y}
          r={markerRadius}
          fill={markerFill}
          stroke={markerStroke}
          strokeWidth={markerStrokeWidth}
          vectorEffect={effect}
        >
          {p.title ? <title>{p.title}</title> : null}
        </circle>
      ))}
    </g>
  );
}
