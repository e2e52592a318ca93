// The globe's part of start-up, in the order the scene relies on: device
// settings first (keeping CesiumJS's own default token), then the tile cache,
// the stored ion token, custom materials and finally the tuned viewer. The
// shell must have rendered the viewer's container before this runs.
import type * as CesiumTypes from 'cesium';
import { globeEndpoints, type GlobeEndpoints } from '../../model/endpoints';
import { createTerrainServiceState, type TerrainPreferences, type TerrainServiceState } from './terrainServiceSettings';
import { installTileRequestCache } from './tileRequestCache';
import { createGlobeViewer } from './viewerSetup';

export interface GlobeStartupOptions {
  container: Element | string;
  setPreferences(patch: Partial<TerrainPreferences>): void;
  /** Registers the custom overlay materials; runs before the viewer is made. */
  registerOverlayMaterials?(): void;
  storage?: Pick<Storage, 'getItem' | 'setItem'> | null;
  endpoints?: GlobeEndpoints;
  viewerOptions?: CesiumTypes.Viewer.ConstructorOptions;
}

export interface GlobeStartup {
  viewer: CesiumTypes.Viewer;
  terrain: TerrainServiceState;
  /** CesiumJS's own default access token, restored when the ion token is cleared. */
  builtInDefaultAccessToken: string;
}

export function startGlobe(options: GlobeStartupOptions): GlobeStartup {
  const builtInDefaultAccessToken = Cesium.Ion.defaultAccessToken;
  const terrain = createTerrainServiceState({
    storage: options.storage,
    setPreferences: options.setPreferences,
    setDefaultAccessToken: (token) => {
      Cesium.Ion.defaultAccessToken = token;
    },
    builtInDefaultAccessToken,
  });
  installTileRequestCache();
  terrain.applyStoredDefaultAccessToken();
  options.registerOverlayMaterials?.();
  const viewer = createGlobeViewer(options.container, options.endpoints ?? globeEndpoints(), options.viewerOptions);
  return { viewer, terrain, builtInDefaultAccessToken };
}
