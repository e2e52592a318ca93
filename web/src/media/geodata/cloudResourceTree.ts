// The online geodata catalogue as a tree: the vector group, its four providers
// (Natural Earth files, DataV administrative areas expanded on demand, ArcGIS
// Online layers, OpenStreetMap presets), and the rules that say what a row of
// the tree can do. The tree lives as long as the studio and is never saved.
import { SERVICE_PATHS, type GlobeEndpoints } from '../../model/endpoints';

export type CloudNodeKind = 'group' | 'provider' | 'collection' | 'region' | 'osm';
export type CloudNodeLevel = 'root' | 'provider' | 'collection' | 'country' | 'province' | 'city' | 'district';
export type CloudProvider = 'natural-earth' | 'aliyun-datav' | 'arcgis-online' | 'osm-overpass';

export interface CloudResourceNode {
  id: string;
  name: string;
  kind: CloudNodeKind;
  level: CloudNodeLevel;
  provider?: CloudProvider;
  adcode?: string;
  sourceUrl?: string;
  fileName?: string;
  description?: string;
  osmPreset?: OsmPresetKey;
  expanded: boolean;
  loaded: boolean;
  loading: boolean;
  children: CloudResourceNode[];
}

export interface OsmPreset {
  name: string;
  description: string;
  /** Overpass QL statements with `{bbox}` standing for the box. */
  query: string;
}

const RAIL_SPEED = '^(2[0-9][0-9]|3[0-9][0-9]|4[0-9][0-9]|[5-9][0-9][0-9])';

/** The OpenStreetMap presets, in the order the catalogue lists them. */
export const osmPresets = {
  'osm-roads': {
    name: '道路网络',
    description: 'highway lines in current view',
    query: 'way[highway][highway!~"footway|path|steps|cycleway|service|track"]({bbox});',
  },
  'osm-waterways': {
    name: '河流与水系',
    description: 'waterways and water polygons in current view',
    query: 'way[waterway]({bbox});way[natural=water]({bbox});way[water]({bbox});relation[natural=water]({bbox});relation[water]({bbox});',
  },
  'osm-buildings': {
    name: '建筑轮廓',
    description: 'building footprints in current view',
    query: 'way[building]({bbox});relation[building]({bbox});',
  },
  'osm-green': {
    name: '绿地与公园',
    description: 'parks, forests, grass and farmland in current view',
    query:
      'way[leisure=park]({bbox});relation[leisure=park]({bbox});way[natural~"wood|grassland|scrub"]({bbox});relation[natural~"wood|grassland|scrub"]({bbox});way[landuse~"forest|grass|meadow|farmland"]({bbox});relation[landuse~"forest|grass|meadow|farmland"]({bbox});',
  },
  'osm-railways': {
    name: '铁路',
    description: 'railway lines in current view',
    query: 'way[railway~"rail|narrow_gauge|preserved"][service!~"yard|siding|spur|crossover"]({bbox});',
  },
  'osm-highspeed-rail': {
    name: '高铁',
    description: 'high-speed railway lines in current view',
    // Overpass reads the two backslashes before "s*" as one.
    query: `way[railway=rail][highspeed=yes]({bbox});way[railway=rail][maxspeed~"${RAIL_SPEED}"]({bbox});way[railway=rail][maxspeed~"${RAIL_SPEED}\\\\s*(km/h|kph)?$"]({bbox});`,
  },
  'osm-poi': {
    name: '兴趣点',
    description: 'common named POI points in current view',
    query: 'node[name][amenity]({bbox});node[name][tourism]({bbox});node[name][historic]({bbox});node[name][natural]({bbox});',
  },
} as const satisfies Record<string, OsmPreset>;

export type OsmPresetKey = keyof typeof osmPresets;

export function isOsmPresetKey(key: string | undefined): key is OsmPresetKey {
  return key !== undefined && Object.hasOwn(osmPresets, key);
}

const PROVIDER_LABELS: Record<CloudProvider, string> = {
  'arcgis-online': 'ArcGIS Online',
  'natural-earth': 'Natural Earth China POV',
  'osm-overpass': 'OpenStreetMap',
  'aliyun-datav': 'Aliyun DataV',
};

/** The provider's name in texts and as the imported asset's origin; "Cloud" for anything else. */
export function cloudProviderLabel(provider: string | undefined): string {
  return provider !== undefined && Object.hasOwn(PROVIDER_LABELS, provider) ? PROVIDER_LABELS[provider as CloudProvider] : 'Cloud';
}

type NodeFields = Omit<CloudResourceNode, 'expanded' | 'loaded' | 'loading' | 'children'> & Partial<CloudResourceNode>;

function node(fields: NodeFields): CloudResourceNode {
  return { expanded: false, loaded: true, loading: false, children: [], ...fields };
}

function collection(provider: CloudProvider, id: string, name: string, fileName: string, description: string, sourceUrl: string) {
  return node({ id, name, kind: 'collection', level: 'collection', provider, fileName, description, sourceUrl });
}

