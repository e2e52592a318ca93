// Loopback stand-ins for the online geodata catalogue's sources: DataV
// boundary documents ("/datav/areas_v3/bound/<code>.json"), the Natural Earth
// GeoJSON folder ("/natural-earth/<file>") and the ArcGIS Online World
// Continents query ("/arcgis-online/arcgis/rest/services/...").
import { startRecordingServer } from './loopback-server.mjs';

const square = (lon, lat, size = 0.2) => [[[lon, lat], [lon + size, lat], [lon + size, lat + size], [lon, lat + size], [lon, lat]]];
const regionList = (...regions) => ({
  type: 'FeatureCollection',
  features: regions.map(([adcode, name, lon, lat]) => ({ type: 'Feature', properties: { adcode, name }, geometry: { type: 'Polygon', coordinates: square(lon, lat, 1) } })),
});

export const DATAV_DOCUMENTS = {
  '100000_full': regionList([110000, '北京市', 116, 39.5], [330000, '浙江省', 120, 29]),
  '330000_full': regionList([330000, '浙江省', 120, 29], [330100, '杭州市', 119.5, 29.8]),
  '330100_full': regionList([330102, '上城区', 120.15, 30.2], [330106, '西湖区', 120.05, 30.2]),
  330106: {
    type: 'FeatureCollection',
    features: [{ type: 'Feature', properties: { adcode: 330106, name: '西湖区', level: 'district' }, geometry: { type: 'Polygon', coordinates: square(120.05, 30.2, 0.1) } }],
  },
};

export async function startGeodataSources({ datav = DATAV_DOCUMENTS } = {}) {
  const server = await startRecordingServer((url, res) => {
    const match = /^\/datav\/areas_v3\/bound\/([0-9A-Za-z_]+)\.json$/.exec(url.pathname);
    const body = match ? datav[match[1]] : undefined;
    if (body === undefined) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'max-age=3600' }).end(JSON.stringify(body));
  });
  return {
    ...server,
    /** The entries of VISTAROAM_ENDPOINTS that point the catalogue here. */
    endpoints: {
      datav: `${server.origin}/datav`,
      naturalEarthGeoJson: `${server.origin}/natural-earth`,
      arcgisFeatureServices: `${server.origin}/arcgis-online`,
    },
  };
}
