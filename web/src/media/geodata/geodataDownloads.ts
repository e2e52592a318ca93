// Downloads of the online geodata catalogue, made by the page itself and
// answered from the web view's cache when it holds them: DataV administrative
// boundaries and the catalogue's GeoJSON files. The assistant's action
// executor imports DataV boundaries through the same function.
import { globeEndpoints, SERVICE_PATHS, type GlobeEndpoints } from '../../model/endpoints';
import { isRecord } from '../../json/records';

export type FetchTransport = (url: string, init: RequestInit) => Promise<Pick<Response, 'ok' | 'status' | 'statusText' | 'json' | 'text'>>;

const browserFetch: FetchTransport = (url, init) => fetch(url, init);

/**
 * A DataV boundary document: an administrative code gives the area's own
 * outline, the code followed by "_full" the list of its subdivisions.
 */
export async function fetchDataVGeoJson(
  code: string,
  transport: FetchTransport = browserFetch,
  endpoints: Pick<GlobeEndpoints, 'datav'> = globeEndpoints(),
): Promise<unknown> {
  const response = await transport(`${endpoints.datav}${SERVICE_PATHS.datavBounds}/${encodeURIComponent(code)}.json`, { cache: 'force-cache' });
  if (!response.ok) throw new Error(`DataV ${code}: ${response.status}`);
  return response.json();
}

/** The text of a catalogue file. */
export async function fetchCloudText(url: string, transport: FetchTransport = browserFetch): Promise<string> {
  const response = await transport(url, { cache: 'force-cache' });
  if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
  return response.text();
}

export interface DataVRegion {
  adcode: string;
  name: string;
}

/** The code and name of each feature of a DataV document; features without a code are left out. */
export function parseDataVRegions(featureCollection: unknown): DataVRegion[] {
  const features: unknown[] = isRecord(featureCollection) && Array.isArray(featureCollection.features) ? featureCollection.features : [];
  const regions: DataVRegion[] = [];
  for (const feature of features) {
    const properties = isRecord(feature) && isRecord(feature.properties) ? feature.properties : {};
    const code = [properties.adcode, properties.adCode, properties.AD_CODE].find((value) => value !== undefined && value !== null);
    const adcode = typeof code === 'number' || typeof code === 'string' ? String(code) : '';
    if (!adcode) continue;
    const name = [properties.name, properties.NAME].find((value) => typeof value === 'string');
    regions.push({ adcode, name: typeof name === 'string' ? name : adcode });
  }
  return regions;
}
