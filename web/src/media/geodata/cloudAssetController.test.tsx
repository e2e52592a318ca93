import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { afterThisTest } from '../../kit/test-render';
import { resolveGlobeEndpoints } from '../../model/endpoints';
import type { ProjectAsset } from '../../model/projectAsset';
import { cloudAssetController, OSM_VIEW_TOO_LARGE, type CloudAssetDeps, type CloudGeoJsonRequest } from './cloudAssetController';
import type { FetchTransport } from './geodataDownloads';

const endpoints = resolveGlobeEndpoints({
  datav: 'http://127.0.0.1:9/datav',
  naturalEarthGeoJson: 'http://127.0.0.1:9/ne',
  arcgisFeatureServices: 'http://127.0.0.1:9/esri',
});

const regions = (...entries: [number, string][]) => ({
  type: 'FeatureCollection',
  features: entries.map(([adcode, name]) => ({ type: 'Feature', properties: { adcode, name }, geometry: null })),
});

const square = (lon: number, lat: number) => [[lon, lat], [lon + 1, lat], [lon + 1, lat + 1], [lon, lat + 1], [lon, lat]];
const DOCUMENTS: Record<string, unknown> = {
  '/datav/areas_v3/bound/100000_full.json': regions([100000, '中国'], [110000, '北京市'], [330000, '浙江省']),
  '/datav/areas_v3/bound/330000_full.json': regions([330100, '杭州市']),
  '/datav/areas_v3/bound/330100_full.json': regions([330106, '西湖区']),
  '/datav/areas_v3/bound/330106.json': { type: 'FeatureCollection', features: [{ type: 'Feature', properties: { adcode: 330106 }, geometry: { type: 'Polygon', coordinates: [square(120, 30)] } }] },
  '/ne/ne_10m_admin_0_countries_chn.geojson': {
    type: 'FeatureCollection',
    features: [
      { type: 'Feature', properties: { NAME: 'A' }, geometry: { type: 'Polygon', coordinates: [square(0, 0)] } },
      { type: 'Feature', properties: { NAME: 'sliver' }, geometry: { type: 'Polygon', coordinates: [[[0, 0], [1, 1], [0, 0]]] } },
    ],
  },
  '/esri/arcgis/rest/services/World_Continents/FeatureServer/0/query': { type: 'Feature', properties: {} },
};

function stubTransport(failing = new Set<string>()) {
  const requests: { path: string; search: string; cache: RequestCache | undefined }[] = [];
  const transport: FetchTransport = async (url, init) => {
    const { pathname, search } = new URL(url);
    requests.push({ path: pathname, search, cache: init.cache });
    const body = failing.has(pathname) ? undefined : DOCUMENTS[pathname];
    const status = body === undefined ? 404 : 200;
    return { ok: status === 200, status, statusText: status === 200 ? 'OK' : 'Not Found', json: async () => body, text: async () => JSON.stringify(body) };
  };
  return { transport, requests };
}

function setUp(overrides: Partial<CloudAssetDeps> = {}, failing?: Set<string>) {
  const slot = document.createElement('div');
  document.body.append(slot);
  afterThisTest(() => slot.remove());
  const { transport, requests } = stubTransport(failing);
  const stored: CloudGeoJsonRequest[] = [];
  const library: ProjectAsset[] = [];
  const statuses: string[] = [];
  const deps: CloudAssetDeps = {
    t: (key) => `[${key}]`,
    ensureAuthenticated: () => true,
    setPanelOpen: vi.fn(),
    setStatus: (text) => statuses.push(text),
    getCurrentOsmImportBbox: () => ({ south: 39.9, west: 116.3, north: 40, east: 116.4 }),
    addCloudGeoJsonAsset: async (request) => {
      stored.push(request);
      const asset: ProjectAsset = { id: `a${stored.length}`, name: request.fileName, kind: 'geojson', sizeLabel: '1 KB', importedAt: request.importedAt, sourceText: request.sourceText };
      library.unshift(asset);
      return asset;
    },
    onAssetImported: vi.fn(),
    getSlot: () => slot,
    invokeCommand: vi.fn(async () => ({ elements: [] })),
    fetch: transport,
    endpoints,
    logError: vi.fn(),
    ...overrides,
  };
  const controller = cloudAssetController(deps);
  const row = (id: string) => slot.querySelector<HTMLElement>(`[data-cloud-node="${id}"]`);
  const click = async (selector: string) => {
    const target = slot.querySelector(selector);
    if (!target) throw new Error(`nothing matches ${selector}`);
    const event = new MouseEvent('click', { bubbles: true });
    Object.defineProperty(event, 'target', { value: target });
    await act(() => controller.handleTreeClick(event));
  };
  const shownIds = () => [...slot.querySelectorAll('[data-cloud-node]')].map((element) => element.getAttribute('data-cloud-node'));
  const notice = () => slot.querySelector('.cloud-notice')?.textContent;
  act(() => controller.openDialog());
  return { controller, deps, slot, row, click, shownIds, notice, requests, stored, library, statuses };
}

