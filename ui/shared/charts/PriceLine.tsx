// A small drawing of prices over time: two guide lines and the prices joined by a line with dots.
import { LineChart } from './LineChart';
import { PRICE_BOX, priceLinePoints } from './priceLine';

export function PriceLine({ prices, label }: { prices: readonly number[]; label: string }) {
  const points = priceLinePoints(prices);
  return (
    <svg role="img" aria-label={label} viewBox={`0 0 ${PRICE_BOX.width} ${PRICE_BOX.height}`} preserveAspectRatio="none"
      width="100%" height={PRICE_BOX.height}>
      <line x1={0} x2={PRICE_BOX.width} y1={PRICE_BOX.low} y2={PRICE_BOX.low} stroke="#e5edf7" />
      <line x1={0} x2={PRICE_BOX.width} y1={PRICE_BOX.high} y2={PRICE_BOX.high} stroke="#e5edf7" />
      <LineChart points={points} stroke="#58a5fc" strokeWidth={2.5} markerRadius={3.8} markerStroke="#7bb8fc" markerStrokeWidth={0}
        markerFill="#7bb8fc" />
    </svg>
  );
}
