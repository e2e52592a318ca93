// The online geodata catalogue: opens the tree in the online asset dialog,
// expands DataV regions on demand, and imports a node's data into the asset
// library (DataV boundaries, Natural Earth and ArcGIS files, OpenStreetMap
// features of the current view).
import { createIslandMount, type IslandMount } from '../../kit/islands';
import { globeEndpoints, type GlobeEndpoints } from '../../model/endpoints';
import { sanitizeAssetFileName } from '../assets/assetFiles';
import type { ViewRectangleDegrees } from '../assets/assetOperations';
import type { ProjectAsset } from '../../model/projectAsset';
import { CloudResourceTreeView, type CloudResourceTreeProps } from './CloudResourceTreeView';
import {
  childRegionLevel,
  cloudProviderLabel,
  createCloudResourceTree,
  findCloudNode,
  isOsmPresetKey,
  osmPresets,
  regionNode,
  type CloudResourceNode,
} from './cloudResourceTree';
import { fetchCloudText, fetchDataVGeoJson, parseDataVRegions, type FetchTransport } from './geodataDownloads';
import { osmJsonToGeoJson, queryOverpass, type InvokeCommand } from './osmOverpass';
import { cleanGeoJsonPolygons } from './polygonCleaning';

export const OSM_VIEW_TOO_LARGE = 'OSM: 当前视图范围过大，请先放大到城市/区县级别后再导入。';
const ERROR_TEXT_LIMIT = 90;

export interface CloudGeoJsonRequest {
  provider: string;
  fileName: string;
  sourceText: string;
  importedAt: string;
}

export interface CloudAssetDeps {
  t(key: string): string;
  ensureAuthenticated(): boolean;
  setPanelOpen(name: string, open: boolean): void;
  setStatus(text: string): void;
  getCurrentOsmImportBbox(): ViewRectangleDegrees | null;
  addCloudGeoJsonAsset(request: CloudGeoJsonRequest): Promise<ProjectAsset>;
  /** Records the import in the project's change history. */
  onAssetImported(asset: ProjectAsset, message: string): void;
  /** The "cloudResourceTree" surface slot, while it is mounted. */
  getSlot(): Element | null;
  invokeCommand: InvokeCommand;
  fetch?: FetchTransport;
  endpoints?: GlobeEndpoints;
  now?: () => number;
  logError?(message: string, details: unknown): void;
  mountTree?: IslandMount<CloudResourceTreeProps>;
}

/** An error as the interface prints it: "Error: <message>" when raised here, a refused command's own text. */
function printedError(error: unknown): string {
  return Array.from(String(error)).slice(0, ERROR_TEXT_LIMIT).join('');
}

interface FeatureCollectionLike {
  type: 'FeatureCollection';
  features: unknown[];
}

function isFeatureCollection(value: unknown): value is FeatureCollectionLike {
  return typeof value === 'object' && value !== null && Reflect.get(value, 'type') === 'FeatureCollection' && Array.isArray(Reflect.get(value, 'features'));
}

