// The translated names of the imagery and terrain sources, for status texts.

const IMAGERY_LABEL_KEYS: Record<string, string> = {
  'arcgis-world-imagery': 'arcgisWorldImagery',
  'cesium-ion-imagery': 'ionAerial',
  'geovisearth-imagery': 'geovisEarthImagery',
  'gaode-satellite': 'gaodeSatellite',
  osm: 'openStreetMap',
};

const TERRAIN_LABEL_KEYS: Record<string, string> = {
  'arcgis-world-elevation': 'terrainSourceArcgis',
  'geovisearth-terrain': 'terrainSourceGeovisEarth',
  'cesium-world-terrain': 'terrainSourceCesium',
  'maptiler-terrain': 'terrainSourceMaptiler',
};

const own = (table: Record<string, string>, id: string) => (Object.hasOwn(table, id) ? table[id] : undefined);

export const getImagerySourceLabel = (id: string, t: (key: string) => string) =>
  t(own(IMAGERY_LABEL_KEYS, id) ?? 'arcgisWorldImagery');

export const getTerrainSourceLabel = (id: string, t: (key: string) => string) =>
  t(own(TERRAIN_LABEL_KEYS, id) ?? 'terrainSourceCustom');
