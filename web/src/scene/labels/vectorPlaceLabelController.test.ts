import { describe, expect, it, vi } from 'vitest';
import { builtInPlaceLabels, labelFeaturesFromAsset, PLACE_LABEL_NAME_LIMIT, type LabelFeature, type LabelSourceAsset } from './placeLabelCatalogue';
import { assetLabelCacheKey, vectorPlaceLabelController } from './vectorPlaceLabelController';

const points = (count: number, prefix = 'P') =>
  JSON.stringify({
    type: 'FeatureCollection',
    features: Array.from({ length: count }, (_, i) => ({ type: 'Feature', properties: { name: `${prefix}${i}` }, geometry: { type: 'Point', coordinates: [i / 10, 0] } })),
  });

function setUp(assets: LabelSourceAsset[], packFeatures: LabelFeature[] = []) {
  const runtime = { enable: vi.fn(), update: vi.fn(), invalidate: vi.fn(), destroy: vi.fn() };
  let enabled = false;
  const setStatus = vi.fn();
  const controller = vectorPlaceLabelController({
    setStatus,
    assets,
    getEnabledLabelPackFeatures: () => packFeatures,
    getRuntime: () => runtime,
    getVectorLabelsEnabled: () => enabled,
    setVectorLabelsEnabled: (flag) => void (enabled = flag),
  });
  return { controller, runtime, setStatus, isEnabled: () => enabled };
}

describe('the feature list', () => {
  it('joins built-ins, at most 260 asset labels and pack features, usable names only', () => {
    const assets: LabelSourceAsset[] = [
      { id: 'asset-1', name: 'a.geojson', kind: 'geojson', sourceText: points(200, 'A') },
      { id: 'asset-2', name: 'b.kml', kind: 'kml', sourceText: points(5, 'K') },
      { id: 'asset-3', name: 'c.geojson', kind: 'geojson', sourceText: points(100, 'C') },
    ];
    const pack: LabelFeature[] = [
      { id: 'p1', name: 'Packed', lon: 0, lat: 0, level: 'city', priority: 1, minHeight: 0, maxHeight: 1 },
      { id: 'p2', name: 'point 4', lon: 0, lat: 0, level: 'city', priority: 1, minHeight: 0, maxHeight: 1 },
    ];
    const { controller } = setUp(assets, pack);
    const list = controller.getVectorPlaceLabelFeatures();
    expect(list).toHaveLength(51 + 260 + 1);
    expect(list.slice(0, 51)).toEqual(builtInPlaceLabels);
    expect(list[51].name).toBe('A0');
    expect(list[51 + 259].name).toBe('C59');
    expect(list.at(-1)?.name).toBe('Packed');
    // The same list while nothing changed, a new one after the assets change.
    expect(controller.getVectorPlaceLabelFeatures()).toBe(list);
    assets.splice(0, 1);
    expect(controller.getVectorPlaceLabelFeatures()[51].name).toBe('C0');
  });

  it('keys the asset cache on id, name and text length of GeoJSON assets with text', () => {
    expect(
      assetLabelCacheKey([
        { id: 'asset-1', name: 'a', kind: 'geojson', sourceText: '{}' },
        { id: 'asset-2', name: 'b', kind: 'geojson' },
        { id: 'asset-3', name: 'c', kind: 'audio', sourceText: 'x' },
        { id: 'asset-4', name: 'd', kind: 'geojson', sourceText: '[1]' },
      ]),
    ).toBe('asset-1:a:2|asset-4:d:3');
  });
});

