import { describe, expect, it } from 'vitest';
import { builtInPlaceLabels, defaultLabelLevels, type LabelFeature } from './placeLabelCatalogue';
import {
  isInViewRectangle,
  placeLabelScreenBox,
  placeLabelViewKey,
  scorePlaceLabel,
  screenBoxesOverlap,
  selectPlaceLabels,
  type PlacementRequest,
} from './placeLabelPlacement';

const RAD = Math.PI / 180;
const feature = (id: string, fields: Partial<LabelFeature> = {}): LabelFeature => ({
  id,
  name: id,
  lon: 0,
  lat: 0,
  level: 'city',
  priority: 50,
  minHeight: 0,
  maxHeight: 10_000_000,
  ...fields,
});

/** A flat projection: one degree is ten pixels. */
const flat = (feature: LabelFeature) => ({ x: feature.lon * 10, y: -feature.lat * 10 });

const request = (features: LabelFeature[], fields: Partial<PlacementRequest> = {}): PlacementRequest => ({
  features,
  levels: defaultLabelLevels(),
  camera: { lon: 0, lat: 0, height: 1_000_000 },
  rectangle: null,
  multiplier: 1,
  project: flat,
  ...fields,
});

const names = (features: LabelFeature[], fields: Partial<PlacementRequest> = {}) =>
  selectPlaceLabels(request(features, fields)).map((placed) => placed.feature.id);

describe('score', () => {
  it.each([
    [{ lon: 0, lat: 0, priority: 90 }, 0, 0, 90],
    [{ lon: 3, lat: 4, priority: 90 }, 0, 0, 90 - 3.6],
    // Across the antimeridian the distance is 2 degrees.
    [{ lon: -179, lat: 0, priority: 90 }, 179, 0, 90 - 1.44],
    // Far labels are ordered by priority alone.
    [{ lon: 100, lat: 0, priority: 90 }, 0, 0, 52],
  ])('%j from (%f, %f) scores %f', (label, lon, lat, score) => {
    expect(scorePlaceLabel(label, lon, lat)).toBeCloseTo(score, 9);
  });
});

describe('screen boxes', () => {
  it.each([
    [{ level: 'country' as const, name: 'China' }, 1, { left: -77, right: 77, top: -15, bottom: 15 }],
    [{ level: 'region' as const, name: 'A very long region name' }, 1, { left: -138, right: 138, top: -13.5, bottom: 13.5 }],
    [{ level: 'city' as const, name: 'Rome' }, 2, { left: -73.6, right: 73.6, top: -18.4, bottom: 18.4 }],
    [{ level: 'city' as const, name: '上海' }, 1, { left: -12, right: 78, top: -7.5, bottom: 7.5 }],
  ])('%j at multiplier %f spans %j', (fields, multiplier, box) => {
    const result = placeLabelScreenBox(feature('id', fields), 0, 0, multiplier);
    for (const side of ['left', 'right', 'top', 'bottom'] as const) expect(result[side]).toBeCloseTo(box[side], 9);
  });

  it('lets boxes touch without overlapping', () => {
    const a = { left: 0, right: 10, top: 0, bottom: 10 };
    expect(screenBoxesOverlap(a, { left: 10, right: 20, top: 0, bottom: 10 })).toBe(false);
    expect(screenBoxesOverlap(a, { left: 9.9, right: 20, top: 9.9, bottom: 20 })).toBe(true);
  });
});

describe('view rectangle and key', () => {
  const normal = { west: -10 * RAD, south: -5 * RAD, east: 10 * RAD, north: 5 * RAD };
  const crossing = { west: 170 * RAD, south: -5 * RAD, east: -170 * RAD, north: 5 * RAD };
  it.each([
    [0, 0, normal, true],
    [10, 5, normal, true],
    [10.5, 0, normal, false],
    [0, -6, normal, false],
    [175, 0, crossing, true],
    [-175, 0, crossing, true],
    [0, 0, crossing, false],
  ])('(%f, %f) inside %j: %s', (lon, lat, rectangle, inside) => {
    expect(isInViewRectangle(lon, lat, rectangle)).toBe(inside);
  });

  it('has four parts without a rectangle and rounds halves upward', () => {
    expect(placeLabelViewKey({ lon: 6, lat: 1.5, height: 1_000_000 }, null, 1)).toBe('72:100:8:3');
    expect(placeLabelViewKey({ lon: -6, lat: -1.5, height: 0 }, normal, 1.2)).toBe('0:120:-4:0:-2:3:-2:2');
  });
});

describe('greedy selection', () => {
  it('keeps the higher score where two labels collide, and list order on equal scores', () => {
    const low = feature('low', { priority: 40 });
    const high = feature('high', { priority: 60 });
    expect(names([low, high])).toEqual(['high']);
    const first = feature('first');
    const second = feature('second');
    expect(names([first, second])).toEqual(['first']);
  });

  it('filters by level, height range (ends included), landmark ceiling and rectangle', () => {
    const h = 1_000_000;
    const features = [
      feature('edge-max', { maxHeight: h, lon: 0 }),
      feature('edge-min', { minHeight: h, lon: 30 }),
      feature('too-high', { maxHeight: h - 1, lon: 60 }),
      feature('district', { level: 'district', lon: -30 }),
      feature('landmark', { kind: 'landmark', lon: -60 }),
      feature('outside', { lon: 120 }),
    ];
    const rectangle = { west: -90 * RAD, south: -45 * RAD, east: 90 * RAD, north: 45 * RAD };
    expect(names(features, { rectangle, camera: { lon: 0, lat: 0, height: h } }).sort()).toEqual(['edge-max', 'edge-min']);
    expect(names(features, { levels: { district: true }, camera: { lon: 0, lat: 0, height: 600_000 } }).sort()).toEqual([
      'district',
      'edge-max',
      'landmark',
      'outside',
      'too-high',
    ]);
  });

  it('skips labels without a screen position and stops at the limit', () => {
    const many = Array.from({ length: 300 }, (_, i) => feature(`f${i}`, { lon: i * 20, priority: i % 7 }));
    const hidden = feature('hidden', { priority: 99 });
    const chosen = selectPlaceLabels(
      request([hidden, ...many], { project: (f) => (f === hidden ? undefined : flat(f)) }),
    );
    expect(chosen).toHaveLength(120);
    expect(chosen.some((placed) => placed.feature === hidden)).toBe(false);
    const scores = chosen.map((placed) => scorePlaceLabel(placed.feature, 0, 0));
    for (let i = 1; i < scores.length; i += 1) expect(scores[i]).toBeLessThanOrEqual(scores[i - 1]);
  });

  it('places the built-ins apart over China from 3,000 km', () => {
    const chosen = selectPlaceLabels(
      request([...builtInPlaceLabels], { camera: { lon: 104, lat: 35, height: 3_000_000 }, project: (f) => ({ x: f.lon * 30, y: -f.lat * 30 }) }),
    );
    const ids = chosen.map((placed) => placed.feature.id);
    expect(ids[0]).toBe('country-china');
    expect(ids).toContain('city-beijing');
    // Shanghai is a landmark, above its 620 km ceiling here.
    expect(ids).not.toContain('city-shanghai');
    const boxes = chosen.map((placed) => placeLabelScreenBox(placed.feature, placed.x, placed.y, 1));
    for (let i = 0; i < boxes.length; i += 1) for (let j = i + 1; j < boxes.length; j += 1) expect(screenBoxesOverlap(boxes[i], boxes[j])).toBe(false);
  });
});
