// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  TERRAIN_SERVICE_STORAGE_KEY,
  createTerrainServiceState,
  loadTerrainServiceSettings,
  normalizeIonImageryAssetId,
  type TerrainPreferences,
} from './terrainServiceSettings';

function memoryStorage(initial?: unknown) {
  const data = new Map<string, string>();
  if (initial !== undefined) data.set(TERRAIN_SERVICE_STORAGE_KEY, typeof initial === 'string' ? initial : JSON.stringify(initial));
  return {
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
    stored: () => JSON.parse(data.get(TERRAIN_SERVICE_STORAGE_KEY) ?? 'null'),
  };
}

describe('loading the stored record', () => {
  it.each([
    ['absent', undefined],
    ['invalid JSON', '{nope'],
    ['not an object', '42'],
  ])('gives the defaults when %s', (_label, stored) => {
    expect(loadTerrainServiceSettings(memoryStorage(stored))).toEqual({
      source: 'arcgis-world-elevation',
      customUrl: '',
      tokens: {},
      ionImageryAssetId: '2',
    });
  });

  it('drops unknown or non-text tokens, trims the rest and normalises the source', () => {
    const loaded = loadTerrainServiceSettings(
      memoryStorage({
        source: 'mars-terrain',
        customUrl: '  https://127.0.0.1/t/  ',
        tokens: { 'maptiler-terrain': ' key ', bogus: 'x', 'geovisearth-terrain': 5 },
        ionImageryAssetId: '3',
      }),
    );
    expect(loaded).toEqual({
      source: 'arcgis-world-elevation',
      customUrl: 'https://127.0.0.1/t/',
      tokens: { 'maptiler-terrain': 'key' },
      ionImageryAssetId: '3',
    });
  });

  it.each([
    ['0', '2'],
    ['-3', '2'],
    ['2.5', '2'],
    ['word', '2'],
    [' 17 ', '17'],
    [undefined, '2'],
    ['9007199254740993', '2'],
  ])('normalizeIonImageryAssetId(%j) = %s', (value, want) => {
    expect(normalizeIonImageryAssetId(value)).toBe(want);
  });
});

describe('the working copies and setters', () => {
  function setup(stored?: unknown) {
    const storage = memoryStorage(stored);
    const prefs: Partial<TerrainPreferences> = {};
    const defaults: string[] = [];
    const state = createTerrainServiceState({
      storage,
      setPreferences: (patch) => Object.assign(prefs, patch),
      setDefaultAccessToken: (t) => defaults.push(t),
      builtInDefaultAccessToken: 'BUILT-IN',
    });
    return { storage, prefs, defaults, state };
  }

  it('shares the ion token between terrain, imagery and the default access token', () => {
    const { state, prefs, defaults, storage } = setup();
    state.selectTerrainSource('cesium-world-terrain');
    state.setTerrainAccessToken(' ion-token ');
    expect(state.getCesiumIonToken()).toBe(' ion-token ');
    expect(prefs.cesiumIonToken).toBe(' ion-token ');
    expect(defaults.at(-1)).toBe('ion-token');
    state.setCesiumIonToken('   ');
    expect(defaults.at(-1)).toBe('BUILT-IN');
    expect(prefs.terrainAccessToken).toBe('   ');
    expect(storage.stored().tokens['cesium-world-terrain']).toBe('   ');
  });

  it('shares the GEOVIS token through either field', () => {
    const { state, prefs } = setup();
    state.setGeovisEarthToken('g1');
    expect(prefs.terrainAccessToken).toBeUndefined();
    state.selectTerrainSource('geovisearth-terrain');
    expect(prefs.terrainAccessToken).toBe('g1');
    state.setTerrainAccessToken('g2');
    expect(state.getGeovisEarthToken()).toBe('g2');
    expect(prefs.geovisEarthToken).toBe('g2');
  });

  it('shows the stored token of a newly selected source, empty when none', () => {
    const { state, prefs } = setup({ source: 'maptiler-terrain', tokens: { 'maptiler-terrain': 'mk' } });
    expect(state.getTerrainAccessToken()).toBe('mk');
    state.selectTerrainSource('custom-quantized-mesh');
    expect(prefs.terrainAccessToken).toBe('');
    state.selectTerrainSource('nonsense');
    expect(state.getTerrainSource()).toBe('arcgis-world-elevation');
  });

  it('keeps a typed asset id in use but stores it normalised', () => {
    const { state, storage } = setup();
    state.setCesiumIonImageryAssetId('2.5');
    expect(state.getCesiumIonImageryAssetId()).toBe('2.5');
    expect(storage.stored().ionImageryAssetId).toBe('2');
  });

  it('sets the default access token at start-up only when an ion token is stored', () => {
    const withToken = setup({ tokens: { 'cesium-world-terrain': 'abc' } });
    withToken.state.applyStoredDefaultAccessToken();
    expect(withToken.defaults).toEqual(['abc']);
    const without = setup();
    without.state.applyStoredDefaultAccessToken();
    expect(without.defaults).toEqual([]);
  });
});