describe('operations', () => {
  it('stores the switch before the runtime hears it, and refreshes only while on', () => {
    const { controller, runtime, isEnabled } = setUp([]);
    controller.refreshVectorPlaceLabelsIfEnabled();
    expect(runtime.update).not.toHaveBeenCalled();
    runtime.enable.mockImplementation(() => expect(isEnabled()).toBe(true));
    controller.enableVectorPlaceLabels(true);
    controller.refreshVectorPlaceLabelsIfEnabled();
    expect(runtime.update).toHaveBeenCalledWith(true);
    controller.updateVectorPlaceLabels({ clock: true });
    expect(runtime.update).toHaveBeenLastCalledWith(false);
    controller.invalidateProjectVectorPlaceLabelCache();
    expect(runtime.invalidate).toHaveBeenCalled();
  });

  it('keeps a failing update inside the clock tick: logged, said once, and said again only after a success', () => {
    const { controller, runtime, setStatus } = setUp([]);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    controller.enableVectorPlaceLabels(true);
    runtime.update.mockImplementation(() => {
      throw new RangeError('Maximum call stack size exceeded');
    });
    for (let tick = 0; tick < 5; tick += 1) expect(() => controller.updateVectorPlaceLabels({})).not.toThrow();
    expect(() => controller.refreshVectorPlaceLabelsIfEnabled()).not.toThrow();
    expect(setStatus).toHaveBeenCalledTimes(1);
    expect(setStatus).toHaveBeenCalledWith('Place labels could not be updated: Maximum call stack size exceeded');
    runtime.update.mockImplementation(() => undefined);
    controller.updateVectorPlaceLabels({});
    runtime.update.mockImplementation(() => {
      throw new Error('again');
    });
    controller.updateVectorPlaceLabels({});
    expect(setStatus).toHaveBeenCalledTimes(2);
    vi.restoreAllMocks();
  });
});

describe('labels of damaged or huge assets', () => {
  const collection = (features: unknown[]) => JSON.stringify({ type: 'FeatureCollection', features });
  const point = (name: unknown, coordinates: unknown, properties: Record<string, unknown> = {}) => ({
    type: 'Feature',
    properties: { name, ...properties },
    geometry: { type: 'Point', coordinates },
  });

  it('stops building at 260 labels, whatever the size of the asset', () => {
    const big = { id: 'asset-1', name: 'big.geojson', kind: 'geojson', sourceText: points(20_000, 'B') };
    expect(labelFeaturesFromAsset(big, 3).map((label) => label.name)).toEqual(['B0', 'B1', 'B2']);
    const { controller } = setUp([big, { id: 'asset-2', name: 'c.geojson', kind: 'geojson', sourceText: points(5, 'C') }]);
    const names = controller.getVectorPlaceLabelFeatures().map((label) => label.name);
    expect(names.filter((name) => /^B\d+$/.test(name))).toHaveLength(260);
    expect(names.some((name) => /^C\d+$/.test(name))).toBe(false);
  });

  it('cuts long names at read without splitting a character', () => {
    const long = '山'.repeat(100_000);
    const astral = '𠀀'.repeat(PLACE_LABEL_NAME_LIMIT + 5);
    const [first, second] = labelFeaturesFromAsset({ id: 'a', name: 'x.geojson', sourceText: collection([point(long, [1, 2]), point(astral, [1, 2])]) });
    expect(first.name).toBe('山'.repeat(PLACE_LABEL_NAME_LIMIT));
    expect(Array.from(second.name)).toHaveLength(PLACE_LABEL_NAME_LIMIT);
    expect(second.name).toBe('𠀀'.repeat(PLACE_LABEL_NAME_LIMIT));
  });

  it.each([
    ['a position of 1e999', '{"type":"Feature","properties":{"name":"Far"},"geometry":{"type":"Point","coordinates":[1e999,2]}}'],
    ['a centre text of 1e999', '{"type":"Feature","properties":{"name":"Far","center":"1e999,2"},"geometry":null}'],
    ['a centre pair of 1e999', '{"type":"Feature","properties":{"name":"Far","center":[2,-1e999]},"geometry":null}'],
    ['coordinates whose sum overflows', '{"type":"Feature","properties":{"name":"Far"},"geometry":{"type":"MultiPoint","coordinates":[[1.7e308,0],[1.7e308,0]]}}'],
  ])('drops a label anchored at %s', (_label, feature) => {
    expect(labelFeaturesFromAsset({ id: 'a', name: 'x.geojson', sourceText: `{"type":"FeatureCollection","features":[${feature}]}` })).toEqual([]);
  });
});
