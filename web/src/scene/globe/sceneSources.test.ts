// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeCesium, createFakeViewer, type FakeCesium, type FakeImageryLayer, type FakeResource } from '../testing/fakeCesium';
import { resolveGlobeEndpoints } from '../../model/endpoints';
import {
  createTerrainProvider,
  redactedErrorText,
  sceneSourcesController,
  type SceneSourcesDeps,
} from './sceneSources';

const endpoints = resolveGlobeEndpoints({
  arcgisOnline: 'http://127.0.0.1:1/arcgis',
  arcgisElevation: 'http://127.0.0.1:1/elevation',
  maptiler: 'http://127.0.0.1:1/maptiler',
  geovisEarthTiles: 'http://127.0.0.1:1/geovis',
  geovisEarthLabelTiles: 'http://127.0.0.1:1/geovis-labels',
  openStreetMap: 'http://127.0.0.1:1/osm',
});

const LABELS: Record<string, string> = {
  'arcgis-world-imagery': 'ArcGIS World Imagery',
  'cesium-ion-imagery': 'Cesium ion aerial',
  osm: 'OpenStreetMap',
  'maptiler-terrain': 'MapTiler Terrain 3D',
  'arcgis-world-elevation': 'ArcGIS World Elevation (recommended)',
  'custom-quantized-mesh': 'Custom Quantized Mesh',
};

let fake: FakeCesium;

beforeEach(() => {
  fake = createFakeCesium();
  vi.stubGlobal('Cesium', fake.cesium);
});
afterEach(() => vi.unstubAllGlobals());

function deferred() {
  let resolve!: () => void;
  const promise = new Promise<void>((r) => (resolve = r));
  return { promise, resolve };
}

function setup(settings: Record<string, unknown> = {}) {
  const viewer = createFakeViewer();
  const s = {
    imagerySource: 'arcgis-world-imagery',
    saturation: 1.15,
    mapStyle: 'default',
    labelsEnabled: false,
    labelsSource: 'arcgis-boundaries-places',
    terrainEnabled: true,
    terrainSource: 'arcgis-world-elevation',
    terrainUrl: '',
    terrainToken: '',
    ionToken: '',
    geovisToken: '',
    ...settings,
  };
  const statuses: string[] = [];
  const marks: string[] = [];
  const logs: [string, string][] = [];
  const deps: SceneSourcesDeps = {
    viewer: viewer as never,
    endpoints,
    getCesiumIonToken: () => s.ionToken as string,
    getCesiumIonImageryAssetId: () => '2',
    getGeovisEarthToken: () => s.geovisToken as string,
    getImagerySaturation: () => s.saturation as number,
    getMapStyle: () => s.mapStyle as string,
    getImagerySourceLabel: (id) => LABELS[id] ?? LABELS['arcgis-world-imagery'],
    getPlaceLabelsEnabled: () => s.labelsEnabled as boolean,
    getPlaceLabelsSource: () => s.labelsSource as string,
    getTerrainAccessToken: () => s.terrainToken as string,
    getTerrainEnabled: () => s.terrainEnabled as boolean,
    getTerrainServiceUrl: () => s.terrainUrl as string,
    getTerrainSource: () => s.terrainSource as string,
    getTerrainSourceLabel: (id) => LABELS[id] ?? LABELS['custom-quantized-mesh'],
    markProjectChanged: (label) => marks.push(label),
    refreshVectorPlaceLabelsIfEnabled: () => {},
    setActiveImagerySource: (id) => (s.imagerySource = id),
    setOsmBuildings: () => {},
    setPlaceLabelsEnabled: (flag) => (s.labelsEnabled = flag),
    setPlaceLabelsSource: (id) => (s.labelsSource = id),
    setStatus: (text) => statuses.push(text),
    syncProjectControls: () => {},
    log: (message, detail) => logs.push([message, detail]),
  };
  const controller = sceneSourcesController(deps);
  const layers = () => viewer.imageryLayers.items as FakeImageryLayer[];
  return { viewer, s, statuses, marks, logs, controller, layers };
}

