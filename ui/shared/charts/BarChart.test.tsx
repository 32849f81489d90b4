import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { BarChart, barScale } from './BarChart';

const series = [
  { key: 'incoming', label: 'Поступления', color: '#07a77d', tooltip: 'Поступления: ' },
  { key: 'outgoing', label: 'Списания / расход', color: '#e9535c', tooltip: 'Расход: ' },
];

describe('BarChart', () => {
  it('draws each bar as its share of the greatest value with a grouped tooltip', () => {
    const groups = [
      { key: '2026-01', label: 'Янв', values: { incoming: 1200, outgoing: 300 } },
      { key: '2026-02', label: 'Фев', values: { incoming: 600, outgoing: 0 } },
    ];
    const { container } = render(<BarChart groups={groups} series={series} height={100} />);
    const bars = container.querySelectorAll('rect');
    expect(bars).toHaveLength(4);
    expect(bars[0].getAttribute('height')).toBe('100');
    expect(bars[1].getAttribute('height')).toBe('25');
    expect(bars[2].getAttribute('height')).toBe('50');
    expect(bars[0].querySelector('title')?.textContent).toBe('Поступления: 1\u00a0200');
    expect(container.textContent).toContain('Фев');
  });

  it('keeps a scale of at least 1 for empty months', () => {
    expect(barScale([{ key: 'k', label: 'Янв', values: {} }], series)).toBe(1);
  });
});
