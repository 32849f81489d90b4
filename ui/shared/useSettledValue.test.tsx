import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useSettledValue } from './useSettledValue';

afterEach(() => {
  vi.useRealTimers();
});

describe('useSettledValue', () => {
  it('follows after the pause, restarts it on each change, and follows at once without one', () => {
    vi.useFakeTimers();
    const { result, rerender } = renderHook(({ value, pause }) => useSettledValue(value, pause), {
      initialProps: { value: 'a', pause: 0 },
    });
    expect(result.current).toBe('a');
    rerender({ value: 'ab', pause: 240 });
    expect(result.current).toBe('a');
    act(() => vi.advanceTimersByTime(200));
    rerender({ value: 'abc', pause: 240 });
    act(() => vi.advanceTimersByTime(200));
    expect(result.current).toBe('a');
    act(() => vi.advanceTimersByTime(40));
    expect(result.current).toBe('abc');
    rerender({ value: '', pause: 0 });
    expect(result.current).toBe('');
  });

  it('is undefined until the first pause has passed', () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useSettledValue('x', 270));
    expect(result.current).toBeUndefined();
    act(() => vi.advanceTimersByTime(270));
    expect(result.current).toBe('x');
  });
});