describe('base imagery', () => {
  it('falls back to ArcGIS when the ion token is missing and keeps the requested id', async () => {
    const { controller, s, statuses, marks, layers, logs } = setup();
    await controller.setBaseImagerySource('cesium-ion-imagery', true);
    expect(s.imagerySource).toBe('cesium-ion-imagery');
    expect(layers().map((l) => l.imageryProvider.kind)).toEqual(['arcgis-mapserver']);
    expect(statuses).toEqual(['Imagery source: Cesium ion aerial', 'Cesium ion aerial unavailable, using ArcGIS imagery']);
    expect(marks).toEqual(['Imagery source: Cesium ion aerial']);
    expect(logs[0]).toEqual(['Imagery source failed', 'Cesium ion access token is required']);
  });

  it('shows the bundled imagery instead of a blank globe when ArcGIS fails too', async () => {
    fake.behaviour.set('/arcgis', 'fail');
    const { controller, s, statuses, layers, logs } = setup({ ionToken: 'tok' });
    fake.behaviour.set('ion-imagery', 'fail');
    await controller.setBaseImagerySource('cesium-ion-imagery');
    expect(s.imagerySource).toBe('cesium-ion-imagery');
    expect(layers().map((l) => l.imageryProvider.address)).toEqual(['/cesium/Assets/Textures/NaturalEarthII']);
    expect(statuses.at(-1)).toBe('Imagery unavailable: Cesium ion aerial');
    expect(logs.map((l) => l[0])).toEqual(['Imagery source failed', 'ArcGIS imagery fallback failed']);
  });

  it('installs only the latest of two quick choices, whatever order they answer in', async () => {
    const slow = deferred();
    fake.behaviour.set('/arcgis', slow.promise);
    const { controller, layers, s } = setup();
    const first = controller.setBaseImagerySource('arcgis-world-imagery');
    const second = controller.setBaseImagerySource('osm');
    await second;
    slow.resolve();
    await first;
    expect(s.imagerySource).toBe('osm');
    expect(layers().map((l) => l.imageryProvider.kind)).toEqual(['osm']);
  });

  it('replaces the previous base layer at index 0 and keeps the label layer on top', async () => {
    const { controller, layers } = setup({ labelsEnabled: true });
    await controller.enablePlaceLabels(true);
    await controller.setBaseImagerySource('osm');
    const firstBase = layers()[0];
    await controller.setBaseImagerySource('gaode-satellite');
    expect(firstBase.destroyed).toBe(true);
    expect(layers().map((l) => l.imageryProvider.kind)).toEqual(['url-template', 'arcgis-mapserver']);
    expect(layers()[0].imageryProvider.address).toBe('https://webst0{s}.is.autonavi.com/appmaptile?style=6&x={x}&y={y}&z={z}');
  });
});

describe('styling', () => {
  it('switches to antique and back, sparing the label layer', async () => {
    const { controller, layers, s, viewer } = setup({ labelsEnabled: true });
    await controller.setBaseImagerySource('osm');
    await controller.enablePlaceLabels(true);
    s.mapStyle = 'antique';
    controller.applyMapStyle();
    const [base, label] = layers();
    expect(base).toMatchObject({ alpha: 0.7, contrast: 1.03, gamma: 1.04 });
    expect(base.saturation).toBeCloseTo(0.92, 12);
    expect(base.hue).toBeCloseTo((12 * Math.PI) / 180, 12);
    expect(label).toMatchObject({ alpha: 0.92, saturation: 1, hue: 0 });
    expect((viewer.scene.globe.baseColor as { css: string }).css).toBe('#c8c2b4');
    const stage = viewer.stages[0] as { enabled: boolean; options: { name: string } };
    expect(stage).toMatchObject({ enabled: true, options: { name: 'vistaroam-antique-map-style' } });

    s.mapStyle = 'default';
    controller.applyImagerySaturation();
    expect(base).toMatchObject({ alpha: 1, contrast: 1, hue: 0, gamma: 1, saturation: 1.15 });
    expect(label).toMatchObject({ alpha: 0.92, saturation: 1 });
    expect((viewer.scene.globe.baseColor as { css: string }).css).toBe('black');
    expect(stage.enabled).toBe(false);
    expect(viewer.stages).toHaveLength(1);
  });
});

