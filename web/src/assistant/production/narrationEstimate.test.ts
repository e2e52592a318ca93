import { describe, expect, it } from 'vitest';
import { estimateNarrationSeconds, narrationCoverage } from './narrationEstimate';

describe('narration estimates', () => {
  it.each([
    ['', 0],
    ['   ', 0],
    ['港口', 0.8],
    ['港口从这里开始延伸。', 2.7],
    ['Hello world.', 1.3],
    ["It's fine", 1.0],
    ['3.5', 0.9],
    ['港口，码头、航线；', 2.2],
    ['2020年，港口扩建到12个泊位！', 3.6],
  ])('%j takes %s s', (text, seconds) => {
    expect(estimateNarrationSeconds(text)).toBe(seconds);
  });

  it.each([
    [4, 'balanced', 0.675],
    [5, 'short', 0.54],
    [2.5, 'long', 1.08],
  ])('nine Han characters and a full stop in a %s s shot are %s', (duration, status, coverage) => {
    const fit = narrationCoverage('港口从这里开始延伸。', duration);
    expect(fit.estimatedSeconds).toBe(2.7);
    expect(fit.status).toBe(status);
    expect(fit.coverage).toBeCloseTo(coverage, 6);
    expect(fit.recommendedShotDuration).toEqual({ min: 3, max: 4 });
  });

  it('measures a shot shorter than 0.1 s as 0.1 s', () => {
    expect(narrationCoverage('港口从这里开始延伸。', 0).coverage).toBeCloseTo(27, 6);
  });
});
