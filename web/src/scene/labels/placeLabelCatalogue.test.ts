import { describe, expect, it } from 'vitest';
import {
  builtInPlaceLabels,
  isLandmarkLabel,
  isUsablePlaceLabelName,
  labelFeaturesFromAsset,
  landmarkIconCategory,
  landmarkMaxCameraHeight,
  mergeLabelLevels,
  type LabelFeature,
} from './placeLabelCatalogue';

const feature = (fields: Partial<LabelFeature>): LabelFeature => ({
  id: 'x',
  name: 'Somewhere',
  lon: 0,
  lat: 0,
  level: 'city',
  priority: 50,
  minHeight: 0,
  maxHeight: 1e7,
  ...fields,
});

describe('built-in labels', () => {
  it('are 51 unique labels, China first and the Indian Ocean last', () => {
    expect(builtInPlaceLabels).toHaveLength(51);
    expect(new Set(builtInPlaceLabels.map((label) => label.id)).size).toBe(51);
    expect(builtInPlaceLabels[0]).toMatchObject({ id: 'country-china', name: '中国', level: 'country', priority: 100 });
    expect(builtInPlaceLabels[50]).toMatchObject({ id: 'natural-indian-ocean', minHeight: 7_000_000, maxHeight: 52_000_000 });
  });

  it('make exactly the five named labels landmarks by their characters', () => {
    const landmarks = builtInPlaceLabels.filter(isLandmarkLabel).map((label) => label.name);
    expect(landmarks.sort()).toEqual(['上海', '塔克拉玛干沙漠', '昆仑山', '祁连山', '青海'].sort());
  });
});

describe('usable names', () => {
  it.each([
    ['Line 3', false],
    ['point_7', false],
    ['LINE', false],
    ['line-2', false],
    ['Point.4', false],
    ['  ', false],
    ['Lineage', true],
    ['Pointe-Noire', true],
    ['北京', true],
  ])('%j usable: %s', (name, usable) => {
    expect(isUsablePlaceLabelName(name)).toBe(usable);
  });

  it('drops Latin initials only when asked', () => {
    expect(isUsablePlaceLabelName('Paris', { rejectLatinInitial: true })).toBe(false);
    expect(isUsablePlaceLabelName('巴黎', { rejectLatinInitial: true })).toBe(true);
    expect(isUsablePlaceLabelName('Paris')).toBe(true);
  });
});

describe('level switches', () => {
  it.each([
    [undefined, { country: true, region: true, capital: true, city: true, district: false, natural: true }],
    [{ district: true, city: false }, { country: true, region: true, capital: true, city: false, district: true, natural: true }],
    // Only exactly false turns a level off.
    [{ city: 0, natural: null }, { country: true, region: true, capital: true, city: true, district: false, natural: true }],
    [[false], { country: true, region: true, capital: true, city: true, district: false, natural: true }],
  ])('%j merges to the defaults', (stored, expected) => {
    expect(mergeLabelLevels(stored)).toEqual(expected);
  });
});

describe('landmark rules', () => {
  it.each([
    [{ kind: 'landmark' as const, name: 'X' }, true],
    [{ id: 'pack-geonames-landmarks-1', name: 'Plain' }, true],
    [{ id: 'wikidata-q1', name: 'Plain' }, true],
    [{ name: '西湖' }, true],
    [{ name: 'Lake Plain' }, false],
  ])('%j is a landmark: %s', (fields, expected) => {
    expect(isLandmarkLabel(feature(fields))).toBe(expected);
  });

  it.each([
    ['a-wikidata-geonames', 520_000],
    ['geonames-1', 760_000],
    ['city-shanghai', 620_000],
  ])('%s has a ceiling of %i m', (id, ceiling) => {
    expect(landmarkMaxCameraHeight({ id })).toBe(ceiling);
  });

  it.each([
    ['泰山', 'mountain'],
    ['Mount Fuji', 'mountain'],
    ['西湖', 'water'],
    ['Lake Baikal', 'water'],
    ['故宫', 'building'],
    ['Summer Palace', 'building'],
    ['博物馆', 'heritage'],
    ['Hyde Park', 'heritage'],
    ['Somewhere', 'place'],
  ])('%s gets the %s icon', (name, category) => {
    expect(landmarkIconCategory({ name })).toBe(category);
  });
});

