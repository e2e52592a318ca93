// Device settings of the map services: the terrain source, the custom terrain
// address, the access tokens and the Cesium ion imagery asset. They are never
// written into a project file. Given a credential store, the access tokens live
// there and local storage keeps only the rest (tokens an older build left in
// local storage are moved over once).

import { SECRET_NAMES, type CredentialStore } from '../../kit/settings/credentialStore';

export const TERRAIN_SERVICE_STORAGE_KEY = 'vistaroam.terrain-service.v1';

export const TERRAIN_SOURCE_IDS = [
  'arcgis-world-elevation',
  'geovisearth-terrain',
  'cesium-world-terrain',
  'maptiler-terrain',
  'custom-quantized-mesh',
] as const;

export type TerrainSourceId = (typeof TERRAIN_SOURCE_IDS)[number];

export interface TerrainServiceSettings {
  source: TerrainSourceId;
  customUrl: string;
  tokens: Partial<Record<TerrainSourceId, string>>;
  ionImageryAssetId: string;
}

export const DEFAULT_ION_IMAGERY_ASSET_ID = '2';

/** The credential name of each source's access token. */
export const TERRAIN_TOKEN_SECRET_NAMES: Record<TerrainSourceId, string> = {
  'arcgis-world-elevation': `${SECRET_NAMES.terrainAccessToken}.arcgis-world-elevation`,
  'geovisearth-terrain': SECRET_NAMES.geovisEarthToken,
  'cesium-world-terrain': SECRET_NAMES.cesiumIonToken,
  'maptiler-terrain': `${SECRET_NAMES.terrainAccessToken}.maptiler-terrain`,
  'custom-quantized-mesh': `${SECRET_NAMES.terrainAccessToken}.custom-quantized-mesh`,
};

export function isTerrainSourceId(value: unknown): value is TerrainSourceId {
  return typeof value === 'string' && (TERRAIN_SOURCE_IDS as readonly string[]).includes(value);
}

export function normalizeTerrainSource(id: unknown): TerrainSourceId {
  return isTerrainSourceId(id) ? id : 'arcgis-world-elevation';
}

/** The text of a positive safe integer, else "2". */
export function normalizeIonImageryAssetId(value: unknown): string {
  const n = Number(String(value ?? DEFAULT_ION_IMAGERY_ASSET_ID).trim());
  return Number.isSafeInteger(n) && n > 0 ? String(n) : DEFAULT_ION_IMAGERY_ASSET_ID;
}

export function defaultTerrainServiceSettings(): TerrainServiceSettings {
  return { source: 'arcgis-world-elevation', customUrl: '', tokens: {}, ionImageryAssetId: DEFAULT_ION_IMAGERY_ASSET_ID };
}

type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem'>;

function pageStorage(): KeyValueStorage | null {
  try {
    return typeof localStorage !== 'undefined' ? localStorage : null;
  } catch {
    return null;
  }
}

export function loadTerrainServiceSettings(storage: KeyValueStorage | null = pageStorage()): TerrainServiceSettings {
  let stored: unknown;
  try {
    const text = storage?.getItem(TERRAIN_SERVICE_STORAGE_KEY);
    if (text === null || text === undefined) return defaultTerrainServiceSettings();
    stored = JSON.parse(text);
  } catch {
    return defaultTerrainServiceSettings();
  }
  if (typeof stored !== 'object' || stored === null) return defaultTerrainServiceSettings();
  const record = stored as Record<string, unknown>;
  const tokens: TerrainServiceSettings['tokens'] = {};
  if (typeof record.tokens === 'object' && record.tokens !== null) {
    for (const [id, token] of Object.entries(record.tokens)) {
      if (isTerrainSourceId(id) && typeof token === 'string') tokens[id] = token.trim();
    }
  }
  return {
    source: normalizeTerrainSource(record.source),
    customUrl: typeof record.customUrl === 'string' ? record.customUrl.trim() : '',
    tokens,
    ionImageryAssetId: normalizeIonImageryAssetId(record.ionImageryAssetId),
  };
}

