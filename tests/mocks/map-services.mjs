// One loopback stand-in for every map service the globe reaches, and the
// endpoint table that points the interface at it. Imagery tiles are solid
// colours per service, so a test can tell from the canvas what is shown; the
// Cesium ion API hands out an empty 3D Tiles tileset for any asset.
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

const json = (res, body) => res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(body));

/** A tileset with one root tile and no content: valid, and draws nothing. */
export const EMPTY_TILESET = {
  asset: { version: '1.0' },
  geometricError: 100,
  root: { boundingVolume: { region: [-3.14, -1.57, 3.14, 1.57, 0, 100] }, geometricError: 0, refine: 'ADD' },
};

export async function startMapServices({ colours = MAP_SERVICE_COLOURS, elevation = 0, failing = [] } = {}) {
  let origin = '';
  const routes = [
    [/^\/ion\/v1\/assets\/\d+\/endpoint$/, (url, res) => {
      const asset = url.pathname.split('/').at(-2);
      json(res, { type: '3DTILES', url: `${origin}/ion-assets/${asset}/tileset.json`, accessToken: 'asset-access', attributions: [] });
    }],
    [/^\/ion-assets\/\d+\/tileset\.json$/, (_url, res) => json(res, EMPTY_TILESET)],
  ];
  const tiles = await startTileServer({ colours, elevation, failing, routes });
  origin = tiles.origin;
  return { ...tiles, endpoints: mapServiceEndpoints(tiles.origin) };
}
