// Every outside address the page reaches (the globe's services, place search,
// the online geodata catalogue), with its public default. Tests (and
// users who run their own tile servers behind a local page) replace entries by
// setting `window.__VISTAROAM_ENDPOINTS__` before the interface starts; nothing
// else changes them.

export interface GlobeEndpoints {
  /** ArcGIS Online map services (world imagery and the boundaries-and-places layer). */
  arcgisOnline: string;
  /** ArcGIS World Elevation 3D image service host. */
  arcgisElevation: string;
  /** Cesium ion API server. */
  cesiumIonApi: string;
  /** Cesium ion asset server. */
  cesiumIonAssets: string;
  /** GEOVIS Earth tile server of imagery and terrain. */
  geovisEarthTiles: string;
  /** GEOVIS Earth tile server of the label layer. */
  geovisEarthLabelTiles: string;
  /** Gaode satellite tiles; `{s}` stands for the subdomain digit. */
  gaodeTiles: string;
  /** MapTiler Cloud. */
  maptiler: string;
  /** OpenStreetMap standard tiles. */
  openStreetMap: string;
  /** The Nominatim geocoder of place search. */
  nominatim: string;
  /** The DataV administrative boundaries of China ("/areas_v3/bound/..." follows). */
  datav: string;
  /** The folder under which the Natural Earth GeoJSON files are served. */
  naturalEarthGeoJson: string;
  /** ArcGIS Online feature services: host and organisation ("/arcgis/rest/services/..." follows). */
  arcgisFeatureServices: string;
}

export const DEFAULT_GLOBE_ENDPOINTS: Readonly<GlobeEndpoints> = Object.freeze({
  arcgisOnline: 'https://services.arcgisonline.com',
  arcgisElevation: 'https://elevation3d.arcgis.com',
  cesiumIonApi: 'https://api.cesium.com',
  cesiumIonAssets: 'https://assets.ion.cesium.com',
  geovisEarthTiles: 'https://tiles.geovisearth.com',
  geovisEarthLabelTiles: 'https://tiles1.geovisearth.com',
  gaodeTiles: 'https://webst0{s}.is.autonavi.com',
  maptiler: 'https://api.maptiler.com',
  openStreetMap: 'https://tile.openstreetmap.org',
  nominatim: 'https://nominatim.openstreetmap.org',
  datav: 'https://geo.datav.aliyun.com',
  naturalEarthGeoJson: 'https://cdn.jsdelivr.net/gh/nvkelso/natural-earth-vector@master/geojson',
  arcgisFeatureServices: 'https://services.arcgis.com/P3ePLMYs2RVChkJx',
});

/** Domains whose responses may be answered from the browser cache without revalidation. */
export const CACHEABLE_TILE_DOMAINS: readonly string[] = ['cesium.com', 'arcgisonline.com', 'arcgis.com', 'geovisearth.com'];

/** Paths of the services on their hosts. */
export const SERVICE_PATHS = Object.freeze({
  arcgisWorldImagery: '/ArcGIS/rest/services/World_Imagery/MapServer',
  arcgisBoundariesPlaces: '/ArcGIS/rest/services/Reference/World_Boundaries_and_Places/MapServer',
  arcgisWorldElevation: '/arcgis/rest/services/WorldElevation3D/Terrain3D/ImageServer',
  geovisImagery: '/base/v1/img/{z}/{x}/{y}',
  geovisLabels: '/base/v1/cia/{z}/{x}/{y}',
  geovisTerrain: '/base/v1/terrain/',
  gaodeSatellite: '/appmaptile?style=6&x={x}&y={y}&z={z}',
  maptilerTerrain: '/tiles/terrain-quantized-mesh-v2/',
  arcgisWorldContinents: '/arcgis/rest/services/World_Continents/FeatureServer/0/query',
  datavBounds: '/areas_v3/bound',
});

function isHttpAddress(value: unknown): value is string {
  if (typeof value !== 'string') return false;
  try {
    // Gaode's template carries `{s}` in the host; judge it with a digit in place.
    const protocol = new URL(value.replace('{s}', '1')).protocol;
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

/**
 * The defaults with each valid override applied; an override that is not an
 * http(s) address is ignored rather than sending requests somewhere odd.
 * Trailing slashes are dropped so that paths can be appended.
 */
export function resolveGlobeEndpoints(overrides: unknown): GlobeEndpoints {
  const result: GlobeEndpoints = { ...DEFAULT_GLOBE_ENDPOINTS };
  if (typeof overrides !== 'object' || overrides === null) return result;
  for (const name of Object.keys(DEFAULT_GLOBE_ENDPOINTS) as (keyof GlobeEndpoints)[]) {
    const value = (overrides as Record<string, unknown>)[name];
    if (isHttpAddress(value)) result[name] = value.replace(/\/+$/, '');
  }
  return result;
}

/** The endpoints in force for this page. */
export function globeEndpoints(): GlobeEndpoints {
  const page = globalThis as { __VISTAROAM_ENDPOINTS__?: unknown };
  return resolveGlobeEndpoints(page.__VISTAROAM_ENDPOINTS__);
}

/**
 * The Cesium ion API server as CesiumJS wants it: its request paths are
 * resolved against the address as a folder, so a server under a path (a
 * proxy, a test's mock) needs the closing slash.
 */
export function ionServer(endpoints: Pick<GlobeEndpoints, 'cesiumIonApi'>): string {
  return `${endpoints.cesiumIonApi}/`;
}

/** Host and port of an address, as the request scheduler keys its per-server limits. */
export function serverKey(address: string): string | null {
  try {
    const url = new URL(address.replace('{s}', '1'));
    const port = url.port || (url.protocol === 'http:' ? '80' : '443');
    return `${url.hostname}:${port}`;
  } catch {
    return null;
  }
}
