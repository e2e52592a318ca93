// The one globe viewer: no CesiumJS widgets, drawn only on request, with a
// drawing buffer that stays readable for thumbnails and export frames.
import type * as CesiumTypes from 'cesium';
import { globeEndpoints, ionServer, serverKey, SERVICE_PATHS, type GlobeEndpoints } from '../../model/endpoints';

export const VIEWER_OPTIONS = {
  animation: false,
  baseLayerPicker: false,
  fullscreenButton: false,
  geocoder: false,
  homeButton: false,
  infoBox: false,
  navigationHelpButton: false,
  sceneModePicker: false,
  selectionIndicator: false,
  timeline: false,
  baseLayer: false,
  shouldAnimate: true,
  requestRenderMode: true,
  maximumRenderTimeChange: Number.POSITIVE_INFINITY,
  useBrowserRecommendedResolution: false,
  contextOptions: {
    webgl: { antialias: true, powerPreference: 'high-performance', preserveDrawingBuffer: true },
  },
} as const;

export const SCENE_TUNING = {
  maximumRequests: 36,
  maximumRequestsPerServer: 10,
  resolutionScale: 1,
  msaaSamples: 4,
  maximumScreenSpaceError: 1.7,
  tileCacheSize: 1000,
  loadingDescendantLimit: 48,
} as const;

/** Per-server request limits for the busiest tile services. */
export function perServerRequestLimits(endpoints: GlobeEndpoints): Record<string, number> {
  const entries: [string, number][] = [
    [endpoints.cesiumIonApi, 12],
    [endpoints.cesiumIonAssets, 12],
    [endpoints.arcgisOnline + SERVICE_PATHS.arcgisBoundariesPlaces, 10],
    [endpoints.geovisEarthTiles, 10],
    [endpoints.geovisEarthLabelTiles, 10],
  ];
  const limits: Record<string, number> = {};
  for (const [address, limit] of entries) {
    const key = serverKey(address);
    if (key) limits[key] = limit;
  }
  return limits;
}

export function tuneSceneRendering(viewer: CesiumTypes.Viewer, endpoints: GlobeEndpoints = globeEndpoints()): void {
  const scheduler = Cesium.RequestScheduler;
  scheduler.throttleRequests = true;
  scheduler.maximumRequests = SCENE_TUNING.maximumRequests;
  scheduler.maximumRequestsPerServer = SCENE_TUNING.maximumRequestsPerServer;
  Object.assign(scheduler.requestsByServer, perServerRequestLimits(endpoints));

  viewer.resolutionScale = SCENE_TUNING.resolutionScale;
  const { scene } = viewer;
  const { globe } = scene;
  globe.depthTestAgainstTerrain = true;
  scene.highDynamicRange = true;
  scene.postProcessStages.fxaa.enabled = false;
  scene.msaaSamples = SCENE_TUNING.msaaSamples;
  globe.maximumScreenSpaceError = SCENE_TUNING.maximumScreenSpaceError;
  globe.tileCacheSize = SCENE_TUNING.tileCacheSize;
  globe.loadingDescendantLimit = SCENE_TUNING.loadingDescendantLimit;
  globe.preloadAncestors = true;
  globe.preloadSiblings = false;
}

/** The tuning under the name the composition root uses. */
export const tuneViewer = tuneSceneRendering;

/**
 * Creates the viewer in the container and tunes it. Cesium ion requests go to
 * the endpoint table's server; no imagery or terrain is added here.
 */
export function createGlobeViewer(
  container: Element | string,
  endpoints: GlobeEndpoints = globeEndpoints(),
  extraOptions: CesiumTypes.Viewer.ConstructorOptions = {},
): CesiumTypes.Viewer {
  Cesium.Ion.defaultServer = ionServer(endpoints);
  const viewer = new Cesium.Viewer(container, {
    ...VIEWER_OPTIONS,
    ...extraOptions,
  });
  tuneSceneRendering(viewer, endpoints);
  return viewer;
}
