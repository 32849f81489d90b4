import { describe, expect, it } from 'vitest';
import { remainingText } from './servicePlan';

describe('remaining time', () => {
  it.each([
    [1500, 30, '1\u00a0500 км или 30 дней'],
    [null, 30, '30 дней'],
    [800, null, '800 км'],
    [-200, null, '-200 км'],
    [null, null, 'Без срока'],
  ])('%s km and %s days read "%s"', (kmRemaining, daysRemaining, text) => {
    expect(remainingText({ kmRemaining, daysRemaining })).toBe(text);
  });
});