export function cloudAssetController(deps: CloudAssetDeps) {
  const endpoints = deps.endpoints ?? globeEndpoints();
  const transport = deps.fetch;
  const now = deps.now ?? Date.now;
  const logError = deps.logError ?? ((message: string, details: unknown) => console.error(message, details));
  const mountTree = deps.mountTree ?? createIslandMount(CloudResourceTreeView);
  const nodes = createCloudResourceTree(endpoints);
  let notice = '';

  /** Shows a text both above the tree and in the status line. */
  function tell(text: string): void {
    notice = text;
    deps.setStatus(text);
  }

  function renderTree(): void {
    mountTree(deps.getSlot(), {
      nodes,
      notice: notice || deps.t('cloudAssetHint'),
      labels: { open: deps.t('open'), close: deps.t('close'), import: deps.t('import') },
    });
  }

  async function loadRegionChildren(node: CloudResourceNode): Promise<void> {
    if (node.loading || !node.adcode) return;
    node.loading = true;
    renderTree();
    try {
      const data = await fetchDataVGeoJson(`${node.adcode}_full`, transport, endpoints);
      const level = childRegionLevel(node.level);
      node.children = parseDataVRegions(data)
        .filter((region) => region.adcode !== node.adcode)
        .map((region) => regionNode(region.adcode, region.name, level));
      node.loaded = true;
    } catch (error) {
      logError('Cloud resource load failed', { node: node.id, error });
      deps.setStatus(`${deps.t('cloudAssetLoadFailed')}: ${node.name}`);
    } finally {
      node.loading = false;
    }
  }

  async function toggleNode(id: string): Promise<void> {
    const node = findCloudNode(nodes, id);
    if (!node || node.kind === 'osm') return;
    if (!node.loaded && node.adcode) await loadRegionChildren(node);
    node.expanded = !node.expanded;
    renderTree();
  }

  async function importDataV(node: CloudResourceNode): Promise<void> {
    if (!node.adcode) return;
    deps.setStatus(`Downloading ${node.name}`);
    const data = await fetchDataVGeoJson(node.adcode, transport, endpoints);
    const asset = await deps.addCloudGeoJsonAsset({
      provider: 'aliyun-datav',
      fileName: `${node.adcode}-${node.name}.geojson`,
      sourceText: JSON.stringify(data),
      importedAt: cloudProviderLabel('aliyun-datav'),
    });
    deps.onAssetImported(asset, `Imported ${node.name} from Aliyun DataV`);
    deps.setStatus(`${deps.t('cloudAssetLoaded')}: ${node.name}`);
  }

  async function importFile(node: CloudResourceNode): Promise<void> {
    if (!node.sourceUrl || node.loading) return;
    const label = cloudProviderLabel(node.provider);
    node.loading = true;
    notice = `正在下载 ${label} ${node.name}...`;
    deps.setStatus(`Downloading ${label} ${node.name}`);
    renderTree();
    try {
      const text = await fetchCloudText(node.sourceUrl, transport);
      const parsed: unknown = JSON.parse(text);
      if (!isFeatureCollection(parsed)) throw new Error('Invalid GeoJSON FeatureCollection');
      const arcgis = node.provider === 'arcgis-online';
      const data = arcgis ? parsed : cleanGeoJsonPolygons(parsed);
      const asset = await deps.addCloudGeoJsonAsset({
        provider: arcgis ? 'arcgis-online' : 'natural-earth',
        fileName: node.fileName || `${sanitizeAssetFileName(node.name)}.geojson`,
        sourceText: JSON.stringify(data),
        importedAt: label,
      });
      deps.onAssetImported(asset, `Imported ${node.name} from ${label}`);
      tell(`${deps.t('cloudAssetLoaded')}: ${label} ${node.name} (${data.features.length})`);
    } catch (error) {
      logError(`${label} cloud resource import failed`, { node: node.id, error });
      tell(`${deps.t('cloudAssetLoadFailed')}: ${label} ${node.name} - ${printedError(error)}`);
    } finally {
      node.loading = false;
      renderTree();
    }
  }

  async function importOsm(node: CloudResourceNode): Promise<void> {
    if (!isOsmPresetKey(node.osmPreset) || node.loading) return;
    const preset = osmPresets[node.osmPreset];
    const bbox = deps.getCurrentOsmImportBbox();
    if (!bbox) {
      tell(OSM_VIEW_TOO_LARGE);
      renderTree();
      return;
    }
    node.loading = true;
    notice = `正在下载 OSM ${node.name}...`;
    deps.setStatus(`Downloading OSM ${node.name}`);
    renderTree();
    try {
      const json = await queryOverpass(deps.invokeCommand, preset.query, bbox);
      const collection = osmJsonToGeoJson(json, node.name);
      if (collection.features.length === 0) {
        tell(`OSM: 当前视图没有找到 ${node.name}`);
        return;
      }
      const asset = await deps.addCloudGeoJsonAsset({
        provider: 'osm-overpass',
        fileName: `osm-${sanitizeAssetFileName(node.name)}-${now()}.geojson`,
        sourceText: JSON.stringify(collection),
        importedAt: cloudProviderLabel('osm-overpass'),
      });
      deps.onAssetImported(asset, `Imported ${node.name} from OpenStreetMap`);
      tell(`${deps.t('cloudAssetLoaded')}: OSM ${node.name} (${collection.features.length})`);
    } catch (error) {
      logError('OSM cloud resource import failed', { node: node.id, error });
      tell(`${deps.t('cloudAssetLoadFailed')}: OSM ${node.name} - ${printedError(error)}`);
    } finally {
      node.loading = false;
      renderTree();
    }
  }

  async function importNode(id: string): Promise<void> {
    const node = findCloudNode(nodes, id);
    if (!node) return;
    try {
      if (node.kind === 'osm') await importOsm(node);
      else if (node.provider === 'natural-earth' || node.provider === 'arcgis-online' || node.sourceUrl) await importFile(node);
      else await importDataV(node);
    } catch (error) {
      logError('Cloud resource import failed', { node: node.id, error });
      deps.setStatus(`${deps.t('cloudAssetLoadFailed')}: ${node.name}`);
    }
  }

  return {
    openDialog(panel = 'onlineAssetModal'): void {
      if (!deps.ensureAuthenticated()) return;
      notice = deps.t('cloudAssetHint');
      renderTree();
      deps.setPanelOpen(panel, true);
    },

    renderTree,

    /** Clicks inside the tree: an import target first, else a toggle. Resolves when the work it started ends. */
    async handleTreeClick(event: Event): Promise<void> {
      const target = event.target instanceof Element ? event.target : null;
      const importTarget = target?.closest('[data-cloud-import]');
      if (importTarget) {
        event.stopPropagation();
        await importNode(importTarget.getAttribute('data-cloud-import') ?? '');
        return;
      }
      const toggleTarget = target?.closest('[data-cloud-toggle]');
      if (toggleTarget) {
        event.stopPropagation();
        await toggleNode(toggleTarget.getAttribute('data-cloud-toggle') ?? '');
      }
    },
  };
}

export type CloudAssetController = ReturnType<typeof cloudAssetController>;
