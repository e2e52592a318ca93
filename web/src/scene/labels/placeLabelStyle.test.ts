import { describe, expect, it } from 'vitest';
import { builtInPlaceLabels, type LabelFeature } from './placeLabelCatalogue';
import {
  clampLabelSizeMultiplier,
  landmarkIconScale,
  placeLabelFillColor,
  placeLabelFont,
  placeLabelPixelOffset,
  placeLabelScale,
  resolveLabelFont,
} from './placeLabelStyle';

const byId = (id: string) => builtInPlaceLabels.find((label) => label.id === id) as LabelFeature;

describe('label appearance', () => {
  it.each([
    [2, 1.6],
    [0.5, 0.75],
    [undefined, 1],
    ['abc', 0.75],
    [1.2, 1.2],
  ])('size %j is used as %f', (value, expected) => {
    expect(clampLabelSizeMultiplier(value)).toBe(expected);
  });

  it.each([
    ['country-china', 1, '700 19px Inter, Microsoft YaHei UI, sans-serif'],
    ['region-xinjiang', 1.2, '720 18px Inter, Microsoft YaHei UI, sans-serif'],
    // A region that is a landmark keeps its region font.
    ['region-qinghai', 1, '720 15px Inter, Microsoft YaHei UI, sans-serif'],
    ['city-shanghai', 1.05, '680 12.6px Inter, Microsoft YaHei UI, sans-serif'],
    ['natural-sahara', 1, '650 15px Inter, Microsoft YaHei UI, sans-serif'],
    ['city-paris', 0.8, '720 10.4px Inter, Microsoft YaHei UI, sans-serif'],
  ])('%s at %f uses %s', (id, multiplier, font) => {
    expect(placeLabelFont(byId(id), multiplier)).toBe(font);
  });

  it('tests landmarks first for colours and offsets', () => {
    expect(placeLabelFillColor(byId('region-qinghai'))).toEqual({ hex: '#f2f7f2', alpha: 0.92 });
    expect(placeLabelPixelOffset(byId('natural-kunlun'))).toEqual([14, 2]);
    expect(placeLabelPixelOffset(byId('natural-sahara'))).toEqual([0, 3]);
    expect(placeLabelPixelOffset(byId('city-paris'))).toEqual([0, -2]);
  });

  it('shrinks labels and icons as the camera rises', () => {
    const china = byId('country-china');
    expect(placeLabelScale(china, 0)).toBeCloseTo(1.08);
    expect(placeLabelScale(china, 52_000_000)).toBeCloseTo(0.92);
    expect(landmarkIconScale(china, 10_000)).toBeCloseTo(0.55);
    expect(landmarkIconScale(china, 800_000)).toBeCloseTo(0.47);
  });

  it('resolves unknown font ids to the first font', () => {
    expect(resolveLabelFont('cinzel').family).toContain('Cinzel');
    expect(resolveLabelFont('nope').id).toBe('Inter');
  });
});
