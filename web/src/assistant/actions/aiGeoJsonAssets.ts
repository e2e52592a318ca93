// GeoJSON assets the assistant makes: a collection it wrote itself, or an
// administrative boundary of China downloaded by its code (reused when the
// project already holds it).
import type { ProjectAsset } from '../../model/project/projectTypes';
import { isLooseObject } from './looseValues';

export interface FeatureCollection {
  type: 'FeatureCollection';
  features: unknown[];
  [member: string]: unknown;
}

export interface CloudGeoJsonRequest {
  provider: string;
  fileName: string;
  sourceText: string;
  importedAt: string;
}

export interface GeoJsonAssetStore {
  assets: readonly ProjectAsset[];
  sanitizeAssetFileName(name: string): string;
  addCloudGeoJsonAsset(request: CloudGeoJsonRequest): Promise<ProjectAsset>;
  fetchDataVGeoJson(adcode: string): Promise<unknown>;
}

/** A collection from a collection, a feature or a bare geometry (text or object); none for anything else. */
export function toFeatureCollection(geojson: unknown, name?: string): FeatureCollection | null {
  let value = geojson;
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value);
    } catch {
      return null;
    }
  }
  if (!isLooseObject(value)) return null;
  if (value.type === 'FeatureCollection' && Array.isArray(value.features)) return { ...value, type: 'FeatureCollection', features: value.features };
  if (value.type === 'Feature' && isLooseObject(value.geometry)) return { type: 'FeatureCollection', features: [value] };
  if (typeof value.type === 'string' && value.type !== 'GeometryCollection' && 'coordinates' in value) {
    return { type: 'FeatureCollection', features: [{ type: 'Feature', properties: { name: name || 'AI geography' }, geometry: value }] };
  }
  return null;
}

const withGeoJsonExtension = (fileName: string) => (/\.geojson$/i.test(fileName) ? fileName : `${fileName}.geojson`);

/** Stores what the assistant wrote as a project asset; none when it is no usable GeoJSON. */
export async function createAiGeoJsonAsset(store: GeoJsonAssetStore, geojson: unknown, name?: string): Promise<ProjectAsset | null> {
  const collection = toFeatureCollection(geojson, name);
  if (!collection) return null;
  return store.addCloudGeoJsonAsset({
    provider: 'ai-generated',
    fileName: withGeoJsonExtension(store.sanitizeAssetFileName(name || 'AI generated geography')),
    sourceText: JSON.stringify(collection),
    importedAt: 'AI',
  });
}

const NAME_PROPERTIES = ['name', 'NAME', 'fullname', 'FULLNAME'];

/** The first feature's name property, if it has one. */
export function firstFeatureName(collection: unknown): string | undefined {
  const features = isLooseObject(collection) && Array.isArray(collection.features) ? collection.features : [];
  const first: unknown = features[0];
  const properties = isLooseObject(first) && isLooseObject(first.properties) ? first.properties : {};
  for (const key of NAME_PROPERTIES) {
    const value = properties[key];
    if (typeof value === 'string' && value.trim()) return value;
  }
  return undefined;
}

const ADCODE = /^\d{6,9}$/;

/** The boundary of an administrative code (6 to 9 digits): the project's copy when it has one, else downloaded and stored. */
export async function importDataVBoundary(store: GeoJsonAssetStore, adcode: string, name?: string): Promise<ProjectAsset | null> {
  const code = String(adcode).trim();
  if (!ADCODE.test(code)) return null;
  const existing = store.assets.find((asset) => asset.kind === 'geojson' && asset.name.startsWith(`${code}-`));
  if (existing) return existing;
  const collection = await store.fetchDataVGeoJson(code);
  const namePart = store.sanitizeAssetFileName(name || firstFeatureName(collection) || code);
  return store.addCloudGeoJsonAsset({
    provider: 'aliyun-datav',
    fileName: `${code}-${namePart}.geojson`,
    sourceText: JSON.stringify(collection),
    importedAt: 'Aliyun DataV',
  });
}