export function saveTerrainServiceSettings(
  settings: TerrainServiceSettings,
  storage: KeyValueStorage | null = pageStorage(),
): void {
  const record = {
    source: normalizeTerrainSource(settings.source),
    customUrl: settings.customUrl.trim(),
    tokens: settings.tokens,
    ionImageryAssetId: normalizeIonImageryAssetId(settings.ionImageryAssetId),
  };
  try {
    storage?.setItem(TERRAIN_SERVICE_STORAGE_KEY, JSON.stringify(record));
  } catch (error) {
    // A full or blocked storage keeps the working copies for this session.
    console.warn('Terrain service settings could not be stored', error instanceof Error ? error.name : error);
  }
}

/** Preference mirrors of the settings drawer. */
export interface TerrainPreferences {
  terrainSource: TerrainSourceId;
  terrainServiceUrl: string;
  terrainAccessToken: string;
  cesiumIonToken: string;
  geovisEarthToken: string;
  cesiumIonImageryAssetId: string;
}

export interface TerrainServiceStateDeps {
  storage?: KeyValueStorage | null;
  /** Mirrors changed values into the store's preferences. */
  setPreferences(patch: Partial<TerrainPreferences>): void;
  /** Sets CesiumJS's default access token. */
  setDefaultAccessToken(token: string): void;
  /** CesiumJS's own default access token, taken before any token of ours was set. */
  builtInDefaultAccessToken: string;
  /** Where the access tokens are kept; without it they stay in local storage. */
  credentials?: CredentialStore;
}

/**
 * The composition root's working copies of the terrain service settings with
 * their getters and setters. No setter reloads a provider.
 */