describe('the catalogue tree', () => {
  it('opens with the providers, the country under DataV, and the hint as notice', () => {
    const { shownIds, notice, row, deps } = setUp();
    expect(shownIds()).toEqual(['vector', 'natural-earth', 'aliyun-datav', 'datav-country-100000', 'arcgis-online', 'osm-overpass']);
    expect(notice()).toBe('[cloudAssetHint]');
    expect(deps.setPanelOpen).toHaveBeenCalledWith('onlineAssetModal', true);
    // The country loads on demand: its toggle is live, its name toggles, and it offers an import.
    const country = row('datav-country-100000')!;
    expect(country.querySelector<HTMLButtonElement>('.cloud-toggle')!.disabled).toBe(false);
    expect(country.querySelector('.cloud-label')!.getAttribute('data-cloud-toggle')).toBe('datav-country-100000');
    expect(country.querySelector('.cloud-import')).not.toBeNull();
    expect(country.querySelector('small')!.textContent).toBe('100000');
    expect(row('natural-earth')!.querySelector('.cloud-import')).toBeNull();
  });

  it('opens nothing while logged out', () => {
    const slot = document.createElement('div');
    const setPanelOpen = vi.fn();
    const controller = cloudAssetController({ ...setUp().deps, ensureAuthenticated: () => false, setPanelOpen, getSlot: () => slot });
    act(() => controller.openDialog());
    expect(setPanelOpen).not.toHaveBeenCalled();
    expect(slot.childElementCount).toBe(0);
  });

  it('expands providers to their collections and presets, whose names import', async () => {
    const { click, shownIds, row } = setUp();
    await click('[data-cloud-node="osm-overpass"] .cloud-toggle');
    await click('[data-cloud-node="natural-earth"] .cloud-label');
    expect(shownIds()).toEqual([
      'vector',
      'natural-earth',
      'ne-countries-10m-chn',
      'ne-maritime-indicator-10m-chn',
      'aliyun-datav',
      'datav-country-100000',
      'arcgis-online',
      'osm-overpass',
      'osm-roads',
      'osm-waterways',
      'osm-buildings',
      'osm-green',
      'osm-railways',
      'osm-highspeed-rail',
      'osm-poi',
    ]);
    const roads = row('osm-roads')!;
    expect(roads.querySelector<HTMLButtonElement>('.cloud-toggle')!.disabled).toBe(true);
    expect(roads.querySelector('.cloud-label')!.getAttribute('data-cloud-import')).toBe('osm-roads');
    expect(roads.querySelector('small')!.textContent).toBe('highway lines in current view');
    expect(row('natural-earth')!.querySelector('.cloud-toggle')!.getAttribute('aria-label')).toBe('[close]');
  });

  it('loads regions down to districts, without the parent in its own list, from the cache-preferring DataV documents', async () => {
    const { click, shownIds, row, requests } = setUp();
    await click('[data-cloud-node="datav-country-100000"] .cloud-toggle');
    expect(shownIds()).toContain('datav-110000');
    expect(shownIds()).not.toContain('datav-100000');
    await click('[data-cloud-node="datav-330000"] .cloud-label');
    await click('[data-cloud-node="datav-330100"] .cloud-toggle');
    expect(shownIds().slice(3, 8)).toEqual(['datav-country-100000', 'datav-110000', 'datav-330000', 'datav-330100', 'datav-330106']);
    const district = row('datav-330106')!;
    expect(district.querySelector<HTMLButtonElement>('.cloud-toggle')!.disabled).toBe(true);
    expect(district.querySelector('small')!.textContent).toBe('330106');
    expect(district.style.paddingLeft).toBe(`${5 * 18}px`);
    expect(requests.map((r) => [r.path, r.cache])).toEqual([
      ['/datav/areas_v3/bound/100000_full.json', 'force-cache'],
      ['/datav/areas_v3/bound/330000_full.json', 'force-cache'],
      ['/datav/areas_v3/bound/330100_full.json', 'force-cache'],
    ]);
    // Collapsing and expanding again loads nothing more.
    await click('[data-cloud-node="datav-330100"] .cloud-toggle');
    await click('[data-cloud-node="datav-330100"] .cloud-toggle');
    expect(requests).toHaveLength(3);
  });

  it('a failed children load still flips the node, keeps it expandable and loads again on the next toggle', async () => {
    const failing = new Set(['/datav/areas_v3/bound/100000_full.json']);
    const { click, shownIds, row, statuses, requests } = setUp({}, failing);
    await click('[data-cloud-node="datav-country-100000"] .cloud-toggle');
    expect(statuses.at(-1)).toBe('[cloudAssetLoadFailed]: 中国（国家级）');
    expect(shownIds()).not.toContain('datav-110000');
    const toggle = row('datav-country-100000')!.querySelector<HTMLButtonElement>('.cloud-toggle')!;
    expect(toggle.disabled).toBe(false);
    expect(toggle.getAttribute('aria-label')).toBe('[close]');
    failing.clear();
    await click('[data-cloud-node="datav-country-100000"] .cloud-toggle');
    expect(requests).toHaveLength(2);
    expect(shownIds()).not.toContain('datav-110000');
    await click('[data-cloud-node="datav-country-100000"] .cloud-toggle');
    expect(shownIds()).toContain('datav-110000');
  });
});

