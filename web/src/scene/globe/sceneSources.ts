// Base imagery, the place-label layer, terrain and 3-D buildings, each from one
// of several outside services, with fallbacks, request tickets (the last call
// wins) and the imagery styling (saturation and the antique map style).
import type * as CesiumTypes from 'cesium';
import { globeEndpoints, ionServer, SERVICE_PATHS, type GlobeEndpoints } from '../../model/endpoints';
import type { TerrainSourceId } from './terrainServiceSettings';

export const IMAGERY_SOURCE_IDS = [
  'arcgis-world-imagery',
  'cesium-ion-imagery',
  'geovisearth-imagery',
  'gaode-satellite',
  'osm',
] as const;
export type ImagerySourceId = (typeof IMAGERY_SOURCE_IDS)[number];
export type PlaceLabelSourceId = 'arcgis-boundaries-places' | 'geovisearth-imagery-labels';
export type MapStyle = 'default' | 'antique';

export const IMAGERY_SOURCE_LABEL_KEYS: Record<ImagerySourceId, string> = {
  'arcgis-world-imagery': 'arcgisWorldImagery',
  'cesium-ion-imagery': 'ionAerial',
  'geovisearth-imagery': 'geovisEarthImagery',
  'gaode-satellite': 'gaodeSatellite',
  osm: 'openStreetMap',
};

export const PLACE_LABEL_SOURCE_LABEL_KEYS: Record<PlaceLabelSourceId, string> = {
  'arcgis-boundaries-places': 'arcgisPlaceLabels',
  'geovisearth-imagery-labels': 'geovisEarthImageryLabels',
};

export const TERRAIN_SOURCE_LABEL_KEYS: Record<TerrainSourceId, string> = {
  'arcgis-world-elevation': 'terrainSourceArcgis',
  'geovisearth-terrain': 'terrainSourceGeovisEarth',
  'cesium-world-terrain': 'terrainSourceCesium',
  'maptiler-terrain': 'terrainSourceMaptiler',
  'custom-quantized-mesh': 'terrainSourceCustom',
};

export function normalizeImagerySource(id: unknown): ImagerySourceId {
  return (IMAGERY_SOURCE_IDS as readonly unknown[]).includes(id) ? (id as ImagerySourceId) : 'arcgis-world-imagery';
}

export function normalizePlaceLabelsSource(id: unknown): PlaceLabelSourceId {
  return id === 'geovisearth-imagery-labels' ? id : 'arcgis-boundaries-places';
}

export function imagerySourceLabelKey(id: unknown): string {
  return IMAGERY_SOURCE_LABEL_KEYS[normalizeImagerySource(id)];
}

/** Any id that is no terrain source gets the custom service's label. */
export function terrainSourceLabelKey(id: unknown): string {
  return TERRAIN_SOURCE_LABEL_KEYS[id as TerrainSourceId] ?? TERRAIN_SOURCE_LABEL_KEYS['custom-quantized-mesh'];
}

export const LABEL_LAYER_ALPHA = 0.92;
export const ANTIQUE_STAGE_NAME = 'vistaroam-antique-map-style';
export const ANTIQUE_BASE_COLOR = '#c8c2b4';

export const ANTIQUE_FRAGMENT_SHADER = `
uniform sampler2D colorTexture;
in vec2 v_textureCoordinates;
void main() {
  vec4 c = texture(colorTexture, v_textureCoordinates);
  vec3 sepia = min(vec3(
    dot(c.rgb, vec3(0.393, 0.769, 0.189)),
    dot(c.rgb, vec3(0.349, 0.686, 0.168)),
    dot(c.rgb, vec3(0.272, 0.534, 0.131))), vec3(1.0));
  vec3 g = mix(c.rgb, sepia, 0.08);
  g = mix(g, vec3(0.604, 0.533, 0.408), 0.04);
  float vignette = smoothstep(0.38, 0.72, distance(v_textureCoordinates, vec2(0.5)));
  g *= 1.0 - 0.1 * vignette;
  out_FragColor = vec4(g, c.a);
}
`;

export interface ImageryCredentials {
  cesiumIonToken: string;
  ionImageryAssetId: string;
  geovisEarthToken: string;
}

export function requireAccessToken(token: string | undefined, serviceName: string): string {
  const trimmed = (token ?? '').trim();
  if (!trimmed) throw new Error(`${serviceName} access token is required`);
  return trimmed;
}

