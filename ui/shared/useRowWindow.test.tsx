import { act, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { rowWindow, useRowWindow } from './useRowWindow';

describe('rowWindow', () => {
  it.each([
    // count, visible top..bottom, row height, overscan → start, end, padTop, padBottom
    { name: 'table at the top of the view', count: 1000, top: -300, bottom: 500, expected: [0, 18, 0, 39280] },
    { name: 'scrolled into the middle', count: 1000, top: 20000, bottom: 20800, expected: [495, 525, 19800, 19000] },
    { name: 'scrolled to the end', count: 1000, top: 39600, bottom: 40400, expected: [985, 1000, 39400, 0] },
    { name: 'scrolled past a list that shrank', count: 100, top: 20000, bottom: 20800, expected: [100, 100, 4000, 0] },
    { name: 'table below the view', count: 1000, top: -2000, bottom: -1200, expected: [0, 5, 0, 39800] },
    { name: 'empty list', count: 0, top: 0, bottom: 800, expected: [0, 0, 0, 0] },
  ])('$name', ({ count, top, bottom, expected }) => {
    const { start, end, padTop, padBottom } = rowWindow(count, { top, bottom }, 40, 5);
    expect([start, end, padTop, padBottom]).toEqual(expected);
  });
});

function Rows({ count }: { count: number }) {
  const { rows, bodyRef } = useRowWindow<HTMLTableSectionElement>(count, { threshold: 50, estimate: 40, overscan: 2 });
  return (
    <table>
      <tbody ref={bodyRef} data-testid="body">
        {rows.padTop > 0 ? <tr data-testid="before" style={{ height: rows.padTop }} /> : null}
        {Array.from({ length: rows.end - rows.start }, (_, i) => (
          <tr key={rows.start + i}>
            <td>row {rows.start + i}</td>
          </tr>
        ))}
        {rows.padBottom > 0 ? <tr data-testid="after" style={{ height: rows.padBottom }} /> : null}
      </tbody>
    </table>
  );
}

describe('useRowWindow', () => {
  it('renders every row of a short list', () => {
    render(<Rows count={50} />);
    expect(screen.getAllByText(/^row \d+$/)).toHaveLength(50);
    expect(screen.queryByTestId('after')).toBeNull();
  });

  it('renders the rows in view of a long list and follows scrolling', async () => {
    render(<Rows count={5000} />);
    const shown = () => screen.getAllByText(/^row \d+$/).map((cell) => Number(cell.textContent!.slice(4)));
    expect(shown()[0]).toBe(0);
    expect(shown().length).toBeLessThan(60);
    expect(screen.getByTestId('after').style.height).toBe(`${(5000 - shown().length) * 40}px`);

    // The page scrolls: the body's top moves 100,000 px above the viewport.
    const body = screen.getByTestId('body');
    body.getBoundingClientRect = () => ({ top: -100000, bottom: 100000, height: 200000 }) as DOMRect;
    await act(async () => {
      document.dispatchEvent(new Event('scroll'));
      await new Promise((resolve) => requestAnimationFrame(resolve));
    });
    expect(shown()[0]).toBe(2500 - 2);
    expect(screen.getByText('row 2505')).toBeInTheDocument();
    expect(screen.queryByText('row 0')).toBeNull();
    expect(screen.getByTestId('before').style.height).toBe(`${2498 * 40}px`);
  });
});