describe('imports', () => {
  it('stores a district as "<adcode>-<name>.geojson" from DataV and records the import', async () => {
    const { click, stored, library, deps, statuses } = setUp();
    await click('[data-cloud-node="datav-country-100000"] .cloud-toggle');
    await click('[data-cloud-node="datav-330000"] .cloud-toggle');
    await click('[data-cloud-node="datav-330100"] .cloud-toggle');
    await click('[data-cloud-node="datav-330106"] .cloud-import');
    expect(stored).toEqual([
      { provider: 'aliyun-datav', fileName: '330106-西湖区.geojson', sourceText: JSON.stringify(DOCUMENTS['/datav/areas_v3/bound/330106.json']), importedAt: 'Aliyun DataV' },
    ]);
    expect(library[0].name).toBe('330106-西湖区.geojson');
    expect(deps.onAssetImported).toHaveBeenCalledWith(library[0], 'Imported 西湖区 from Aliyun DataV');
    expect(statuses.slice(-2)).toEqual(['Downloading 西湖区', '[cloudAssetLoaded]: 西湖区']);
  });

  it('cleans Natural Earth polygons before storing and reports the feature count', async () => {
    const { click, stored, notice, statuses, requests } = setUp();
    await click('[data-cloud-node="natural-earth"] .cloud-toggle');
    await click('[data-cloud-node="ne-countries-10m-chn"] .cloud-import');
    expect(requests.at(-1)).toMatchObject({ path: '/ne/ne_10m_admin_0_countries_chn.geojson', cache: 'force-cache' });
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ provider: 'natural-earth', fileName: 'ne_10m_admin_0_countries_chn.geojson', importedAt: 'Natural Earth China POV' });
    expect(JSON.parse(stored[0].sourceText).features.map((f: { properties: { NAME: string } }) => f.properties.NAME)).toEqual(['A']);
    expect(notice()).toBe('[cloudAssetLoaded]: Natural Earth China POV 国家边界 10M (1)');
    expect(statuses).toContain('Downloading Natural Earth China POV 国家边界 10M');
  });

  it('refuses an ArcGIS answer that is not a FeatureCollection, in notice and status, storing nothing', async () => {
    const { click, stored, notice, statuses, requests, row } = setUp();
    await click('[data-cloud-node="arcgis-online"] .cloud-toggle');
    await click('[data-cloud-node="arcgis-world-continents"] .cloud-label');
    expect(requests.at(-1)!.search).toBe('?where=1%3D1&outFields=*&outSR=4326&f=geojson');
    expect(stored).toEqual([]);
    const text = '[cloudAssetLoadFailed]: ArcGIS Online 大洲边界 - Error: Invalid GeoJSON FeatureCollection';
    expect(notice()).toBe(text);
    expect(statuses.at(-1)).toBe(text);
    expect(row('arcgis-world-continents')!.classList.contains('is-loading')).toBe(false);
  });

  it('refuses an OSM import when the view is too large, sending nothing', async () => {
    const { click, notice, statuses, deps } = setUp({ getCurrentOsmImportBbox: () => null });
    await click('[data-cloud-node="osm-overpass"] .cloud-toggle');
    await click('[data-cloud-node="osm-buildings"] .cloud-import');
    expect(deps.invokeCommand).not.toHaveBeenCalled();
    expect(notice()).toBe(OSM_VIEW_TOO_LARGE);
    expect(statuses.at(-1)).toBe(OSM_VIEW_TOO_LARGE);
  });

  it('queries Overpass through the back end and stores each import under its own time-stamped name', async () => {
    const answer = { elements: [{ type: 'node', id: 1, lat: 40, lon: 116.35, tags: { highway: 'crossing' } }] };
    const invokeCommand = vi.fn(async () => answer);
    let clock = 1_700_000_000_000;
    const { click, stored, notice } = setUp({ invokeCommand, now: () => clock++ });
    await click('[data-cloud-node="osm-overpass"] .cloud-toggle');
    await click('[data-cloud-node="osm-roads"] .cloud-import');
    await click('[data-cloud-node="osm-roads"] .cloud-label');
    expect(invokeCommand).toHaveBeenCalledTimes(2);
    expect(invokeCommand.mock.calls[0]).toEqual(['fetch_osm_overpass', { request: { query: expect.stringContaining('(39.900000,116.300000,40.000000,116.400000)') } }]);
    expect(stored.map((s) => s.fileName)).toEqual(['osm-道路网络-1700000000000.geojson', 'osm-道路网络-1700000000001.geojson']);
    expect(stored[0]).toMatchObject({ provider: 'osm-overpass', importedAt: 'OpenStreetMap' });
    expect(notice()).toBe('[cloudAssetLoaded]: OSM 道路网络 (1)');
  });

  it('reports an empty OSM answer and a refused command without storing anything', async () => {
    const invokeCommand = vi.fn(async (): Promise<unknown> => ({ elements: [] }));
    const { click, stored, notice } = setUp({ invokeCommand });
    await click('[data-cloud-node="osm-overpass"] .cloud-toggle');
    await click('[data-cloud-node="osm-poi"] .cloud-import');
    expect(notice()).toBe('OSM: 当前视图没有找到 兴趣点');
    invokeCommand.mockRejectedValueOnce('https://overpass.example/api/interpreter: 504 Gateway Timeout');
    await click('[data-cloud-node="osm-poi"] .cloud-import');
    expect(notice()).toBe('[cloudAssetLoadFailed]: OSM 兴趣点 - https://overpass.example/api/interpreter: 504 Gateway Timeout');
    expect(stored).toEqual([]);
  });

  it('a second import of a node that is still downloading does nothing', async () => {
    let release: (value: unknown) => void = () => undefined;
    const invokeCommand = vi.fn(() => new Promise((resolve) => (release = resolve)));
    const { controller, click, row, slot } = setUp({ invokeCommand });
    await click('[data-cloud-node="osm-overpass"] .cloud-toggle');
    const event = new MouseEvent('click', { bubbles: true });
    Object.defineProperty(event, 'target', { value: slot.querySelector('[data-cloud-node="osm-roads"] .cloud-import') });
    let first: Promise<void> = Promise.resolve();
    act(() => {
      first = controller.handleTreeClick(event);
    });
    expect(row('osm-roads')!.classList.contains('is-loading')).toBe(true);
    expect(row('osm-roads')!.querySelector<HTMLButtonElement>('.cloud-import')!.disabled).toBe(true);
    await click('[data-cloud-node="osm-roads"] .cloud-label');
    expect(invokeCommand).toHaveBeenCalledTimes(1);
    await act(async () => {
      release({ elements: [] });
      await first;
    });
    expect(row('osm-roads')!.classList.contains('is-loading')).toBe(false);
  });

  it('surfaces the unsaved-project refusal of the asset store', async () => {
    const { click, notice } = setUp({
      addCloudGeoJsonAsset: async () => {
        throw new Error('Save the project before creating assets');
      },
    });
    await click('[data-cloud-node="natural-earth"] .cloud-toggle');
    await click('[data-cloud-node="ne-countries-10m-chn"] .cloud-import');
    expect(notice()).toBe('[cloudAssetLoadFailed]: Natural Earth China POV 国家边界 10M - Error: Save the project before creating assets');
  });
});