function geovisTileProvider(url: string, format: string, token: string): CesiumTypes.ImageryProvider {
  return new Cesium.UrlTemplateImageryProvider({
    url: new Cesium.Resource({ url, queryParameters: { format, tmsIds: 'w', token } }),
    minimumLevel: 0,
    maximumLevel: 18,
    credit: 'GEOVIS Earth',
  });
}

export async function createImageryProvider(
  id: unknown,
  credentials: ImageryCredentials,
  endpoints: GlobeEndpoints = globeEndpoints(),
): Promise<CesiumTypes.ImageryProvider> {
  switch (id) {
    case 'cesium-ion-imagery': {
      const accessToken = requireAccessToken(credentials.cesiumIonToken, 'Cesium ion');
      const assetId = Number(credentials.ionImageryAssetId.trim() || '2');
      if (!Number.isSafeInteger(assetId) || assetId <= 0) {
        throw new Error('Cesium ion imagery asset ID must be a positive integer');
      }
      return Cesium.IonImageryProvider.fromAssetId(assetId, { accessToken, server: ionServer(endpoints) });
    }
    case 'geovisearth-imagery': {
      const token = requireAccessToken(credentials.geovisEarthToken, 'GEOVIS Earth');
      return geovisTileProvider(endpoints.geovisEarthTiles + SERVICE_PATHS.geovisImagery, 'webp', token);
    }
    case 'gaode-satellite':
      return new Cesium.UrlTemplateImageryProvider({
        url: endpoints.gaodeTiles + SERVICE_PATHS.gaodeSatellite,
        subdomains: ['1', '2', '3', '4'],
        maximumLevel: 18,
        credit: 'Gaode',
      });
    case 'osm':
      return new Cesium.OpenStreetMapImageryProvider({ url: `${endpoints.openStreetMap}/`, maximumLevel: 19 });
    default:
      return Cesium.ArcGisMapServerImageryProvider.fromUrl(endpoints.arcgisOnline + SERVICE_PATHS.arcgisWorldImagery, {
        enablePickFeatures: false,
      });
  }
}

/** CesiumJS's bundled imagery: drawn without any network, the last fallback. */
export function createOfflineImageryProvider(): Promise<CesiumTypes.ImageryProvider> {
  return Cesium.TileMapServiceImageryProvider.fromUrl(Cesium.buildModuleUrl('Assets/Textures/NaturalEarthII'));
}

export async function createPlaceLabelProvider(
  id: unknown,
  options: { arcgisReferenceUrl: string; geovisEarthToken: string },
  endpoints: GlobeEndpoints = globeEndpoints(),
): Promise<CesiumTypes.ImageryProvider> {
  if (id === 'geovisearth-imagery-labels') {
    const token = requireAccessToken(options.geovisEarthToken, 'GEOVIS Earth');
    return geovisTileProvider(endpoints.geovisEarthLabelTiles + SERVICE_PATHS.geovisLabels, 'png', token);
  }
  return Cesium.ArcGisMapServerImageryProvider.fromUrl(options.arcgisReferenceUrl, { enablePickFeatures: false });
}

/** The custom address with the token put in: into every `{token}`, else as `access_token`. */
export function customTerrainResource(address: string, token: string): CesiumTypes.Resource | string {
  const url = address.trim();
  if (!url) throw new Error('Custom terrain URL is required');
  if (!token) return url;
  if (url.includes('{token}')) return url.split('{token}').join(encodeURIComponent(token));
  return new Cesium.Resource({ url, queryParameters: { access_token: token } });
}

export async function createTerrainProvider(
  options: { source: unknown; customUrl: string; accessToken: string },
  endpoints: GlobeEndpoints = globeEndpoints(),
): Promise<CesiumTypes.TerrainProvider> {
  const token = (options.accessToken ?? '').trim();
  switch (options.source) {
    case 'arcgis-world-elevation':
      return Cesium.ArcGISTiledElevationTerrainProvider.fromUrl(
        endpoints.arcgisElevation + SERVICE_PATHS.arcgisWorldElevation,
        token ? { token } : {},
      );
    case 'geovisearth-terrain': {
      const required = requireAccessToken(token, 'GEOVIS Earth');
      const resource = new Cesium.Resource({
        url: endpoints.geovisEarthTiles + SERVICE_PATHS.geovisTerrain,
        queryParameters: { token: required },
      });
      return Cesium.CesiumTerrainProvider.fromUrl(resource, { requestVertexNormals: true });
    }
    case 'cesium-world-terrain': {
      const accessToken = requireAccessToken(token, 'Cesium ion');
      const resource = await Cesium.IonResource.fromAssetId(1, { accessToken, server: ionServer(endpoints) });
      return Cesium.CesiumTerrainProvider.fromUrl(resource, { requestVertexNormals: true, requestWaterMask: true });
    }
    case 'maptiler-terrain': {
      const key = requireAccessToken(token, 'MapTiler');
      const resource = new Cesium.Resource({
        url: endpoints.maptiler + SERVICE_PATHS.maptilerTerrain,
        queryParameters: { key },
      });
      return Cesium.CesiumTerrainProvider.fromUrl(resource, { requestVertexNormals: true });
    }
    default:
      return Cesium.CesiumTerrainProvider.fromUrl(customTerrainResource(options.customUrl, token), {
        requestVertexNormals: true,
      });
  }
}