type CatalogueEndpoints = Pick<GlobeEndpoints, 'naturalEarthGeoJson' | 'arcgisFeatureServices'>;

/** The two Natural Earth files, served from the GeoJSON base address. */
export function naturalEarthCollections(endpoints: CatalogueEndpoints): CloudResourceNode[] {
  const file = (id: string, name: string, fileName: string, description: string) =>
    collection('natural-earth', id, name, fileName, description, `${endpoints.naturalEarthGeoJson}/${fileName}`);
  return [
    file(
      'ne-countries-10m-chn',
      '国家边界 10M',
      'ne_10m_admin_0_countries_chn.geojson',
      "Detailed world country polygons using Natural Earth's China point-of-view boundary variant",
    ),
    file(
      'ne-maritime-indicator-10m-chn',
      '海洋边界指示线 10M',
      'ne_10m_admin_0_boundary_lines_maritime_indicator_chn.geojson',
      "Maritime boundary indicator lines using Natural Earth's China point-of-view variant",
    ),
  ];
}

/** The ArcGIS Online layers: the World Continents feature service, queried whole as GeoJSON. */
export function arcgisCollections(endpoints: CatalogueEndpoints): CloudResourceNode[] {
  const query = `${endpoints.arcgisFeatureServices}${SERVICE_PATHS.arcgisWorldContinents}?where=1%3D1&outFields=*&outSR=4326&f=geojson`;
  return [
    collection(
      'arcgis-online',
      'arcgis-world-continents',
      '大洲边界',
      'arcgis_world_continents.geojson',
      'World continent polygons from ArcGIS Online FeatureServer',
      query,
    ),
  ];
}

export function createCloudResourceTree(endpoints: CatalogueEndpoints): CloudResourceNode[] {
  const osmNodes = (Object.keys(osmPresets) as OsmPresetKey[]).map((key) =>
    node({ id: key, name: osmPresets[key].name, kind: 'osm', level: 'collection', provider: 'osm-overpass', osmPreset: key }),
  );
  return [
    node({
      id: 'vector',
      name: '矢量素材',
      kind: 'group',
      level: 'root',
      expanded: true,
      children: [
        node({ id: 'natural-earth', name: 'Natural Earth China POV', kind: 'provider', level: 'provider', provider: 'natural-earth', children: naturalEarthCollections(endpoints) }),
        node({
          id: 'aliyun-datav',
          name: 'Aliyun DataV',
          kind: 'provider',
          level: 'provider',
          provider: 'aliyun-datav',
          expanded: true,
          children: [node({ id: 'datav-country-100000', name: '中国（国家级）', kind: 'region', level: 'country', adcode: '100000', loaded: false })],
        }),
        node({ id: 'arcgis-online', name: 'ArcGIS Online', kind: 'provider', level: 'provider', provider: 'arcgis-online', children: arcgisCollections(endpoints) }),
        node({ id: 'osm-overpass', name: 'OpenStreetMap', kind: 'provider', level: 'provider', provider: 'osm-overpass', children: osmNodes }),
      ],
    }),
  ];
}

/** Depth first, in tree order: the first node with the id. */
export function findCloudNode(nodes: readonly CloudResourceNode[], id: string): CloudResourceNode | null {
  for (const entry of nodes) {
    if (entry.id === id) return entry;
    const found = findCloudNode(entry.children, id);
    if (found) return found;
  }
  return null;
}

/** The level of the subdivisions of a region at the given level. */
export function childRegionLevel(level: CloudNodeLevel): CloudNodeLevel {
  if (level === 'collection' || level === 'country') return 'province';
  if (level === 'province') return 'city';
  return 'district';
}

export function regionNode(adcode: string, name: string, level: CloudNodeLevel): CloudResourceNode {
  return node({ id: `datav-${adcode}`, name, kind: 'region', level, adcode, loaded: level === 'district' });
}

/** Whether the row's toggle does anything: it has children, or subdivisions still to load. */
export function isExpandable(entry: CloudResourceNode): boolean {
  if (entry.kind === 'osm' || entry.sourceUrl) return false;
  if (entry.children.length > 0) return true;
  return entry.kind === 'region' && Boolean(entry.adcode) && entry.level !== 'district' && !entry.loaded;
}

/** Whether the row offers an import: regions with a code, OSM presets and downloadable files. */
export function isImportable(entry: CloudResourceNode): boolean {
  return (entry.kind === 'region' && Boolean(entry.adcode)) || entry.kind === 'osm' || Boolean(entry.sourceUrl);
}

/** Whether a click on the row's name imports it (rather than toggling it). */
export function labelImports(entry: CloudResourceNode): boolean {
  return entry.kind === 'osm' || Boolean(entry.sourceUrl);
}

/** The second line of a row: the code of a region, else its description, else its preset's. */
export function secondLine(entry: CloudResourceNode): string {
  if (entry.kind === 'region' && entry.adcode) return entry.adcode;
  if (entry.description) return entry.description;
  return isOsmPresetKey(entry.osmPreset) ? osmPresets[entry.osmPreset].description : '';
}
