// One loopback stand-in for every map service the globe reaches, and the
// endpoint table that points the interface at it. Imagery tiles are solid
// colours per service, so a test can tell from the canvas what is shown.
import { startTileServer } from './tile-server.mjs';

export const MAP_SERVICE_COLOURS = {
  '/arcgis/ArcGIS/rest/services/Reference': [255, 255, 255],
  '/arcgis': [30, 90, 170],
  '/osm': [0, 200, 0],
  '/geovis/': [220, 30, 30],
  '/labels': [255, 255, 255],
  '/gaode': [230, 140, 20],
};

/** The endpoint table of the interface, every service under the mock's origin. */
export function mapServiceEndpoints(origin) {
  return {
    arcgisOnline: `${origin}/arcgis`,
    arcgisElevation: `${origin}/elevation`,
    cesiumIonApi: `${origin}/ion`,
    cesiumIonAssets: `${origin}/ion-assets`,
    geovisEarthTiles: `${origin}/geovis`,
    geovisEarthLabelTiles: `${origin}/labels`,
    gaodeTiles: `${origin}/gaode{s}`,
    maptiler: `${origin}/maptiler`,
    openStreetMap: `${origin}/osm`,
  };
}

export async function startMapServices({ colours = MAP_SERVICE_COLOURS, elevation = 0, failing = [] } = {}) {
  const tiles = await startTileServer({ colours, elevation, failing });
  return { ...tiles, endpoints: mapServiceEndpoints(tiles.origin) };
}