/** An error's text with every given secret blanked, so that tokens never reach the log. */
export function redactedErrorText(error: unknown, secrets: readonly string[]): string {
  let text = error instanceof Error ? error.message : String(error);
  for (const secret of secrets) {
    const trimmed = secret.trim();
    if (trimmed.length < 2) continue;
    for (const form of new Set([trimmed, encodeURIComponent(trimmed)])) text = text.split(form).join('***');
  }
  return text;
}

export interface SceneSourcesDeps {
  viewer: CesiumTypes.Viewer;
  getCesiumIonToken(): string;
  getCesiumIonImageryAssetId(): string;
  getGeovisEarthToken(): string;
  getImagerySaturation(): number;
  getMapStyle(): string;
  getImagerySourceLabel(id: string): string;
  getPlaceLabelsEnabled(): boolean;
  getPlaceLabelsSource(): string;
  getTerrainAccessToken(): string;
  getTerrainEnabled(): boolean;
  getTerrainServiceUrl(): string;
  getTerrainSource(): string;
  getTerrainSourceLabel(id: string): string;
  markProjectChanged(label: string): void;
  refreshVectorPlaceLabelsIfEnabled(): void;
  setActiveImagerySource(id: string): void;
  setOsmBuildings(tileset: CesiumTypes.Cesium3DTileset | null): void;
  setPlaceLabelsEnabled(flag: boolean): void;
  setPlaceLabelsSource(id: string): void;
  setStatus(text: string): void;
  syncProjectControls(): void;
  /** Where failures are logged; the console by default. */
  log?(message: string, detail: string): void;
  endpoints?: GlobeEndpoints;
}

