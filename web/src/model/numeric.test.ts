// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  clamp,
  easeInOutCubic,
  fillAlpha,
  formatSecondsLabel,
  formatTimecode,
  lerpAngle,
  normalizeHeading,
  normalizeRoll,
  roundToTenth,
  strokeAlpha,
  unwrapAngleNear,
} from './numeric';

describe('clamp and rounding', () => {
  it.each([
    [NaN, 2, 5, 2],
    [Infinity, 0, 1, 0],
    [-Infinity, 0, 1, 0],
    [7, 2, 5, 5],
    [-1, 2, 5, 2],
    [3.5, 2, 5, 3.5],
  ])('clamp(%s, %s, %s) = %s', (v, lo, hi, want) => {
    expect(clamp(v, lo, hi)).toBe(want);
  });

  it.each([
    [0.05, 0.1],
    [0.25, 0.3],
    [-0.25, -0.2],
    [2.04, 2],
    [12.349, 12.3],
  ])('roundToTenth(%s) = %s', (v, want) => {
    expect(roundToTenth(v)).toBeCloseTo(want, 12);
  });

  it('eases symmetrically through the middle', () => {
    expect(easeInOutCubic(0)).toBe(0);
    expect(easeInOutCubic(0.25)).toBeCloseTo(0.0625, 12);
    expect(easeInOutCubic(0.5)).toBe(0.5);
    expect(easeInOutCubic(0.75)).toBeCloseTo(0.9375, 12);
    expect(easeInOutCubic(1)).toBe(1);
  });
});

describe('angles', () => {
  it.each([
    ['lerpAngle(350, 10, 0.5)', lerpAngle(350, 10, 0.5), 360],
    ['lerpAngle(10, 350, 0.5)', lerpAngle(10, 350, 0.5), 0],
    ['lerpAngle(-170, 170, 1)', lerpAngle(-170, 170, 1), -190],
    ['unwrapAngleNear(10, 350)', unwrapAngleNear(10, 350), 370],
    ['unwrapAngleNear(350, 10)', unwrapAngleNear(350, 10), -10],
    ['normalizeHeading(-30)', normalizeHeading(-30), 330],
    ['normalizeHeading(720)', normalizeHeading(720), 0],
    ['normalizeRoll(180)', normalizeRoll(180), 180],
    ['normalizeRoll(-180)', normalizeRoll(-180), 180],
    ['normalizeRoll(359.9995)', normalizeRoll(359.9995), 0],
    ['normalizeRoll(-0.0004)', normalizeRoll(-0.0004), 0],
    ['normalizeRoll(190)', normalizeRoll(190), -170],
  ])('%s', (_label, got, want) => {
    expect(got).toBeCloseTo(want, 9);
  });
});

describe('time labels', () => {
  it.each([
    [65.9, '01:05'],
    [6000, '100:00'],
    [59.99, '00:59'],
    [0, '00:00'],
  ])('formatTimecode(%s) = %s', (s, want) => {
    expect(formatTimecode(s)).toBe(want);
  });

  it.each([
    [2, '2s'],
    [2.5, '2.5s'],
    [3.04, '3s'],
    [12.35, '12.4s'],
  ])('formatSecondsLabel(%s) = %s', (s, want) => {
    expect(formatSecondsLabel(s)).toBe(want);
  });
});

describe('overlay opacities', () => {
  it('falls back to opacity only when the specific field is absent', () => {
    expect(strokeAlpha({ opacity: 90 })).toBeCloseTo(0.9, 12);
    expect(fillAlpha({ opacity: 90 })).toBeCloseTo(0.288, 12);
    expect(fillAlpha({ opacity: 90, fillOpacity: 0 })).toBe(0);
    expect(strokeAlpha({ opacity: 90, strokeOpacity: 150 })).toBe(1);
    expect(strokeAlpha({})).toBe(0);
  });

  it.each([null, undefined])('reads a missing style (%s) as transparent instead of failing', (style) => {
    expect(strokeAlpha(style)).toBe(0);
    expect(fillAlpha(style)).toBe(0);
  });
});
