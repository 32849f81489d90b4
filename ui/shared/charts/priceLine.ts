// Geometry of a small price line in a 260 × 100 box: points spread from x 8 to 248, prices between the
// guide lines at heights 85 (lowest) and 30 (highest).

export const PRICE_BOX = { width: 260, height: 100, low: 85, high: 30 } as const;

export function priceLinePoints(prices: readonly number[]): { x: number; y: number }[] {
  if (prices.length === 0) return [];
  const lowest = Math.min(...prices);
  const range = Math.max(1, Math.max(...prices) - lowest);
  const step = prices.length > 1 ? 240 / (prices.length - 1) : 0;
  return prices.map((price, index) => ({ x: 8 + index * step, y: PRICE_BOX.low - ((price - lowest) * 55) / range }));
}