export function sceneSourcesController(deps: SceneSourcesDeps) {
  const { viewer } = deps;
  const endpoints = deps.endpoints ?? globeEndpoints();
  const log = (message: string, error: unknown) => {
    const detail = redactedErrorText(error, [deps.getCesiumIonToken(), deps.getGeovisEarthToken(), deps.getTerrainAccessToken()]);
    (deps.log ?? ((m, d) => console.warn(m, d)))(message, detail);
  };

  // A viewer made with the bundled offline imagery hands that layer over as the
  // base layer that the first chosen source replaces.
  let baseLayer: CesiumTypes.ImageryLayer | null = viewer.imageryLayers?.length ? viewer.imageryLayers.get(0) : null;
  let labelLayer: CesiumTypes.ImageryLayer | null = null;
  let labelLayerSource: string | null = null;
  let osmBuildings: CesiumTypes.Cesium3DTileset | null = null;
  let antiqueStage: CesiumTypes.PostProcessStage | null = null;
  let imageryTicket = 0;
  let terrainTicket = 0;
  let labelTicket = 0;

  const requestRender = () => viewer.scene.requestRender();
  const credentials = (): ImageryCredentials => ({
    cesiumIonToken: deps.getCesiumIonToken(),
    ionImageryAssetId: deps.getCesiumIonImageryAssetId(),
    geovisEarthToken: deps.getGeovisEarthToken(),
  });

  function ensureAntiqueStage(): CesiumTypes.PostProcessStage {
    if (!antiqueStage) {
      antiqueStage = new Cesium.PostProcessStage({ name: ANTIQUE_STAGE_NAME, fragmentShader: ANTIQUE_FRAGMENT_SHADER });
      antiqueStage.enabled = false;
      viewer.scene.postProcessStages.add(antiqueStage);
    }
    return antiqueStage;
  }

  function restyle(): void {
    const saturation = deps.getImagerySaturation();
    const antique = deps.getMapStyle() === 'antique';
    const layers = viewer.imageryLayers;
    for (let i = 0; i < layers.length; i += 1) {
      const layer = layers.get(i);
      const isLabel = layer === labelLayer;
      layer.alpha = isLabel ? LABEL_LAYER_ALPHA : antique ? 0.7 : 1;
      layer.brightness = 1;
      layer.contrast = !isLabel && antique ? 1.03 : 1;
      layer.hue = !isLabel && antique ? Cesium.Math.toRadians(12) : 0;
      layer.saturation = isLabel ? 1 : antique ? saturation * 0.8 : saturation;
      layer.gamma = !isLabel && antique ? 1.04 : 1;
    }
    viewer.scene.globe.baseColor = antique ? Cesium.Color.fromCssColorString(ANTIQUE_BASE_COLOR) : Cesium.Color.BLACK;
    if (antique || antiqueStage) ensureAntiqueStage().enabled = antique;
    requestRender();
  }

  function installBaseLayer(provider: CesiumTypes.ImageryProvider): void {
    const layer = new Cesium.ImageryLayer(provider, {});
    const layers = viewer.imageryLayers;
    if (baseLayer && layers.contains(baseLayer)) layers.remove(baseLayer, true);
    layers.add(layer, 0);
    baseLayer = layer;
    if (labelLayer) {
      labelLayer.saturation = 1;
      if (layers.contains(labelLayer)) layers.raiseToTop(labelLayer);
    }
  }

  async function setBaseImagerySource(id: string, markChanged = false): Promise<void> {
    deps.setActiveImagerySource(id);
    deps.syncProjectControls();
    const ticket = ++imageryTicket;
    const label = deps.getImagerySourceLabel(id);
    deps.setStatus(`Imagery source: ${label}`);
    const show = (provider: CesiumTypes.ImageryProvider) => {
      installBaseLayer(provider);
      restyle();
      deps.refreshVectorPlaceLabelsIfEnabled();
      if (markChanged) deps.markProjectChanged(`Imagery source: ${label}`);
    };
    try {
      const provider = await createImageryProvider(id, credentials(), endpoints);
      if (ticket !== imageryTicket) return;
      show(provider);
      return;
    } catch (error) {
      log('Imagery source failed', error);
      if (ticket !== imageryTicket) return;
    }
    if (id !== 'arcgis-world-imagery') {
      try {
        const fallback = await createImageryProvider('arcgis-world-imagery', credentials(), endpoints);
        if (ticket !== imageryTicket) return;
        show(fallback);
        deps.setStatus(`${label} unavailable, using ArcGIS imagery`);
        deps.syncProjectControls();
        return;
      } catch (error) {
        log('ArcGIS imagery fallback failed', error);
        if (ticket !== imageryTicket) return;
      }
    }
    // Without any reachable service, the bundled imagery keeps the globe from
    // going blank. The scene setting still names the requested source.
    try {
      const offline = await createOfflineImageryProvider();
      if (ticket !== imageryTicket) return;
      installBaseLayer(offline);
      restyle();
    } catch (error) {
      log('Offline imagery failed', error);
      if (ticket !== imageryTicket) return;
    }
    deps.setStatus(`Imagery unavailable: ${label}`);
    deps.syncProjectControls();
  }

  async function createLabelLayer(sourceId: string, ticket: number): Promise<void> {
    const provider = await createPlaceLabelProvider(
      sourceId,
      { arcgisReferenceUrl: endpoints.arcgisOnline + SERVICE_PATHS.arcgisBoundariesPlaces, geovisEarthToken: deps.getGeovisEarthToken() },
      endpoints,
    );
    if (ticket !== labelTicket) return;
    const layer = new Cesium.ImageryLayer(provider, { alpha: LABEL_LAYER_ALPHA });
    const layers = viewer.imageryLayers;
    if (labelLayer && layers.contains(labelLayer)) layers.remove(labelLayer, true);
    layers.add(layer);
    layers.raiseToTop(layer);
    labelLayer = layer;
    labelLayerSource = sourceId;
  }

  async function enablePlaceLabels(flag: boolean): Promise<void> {
    deps.setPlaceLabelsEnabled(flag);
    const ticket = ++labelTicket;
    if (!flag) {
      if (labelLayer) labelLayer.show = false;
      requestRender();
      return;
    }
    try {
      const source = deps.getPlaceLabelsSource();
      if (!labelLayer || labelLayerSource !== source) await createLabelLayer(source, ticket);
      if (ticket !== labelTicket || !labelLayer) return;
      labelLayer.saturation = 1;
      labelLayer.show = true;
      viewer.imageryLayers.raiseToTop(labelLayer);
      restyle();
    } catch (error) {
      log('Place labels failed', error);
      deps.setStatus('Place labels unavailable');
    }
  }

  async function setPlaceLabelsSource(id: string, markChanged = false): Promise<void> {
    deps.setPlaceLabelsSource(id);
    deps.syncProjectControls();
    const ticket = ++labelTicket;
    if (!deps.getPlaceLabelsEnabled()) {
      if (labelLayer && viewer.imageryLayers.contains(labelLayer)) viewer.imageryLayers.remove(labelLayer, true);
      labelLayer = null;
      labelLayerSource = null;
      if (markChanged) deps.markProjectChanged('Place label source changed');
      return;
    }
    try {
      await createLabelLayer(id, ticket);
      if (ticket !== labelTicket) return;
      restyle();
      if (markChanged) deps.markProjectChanged('Place label source changed');
    } catch (error) {
      log('Place label source failed', error);
      if (ticket === labelTicket) deps.setStatus('Place labels unavailable');
    }
  }

  function useEllipsoid(): void {
    viewer.terrainProvider = new Cesium.EllipsoidTerrainProvider();
    requestRender();
  }

  async function enableTerrain(flag: boolean): Promise<void> {
    const ticket = ++terrainTicket;
    if (!flag) {
      useEllipsoid();
      deps.setStatus('3D terrain disabled');
      deps.refreshVectorPlaceLabelsIfEnabled();
      return;
    }
    const rawSource = deps.getTerrainSource();
    const label = deps.getTerrainSourceLabel(rawSource);
    deps.setStatus(`Loading terrain: ${label}`);
    try {
      const provider = await createTerrainProvider(
        { source: rawSource, customUrl: deps.getTerrainServiceUrl(), accessToken: deps.getTerrainAccessToken() },
        endpoints,
      );
      if (ticket !== terrainTicket) return;
      viewer.terrainProvider = provider;
      requestRender();
      deps.setStatus(`Terrain ready: ${label}`);
      deps.refreshVectorPlaceLabelsIfEnabled();
      return;
    } catch (error) {
      if (ticket !== terrainTicket) return;
      log(`Terrain provider failed: ${rawSource}`, error);
    }
    if (rawSource !== 'arcgis-world-elevation') {
      try {
        const fallback = await createTerrainProvider({ source: 'arcgis-world-elevation', customUrl: '', accessToken: '' }, endpoints);
        if (ticket !== terrainTicket) return;
        viewer.terrainProvider = fallback;
        requestRender();
        deps.setStatus(`${label} unavailable, using ArcGIS terrain`);
        deps.refreshVectorPlaceLabelsIfEnabled();
        return;
      } catch (error) {
        log('ArcGIS terrain fallback failed', error);
      }
    }
    if (ticket !== terrainTicket) return;
    useEllipsoid();
    deps.setStatus(`${label} unavailable, using ellipsoid`);
    deps.refreshVectorPlaceLabelsIfEnabled();
  }

  async function enableBuildings(flag: boolean): Promise<void> {
    if (flag && !osmBuildings) {
      try {
        const tileset = await Cesium.createOsmBuildingsAsync();
        tileset.maximumScreenSpaceError = 4;
        tileset.cacheBytes = 1_073_741_824;
        tileset.maximumCacheOverflowBytes = 536_870_912;
        tileset.dynamicScreenSpaceError = true;
        tileset.dynamicScreenSpaceErrorDensity = 0.002;
        tileset.preloadFlightDestinations = true;
        tileset.preloadWhenHidden = true;
        viewer.scene.primitives.add(tileset);
        osmBuildings = tileset;
        deps.setOsmBuildings(tileset);
      } catch (error) {
        log('OSM buildings failed', error);
        deps.setStatus('3D buildings unavailable');
        return;
      }
    }
    if (osmBuildings) {
      osmBuildings.show = flag;
      requestRender();
    }
  }

  return {
    async initializeSceneSources(): Promise<void> {
      await enableTerrain(deps.getTerrainEnabled());
      await enableBuildings(false);
      await enablePlaceLabels(deps.getPlaceLabelsEnabled());
    },
    setBaseImagerySource,
    enableTerrain,
    enableBuildings,
    enablePlaceLabels,
    setPlaceLabelsSource,
    applyImagerySaturation: restyle,
    applyMapStyle: restyle,
    getOsmBuildings: () => osmBuildings,
  };
}

export type SceneSourcesController = ReturnType<typeof sceneSourcesController>;
