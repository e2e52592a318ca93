import { describe, expect, it, vi } from 'vitest';
import { builtInPlaceLabels, type LabelFeature, type LabelSourceAsset } from './placeLabelCatalogue';
import { assetLabelCacheKey, vectorPlaceLabelController } from './vectorPlaceLabelController';

const points = (count: number, prefix = 'P') =>
  JSON.stringify({
    type: 'FeatureCollection',
    features: Array.from({ length: count }, (_, i) => ({ type: 'Feature', properties: { name: `${prefix}${i}` }, geometry: { type: 'Point', coordinates: [i / 10, 0] } })),
  });

function setUp(assets: LabelSourceAsset[], packFeatures: LabelFeature[] = []) {
  const runtime = { enable: vi.fn(), update: vi.fn(), invalidate: vi.fn(), destroy: vi.fn() };
  let enabled = false;
  const controller = vectorPlaceLabelController({
    assets,
    getEnabledLabelPackFeatures: () => packFeatures,
    getRuntime: () => runtime,
    getVectorLabelsEnabled: () => enabled,
    setVectorLabelsEnabled: (flag) => void (enabled = flag),
  });
  return { controller, runtime, isEnabled: () => enabled };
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
});