describe('place labels', () => {
  it('reuses the kept layer when switched off and on with the same source', async () => {
    const { controller, layers } = setup();
    await controller.enablePlaceLabels(true);
    const layer = layers()[0];
    await controller.enablePlaceLabels(false);
    expect(layer.show).toBe(false);
    await controller.enablePlaceLabels(true);
    expect(layers()).toEqual([layer]);
    expect(layer.show).toBe(true);
  });

  it('discards the layer when its source changes while disabled, and reports a missing token', async () => {
    const { controller, layers, statuses, logs, marks } = setup();
    await controller.enablePlaceLabels(true);
    await controller.enablePlaceLabels(false);
    await controller.setPlaceLabelsSource('geovisearth-imagery-labels', true);
    expect(layers()).toEqual([]);
    expect(marks).toEqual(['Place label source changed']);
    await controller.enablePlaceLabels(true);
    expect(statuses.at(-1)).toBe('Place labels unavailable');
    expect(logs.at(-1)).toEqual(['Place labels failed', 'GEOVIS Earth access token is required']);
  });
});

describe('terrain', () => {
  it.each([
    ['a failing MapTiler service ends on ArcGIS elevation', { terrainSource: 'maptiler-terrain', terrainToken: 'k' }, ['/maptiler'], 'arcgis-elevation', 'MapTiler Terrain 3D unavailable, using ArcGIS terrain'],
    ['a failing ArcGIS service goes straight to the ellipsoid', {}, ['/elevation'], 'ellipsoid', 'ArcGIS World Elevation (recommended) unavailable, using ellipsoid'],
    ['both failing ends on the ellipsoid', { terrainSource: 'maptiler-terrain', terrainToken: 'k' }, ['/maptiler', '/elevation'], 'ellipsoid', 'MapTiler Terrain 3D unavailable, using ellipsoid'],
    ['a working source is installed', { terrainSource: 'maptiler-terrain', terrainToken: 'k' }, [], 'quantized-mesh', 'Terrain ready: MapTiler Terrain 3D'],
  ])('%s', async (_label, settings, failing, kind, status) => {
    for (const key of failing) fake.behaviour.set(key, 'fail');
    const { controller, viewer, statuses } = setup(settings);
    await controller.enableTerrain(true);
    expect((viewer.terrainProvider as { kind: string }).kind).toBe(kind);
    expect(statuses.at(-1)).toBe(status);
  });

  it('lets a newer call win over a slow failing service', async () => {
    const slow = deferred();
    fake.behaviour.set('/maptiler', async () => {
      await slow.promise;
      throw new Error('late failure');
    });
    const { controller, viewer, s } = setup({ terrainSource: 'maptiler-terrain', terrainToken: 'k' });
    const first = controller.enableTerrain(true);
    s.terrainEnabled = false;
    await controller.enableTerrain(false);
    slow.resolve();
    await first;
    expect((viewer.terrainProvider as { kind: string }).kind).toBe('ellipsoid');
  });

  it('puts the custom token into every {token}, or as access_token, or leaves the address alone', async () => {
    const both = (await createTerrainProvider({ source: 'custom-quantized-mesh', customUrl: ' http://127.0.0.1/t/{token}/x?k={token} ', accessToken: 'a b' }, endpoints)) as unknown as { address: string };
    expect(both.address).toBe('http://127.0.0.1/t/a%20b/x?k=a%20b');
    const param = (await createTerrainProvider({ source: 'custom-quantized-mesh', customUrl: 'http://127.0.0.1/t/', accessToken: 'zz' }, endpoints)) as unknown as { options: { target: FakeResource } };
    expect(param.options.target.queryParameters).toEqual({ access_token: 'zz' });
    const plain = (await createTerrainProvider({ source: 'custom-quantized-mesh', customUrl: 'http://127.0.0.1/{token}', accessToken: '  ' }, endpoints)) as unknown as { address: string };
    expect(plain.address).toBe('http://127.0.0.1/{token}');
    await expect(createTerrainProvider({ source: 'custom-quantized-mesh', customUrl: ' ', accessToken: '' }, endpoints)).rejects.toThrow('Custom terrain URL is required');
  });
});

describe('logging', () => {
  it('never puts a token into a log line', async () => {
    fake.behaviour.set('/maptiler', (address: string) => {
      throw new Error(`GET ${address}?key=sekrit%2Fkey failed`);
    });
    const { controller, logs } = setup({ terrainSource: 'maptiler-terrain', terrainToken: 'sekrit/key' });
    await controller.enableTerrain(true);
    expect(logs[0][0]).toBe('Terrain provider failed: maptiler-terrain');
    expect(logs[0][1]).not.toContain('sekrit');
    expect(redactedErrorText(new Error('token=abc&x'), ['abc'])).toBe('token=***&x');
  });
});