describe('labels of GeoJSON assets', () => {
  const asset = (features: unknown[], name = 'provinces.geojson') => ({
    id: 'asset-1',
    name,
    kind: 'geojson',
    sourceText: JSON.stringify({ type: 'FeatureCollection', features }),
  });
  const polygon = { type: 'Polygon', coordinates: [[[100, 20], [110, 20], [110, 30], [100, 30], [100, 20]]] };
  const point = { type: 'Point', coordinates: [116, 40] };

  it('takes levels, ids and priorities from the code', () => {
    const labels = labelFeaturesFromAsset(
      asset([
        { type: 'Feature', properties: { name: '北京市', adcode: 110000 }, geometry: polygon },
        { type: 'Feature', properties: { name: '市辖区', adcode: '110100' }, geometry: polygon },
        { type: 'Feature', properties: { name: '东城区', adcode: 110101 }, geometry: polygon },
        { type: 'Feature', properties: { name: '东城区', adcode: 110101 }, geometry: polygon },
      ]),
    );
    expect(labels.map((label) => [label.id, label.level, label.priority])).toEqual([
      ['asset-label-asset-1-110000', 'region', 84],
      ['asset-label-asset-1-110100', 'city', 74 - 0.35 + 2],
      ['asset-label-asset-1-110101', 'district', 64 - 0.7 + 2],
      ['asset-label-asset-1-110101', 'district', 64 - 1.05 + 2],
    ]);
    expect(labels[0]).toMatchObject({ minHeight: 120_000, maxHeight: 9_000_000 });
  });

  it('falls back to the asset name, the bounding box and the geometry for the level', () => {
    const labels = labelFeaturesFromAsset(
      asset([
        { type: 'Feature', properties: { name: 42 }, geometry: polygon },
        { type: 'Feature', properties: { name: 'Spot', center: '116.4, 39.9' }, geometry: point },
        { type: 'Feature', properties: { name: 'Half', center: [116.4] }, geometry: polygon },
        { type: 'Feature', properties: { name: 'Line 4' }, geometry: polygon },
        { type: 'Feature', properties: { name: 'Nowhere' }, geometry: null },
      ]),
    );
    expect(labels.map((label) => [label.name, label.lon, label.lat, label.level, label.id])).toEqual([
      ['provinces', 105, 25, 'region', 'asset-label-asset-1-0'],
      ['Spot', 116.4, 39.9, 'city', 'asset-label-asset-1-1'],
      ['Half', 105, 25, 'region', 'asset-label-asset-1-2'],
    ]);
  });

  it('labels a feature whose code is a list nested thousands deep, by its index', () => {
    const depth = 200_000;
    const feature = `{"type":"Feature","properties":{"name":"Deep","adcode":${'['.repeat(depth)}${']'.repeat(depth)}},"geometry":${JSON.stringify(point)}}`;
    const labels = labelFeaturesFromAsset({ id: 'a', name: 'x.geojson', kind: 'geojson', sourceText: `{"type":"FeatureCollection","features":[${feature}]}` });
    expect(labels.map((label) => [label.name, label.id, label.level])).toEqual([['Deep', 'asset-label-a-0', 'city']]);
  });

  it('gives nothing for text that is not JSON or no text', () => {
    expect(labelFeaturesFromAsset({ id: 'a', name: 'x', kind: 'geojson', sourceText: '{oops' })).toEqual([]);
    expect(labelFeaturesFromAsset({ id: 'a', name: 'x', kind: 'geojson' })).toEqual([]);
  });
});
