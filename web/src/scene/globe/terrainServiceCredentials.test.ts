// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { memoryCredentialStore, type CredentialStore } from '../../kit/settings/credentialStore';
import {
  TERRAIN_SERVICE_STORAGE_KEY,
  TERRAIN_TOKEN_SECRET_NAMES,
  createTerrainServiceState,
  type TerrainPreferences,
} from './terrainServiceSettings';

function memoryStorage(initial?: unknown) {
  const data = new Map<string, string>();
  if (initial !== undefined) data.set(TERRAIN_SERVICE_STORAGE_KEY, JSON.stringify(initial));
  return {
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
    text: () => data.get(TERRAIN_SERVICE_STORAGE_KEY) ?? '',
  };
}

/** A keyring stand-in: the memory store, reporting itself persistent. */
function keyring(persistent = true): CredentialStore {
  return { ...memoryCredentialStore(), persistent };
}

function setup(stored: unknown, credentials: CredentialStore) {
  const storage = memoryStorage(stored);
  const patches: Partial<TerrainPreferences>[] = [];
  const defaults: string[] = [];
  const state = createTerrainServiceState({
    storage,
    credentials,
    setPreferences: (patch) => patches.push(patch),
    setDefaultAccessToken: (token) => defaults.push(token),
    builtInDefaultAccessToken: 'builtin',
  });
  return { storage, state, patches, defaults };
}

describe('access tokens in the credential store', () => {
  it('keeps typed tokens out of local storage and reads them back at the next start', async () => {
    const credentials = keyring();
    const first = setup(undefined, credentials);
    first.state.selectTerrainSource('maptiler-terrain');
    first.state.setTerrainAccessToken('maptiler-secret');
    first.state.setCesiumIonToken('ion-secret');
    first.state.setGeovisEarthToken('geovis-secret');
    await first.state.tokensSaved();
    expect(first.storage.text()).not.toMatch(/secret/);
    expect(await credentials.get(TERRAIN_TOKEN_SECRET_NAMES['maptiler-terrain'])).toBe('maptiler-secret');

    const next = setup(JSON.parse(first.storage.text()), credentials);
    expect(next.state.getTerrainAccessToken()).toBe('');
    await next.state.loadStoredTokens();
    expect(next.state.preferences()).toMatchObject({
      terrainSource: 'maptiler-terrain',
      terrainAccessToken: 'maptiler-secret',
      cesiumIonToken: 'ion-secret',
      geovisEarthToken: 'geovis-secret',
    });
    expect(next.patches.at(-1)).toMatchObject({ terrainAccessToken: 'maptiler-secret', cesiumIonToken: 'ion-secret' });
    expect(next.defaults).toEqual(['ion-secret']);
  });

  it('moves tokens an older build left in local storage, once', async () => {
    const credentials = keyring();
    const legacy = { source: 'cesium-world-terrain', tokens: { 'cesium-world-terrain': 'old-ion', 'maptiler-terrain': 'old-mt' } };
    const { storage, state } = setup(legacy, credentials);
    await state.loadStoredTokens();
    expect(JSON.parse(storage.text())).toMatchObject({ source: 'cesium-world-terrain', tokens: {} });
    expect(await credentials.get(TERRAIN_TOKEN_SECRET_NAMES['cesium-world-terrain'])).toBe('old-ion');
    expect(await credentials.get(TERRAIN_TOKEN_SECRET_NAMES['maptiler-terrain'])).toBe('old-mt');
    expect(state.getTerrainAccessToken()).toBe('old-ion');
  });

  it('keeps a token typed while the stored ones load', async () => {
    const credentials = keyring();
    await credentials.set(TERRAIN_TOKEN_SECRET_NAMES['cesium-world-terrain'], 'stored-ion');
    const { state, defaults } = setup(undefined, credentials);
    const loading = state.loadStoredTokens();
    state.setCesiumIonToken('typed-ion');
    await loading;
    await state.tokensSaved();
    expect(state.getCesiumIonToken()).toBe('typed-ion');
    expect(defaults).toEqual(['typed-ion']);
    expect(await credentials.get(TERRAIN_TOKEN_SECRET_NAMES['cesium-world-terrain'])).toBe('typed-ion');
  });

  it('without a keyring, leaves an old token in local storage instead of losing it, and adds none', async () => {
    const credentials = keyring(false);
    const { storage, state } = setup({ tokens: { 'maptiler-terrain': 'old-mt' } }, credentials);
    await state.loadStoredTokens();
    state.selectTerrainSource('maptiler-terrain');
    expect(state.getTerrainAccessToken()).toBe('old-mt');
    state.setGeovisEarthToken('session-only');
    await state.tokensSaved();
    expect(JSON.parse(storage.text()).tokens).toEqual({ 'maptiler-terrain': 'old-mt' });
    // Replacing the old token takes it out of local storage.
    state.setTerrainAccessToken('new-mt');
    expect(JSON.parse(storage.text()).tokens).toEqual({});
    expect(state.getTerrainAccessToken()).toBe('new-mt');
  });
});
