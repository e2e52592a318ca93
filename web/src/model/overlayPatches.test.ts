import { describe, expect, it } from 'vitest';
import { isCssColor, mergeOverlayAnimation, mergeOverlayStyle } from './overlayPatches';

describe('CSS colour test', () => {
  it.each([
    ['red', true],
    ['#abc', true],
    ['#aabbccdd', true],
    ['rgb(1, 2, 3)', true],
    ['rgba(1,2,3,0.5)', true],
    ['hsl(120 50% 50%)', true],
    ['hsla(120, 50%, 50%, 0.3)', true],
    ['hwb(1 2% 3%)', false],
    ['#ab', false],
    ['url(javascript:x)', false],
    ['   ', false],
    [12, false],
  ])('%j -> %s', (value, expected) => {
    expect(isCssColor(value)).toBe(expected);
  });
});

describe('merging an overlay style patch', () => {
  const base = { stroke: '#111111', fill: '#222222', width: 4, opacity: 70, strokeOpacity: 70, fillOpacity: 20 };

  it.each([
    [{ opacity: 0.5 }, { opacity: 50, strokeOpacity: 50 }],
    [{ opacity: 1 }, { opacity: 100, strokeOpacity: 100 }],
    [{ opacity: ' 80 ', strokeOpacity: 40 }, { opacity: 40, strokeOpacity: 40 }],
    [{ fillOpacity: null }, { fillOpacity: 0 }],
    [{ width: 'wide', stroke: 'not a colour', fill: 'teal' }, { width: 4, stroke: '#111111', fill: 'teal' }],
    [{ width: true }, { width: 1 }],
    [{ width: 99, lineShadowOpacity: 0.5, lineShadowSize: 50 }, { width: 28, lineShadowOpacity: 0.5, lineShadowSize: 30 }],
    [{ marker: 'pulse-pin', linePattern: 'zigzag', effect: 'water-surface' }, { marker: 'pulse-pin', effect: 'water-surface' }],
    [{ routeMarker: { mode: 'image', assetId: 'icon', scale: 0 } }, { routeMarker: { mode: 'image', assetId: 'icon', scale: 1, headingOffset: 0 } }],
    [{ routeMarker: { mode: 'sprite' } }, {}],
  ])('%j', (patch, changes) => {
    expect(mergeOverlayStyle(patch, base)).toEqual({ ...base, ...changes });
  });

  it('leaves the base untouched and copies it without a patch', () => {
    const original = { ...base };
    const merged = mergeOverlayStyle(undefined, original);
    expect(merged).toEqual(original);
    expect(merged).not.toBe(original);
  });
});

describe('merging an overlay animation patch', () => {
  it('takes known presets and clamps speed and intensity', () => {
    expect(mergeOverlayAnimation({ preset: 'line-comet', speed: 9, intensity: -1 }, undefined)).toEqual({ preset: 'line-comet', speed: 5, intensity: 0 });
    expect(mergeOverlayAnimation({ preset: 'spin' }, { preset: 'area-breathe', speed: 2, intensity: 0.3 })).toEqual({
      preset: 'area-breathe',
      speed: 2,
      intensity: 0.3,
    });
  });
});
