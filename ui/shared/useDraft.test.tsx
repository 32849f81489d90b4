import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useDraft } from './useDraft';

describe('a card’s local copy of its record', () => {
  const first = { title: 'О сервисе' };
  const draftOf = (record: { title: string }) => () => ({ title: record.title, note: '' });

  it('keeps an edit made at once, through renders of the same record, until a new record replaces it', () => {
    const { result, rerender } = renderHook(({ record }) => useDraft(record, draftOf(record)), { initialProps: { record: first } });
    act(() => result.current[1]({ note: 'правка' }));
    rerender({ record: first });
    expect(result.current[0]).toEqual({ title: 'О сервисе', note: 'правка' });

    const reloaded = { title: 'О нас' };
    rerender({ record: reloaded });
    expect(result.current[0]).toEqual({ title: 'О нас', note: '' });
    act(() => result.current[1]({ title: 'О нас и сервисе' }));
    expect(result.current[0]).toEqual({ title: 'О нас и сервисе', note: '' });
  });
});
