// Classifying assets by the geometry of their GeoJSON: the kind that picks a
// card's icon and a new overlay clip's style, and the library's filters. The
// geometry types of an asset are parsed once per text and kept by asset id.
import { geometryTypeNames, type GeometryKind } from '../../model/geojson';
import type { LibrarySlice } from '../../kit/store';
import type { ProjectAsset } from '../../model/projectAsset';

const KIND_OF_TYPE: Record<string, GeometryKind> = {
  Point: 'point',
  MultiPoint: 'point',
  LineString: 'line',
  MultiLineString: 'line',
  Polygon: 'area',
  MultiPolygon: 'area',
};

interface CachedTypes {
  sourceText: string;
  types: string[];
}

const geometryTypeCache = new Map<string, CachedTypes>();

/** The geometry type names of an asset's GeoJSON text; none without a text or for text that does not parse. */
export function assetGeometryTypes(asset: Pick<ProjectAsset, 'id' | 'sourceText'>): string[] {
  const text = asset.sourceText;
  if (!text) return [];
  const cached = geometryTypeCache.get(asset.id);
  if (cached && cached.sourceText === text) return cached.types;
  try {
    const types = geometryTypeNames(JSON.parse(text));
    geometryTypeCache.set(asset.id, { sourceText: text, types });
    return types;
  } catch {
    geometryTypeCache.delete(asset.id);
    return [];
  }
}

/** "point", "line" or "area" when every geometry of the asset has that one kind; GPX is always a line. */
export function assetGeometryKind(asset: Pick<ProjectAsset, 'id' | 'kind' | 'sourceText'>): GeometryKind | null {
  if (asset.kind === 'audio') return null;
  if (asset.kind === 'gpx') return 'line';
  const kinds = new Set<GeometryKind>();
  for (const type of assetGeometryTypes(asset)) {
    const kind = KIND_OF_TYPE[type];
    if (kind) kinds.add(kind);
  }
  return kinds.size === 1 ? [...kinds][0] : null;
}

export function getAssetIconId(asset: Pick<ProjectAsset, 'id' | 'kind' | 'sourceText'>): string {
  return `icon-asset-${assetGeometryKind(asset) ?? asset.kind}`;
}

type LibraryFilters = Pick<LibrarySlice, 'assetTab' | 'spatialFilter' | 'mediaFilter'>;

const MEDIA_KINDS: readonly string[] = ['audio', 'image', 'model'];

/** Whether an asset passes the active tab and its filter. */
export function assetMatchesLibraryFilter(asset: ProjectAsset, library: LibraryFilters): boolean {
  if (library.assetTab === 'media') {
    return MEDIA_KINDS.includes(asset.kind) && (library.mediaFilter === 'all' || asset.kind === library.mediaFilter);
  }
  if (asset.kind === 'audio' || asset.kind === 'image') return false;
  const filter = library.spatialFilter;
  if (filter === 'all') return true;
  if (filter === 'model') return asset.kind === 'model';
  if (asset.kind === 'gpx') return filter === 'line';
  if (asset.kind === 'kml' || asset.kind === 'shp') {
    // Mixed or unreadable geometry passes every geometry filter.
    const kind = assetGeometryKind(asset);
    return kind === null || kind === filter;
  }
  return assetGeometryTypes(asset).some((type) => KIND_OF_TYPE[type] === filter);
}

/** The assets whose cards the library shows, in list order. */
export function visibleLibraryAssets(assets: readonly ProjectAsset[], library: LibraryFilters & Pick<LibrarySlice, 'assetQuery'>): ProjectAsset[] {
  const query = library.assetQuery.trim().toLowerCase();
  return assets.filter(
    (asset) =>
      (asset.name.toLowerCase().includes(query) || asset.kind.includes(query)) && assetMatchesLibraryFilter(asset, library),
  );
}