export function createTerrainServiceState(deps: TerrainServiceStateDeps) {
  const storage = deps.storage === undefined ? pageStorage() : deps.storage;
  const loaded = loadTerrainServiceSettings(storage);
  let source = loaded.source;
  let customUrl = loaded.customUrl;
  const tokens = { ...loaded.tokens };
  let ionImageryAssetId = loaded.ionImageryAssetId;

  const credentials = deps.credentials;
  const edited = new Set<TerrainSourceId>();
  // Without a keyring behind the credential store, a token an older build left
  // in local storage stays there until replaced (moving it into memory would
  // lose it at the next start); a new token never goes there.
  const storedTokens = (): TerrainServiceSettings['tokens'] => {
    if (!credentials) return tokens;
    if (credentials.persistent) return {};
    return Object.fromEntries(Object.entries(loaded.tokens).filter(([id]) => !edited.has(id as TerrainSourceId)));
  };
  const persist = () =>
    saveTerrainServiceSettings({ source, customUrl, tokens: storedTokens(), ionImageryAssetId }, storage);
  // Token writes run one after another, so the last one typed is the one kept.
  let tokenWrites: Promise<void> = Promise.resolve();
  const storeToken = (id: TerrainSourceId, text: string) => {
    edited.add(id);
    if (!credentials) return;
    tokenWrites = tokenWrites
      .catch(() => undefined)
      .then(() => credentials.set(TERRAIN_TOKEN_SECRET_NAMES[id], text.trim()));
  };
  const applyDefaultAccessToken = (token: string) => deps.setDefaultAccessToken(token.trim() || deps.builtInDefaultAccessToken);
  const tokenOf = (id: TerrainSourceId) => tokens[id] ?? '';

  const state = {
    getTerrainSource: () => source,
    getTerrainServiceUrl: () => customUrl,
    getTerrainAccessToken: () => tokenOf(source),
    getCesiumIonToken: () => tokenOf('cesium-world-terrain'),
    getGeovisEarthToken: () => tokenOf('geovisearth-terrain'),
    getCesiumIonImageryAssetId: () => ionImageryAssetId,
    persistTerrainService: persist,

    preferences(): TerrainPreferences {
      return {
        terrainSource: source,
        terrainServiceUrl: customUrl,
        terrainAccessToken: state.getTerrainAccessToken(),
        cesiumIonToken: state.getCesiumIonToken(),
        geovisEarthToken: state.getGeovisEarthToken(),
        cesiumIonImageryAssetId: ionImageryAssetId,
      };
    },

    /**
     * Reads the tokens from the credential store (after moving any left in
     * local storage there), mirrors them into the preferences and applies the
     * ion token. Tokens typed in the meantime are kept. Resolves at once
     * without a credential store.
     */
    async loadStoredTokens(): Promise<void> {
      if (!credentials) return;
      const legacy = Object.entries(loaded.tokens).filter(([, token]) => token) as [TerrainSourceId, string][];
      if (credentials.persistent && legacy.length) {
        for (const [id, token] of legacy) {
          if (!edited.has(id)) await credentials.set(TERRAIN_TOKEN_SECRET_NAMES[id], token);
        }
        persist();
      }
      // One keyring read per service, all at once: start-up waits for them.
      const stored = await Promise.all(TERRAIN_SOURCE_IDS.map((id) => credentials.get(TERRAIN_TOKEN_SECRET_NAMES[id])));
      TERRAIN_SOURCE_IDS.forEach((id, i) => {
        if (!edited.has(id) && stored[i]) tokens[id] = stored[i];
      });
      deps.setPreferences({
        terrainAccessToken: tokenOf(source),
        cesiumIonToken: tokenOf('cesium-world-terrain'),
        geovisEarthToken: tokenOf('geovisearth-terrain'),
      });
      if (!edited.has('cesium-world-terrain')) state.applyStoredDefaultAccessToken();
    },

    /** Resolves when the token writes so far have reached the credential store. */
    tokensSaved: (): Promise<void> => tokenWrites.catch(() => undefined),

    /** At start-up: the stored ion token becomes the default access token when set. */
    applyStoredDefaultAccessToken(): void {
      const stored = state.getCesiumIonToken().trim();
      if (stored) deps.setDefaultAccessToken(stored);
    },

    selectTerrainSource(id: unknown): void {
      source = normalizeTerrainSource(id);
      deps.setPreferences({ terrainSource: source, terrainAccessToken: tokenOf(source) });
      persist();
    },

    setTerrainServiceUrl(text: string): void {
      customUrl = text;
      deps.setPreferences({ terrainServiceUrl: text });
      persist();
    },

    setTerrainAccessToken(text: string): void {
      tokens[source] = text;
      storeToken(source, text);
      const patch: Partial<TerrainPreferences> = { terrainAccessToken: text };
      if (source === 'cesium-world-terrain') {
        applyDefaultAccessToken(text);
        patch.cesiumIonToken = text;
      } else if (source === 'geovisearth-terrain') {
        patch.geovisEarthToken = text;
      }
      deps.setPreferences(patch);
      persist();
    },

    setCesiumIonToken(text: string): void {
      tokens['cesium-world-terrain'] = text;
      storeToken('cesium-world-terrain', text);
      applyDefaultAccessToken(text);
      deps.setPreferences({ cesiumIonToken: text, ...(source === 'cesium-world-terrain' ? { terrainAccessToken: text } : {}) });
      persist();
    },

    setGeovisEarthToken(text: string): void {
      tokens['geovisearth-terrain'] = text;
      storeToken('geovisearth-terrain', text);
      deps.setPreferences({ geovisEarthToken: text, ...(source === 'geovisearth-terrain' ? { terrainAccessToken: text } : {}) });
      persist();
    },

    /** Kept as typed until the next start; validated when used and normalised when stored. */
    setCesiumIonImageryAssetId(text: string): void {
      ionImageryAssetId = text;
      deps.setPreferences({ cesiumIonImageryAssetId: text });
      persist();
    },
  };
  return state;
}

export type TerrainServiceState = ReturnType<typeof createTerrainServiceState>;
