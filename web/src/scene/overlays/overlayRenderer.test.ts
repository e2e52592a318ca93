import type * as CesiumTypes from 'cesium';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { createOverlayTestViewer, installRealCesium } from '../testing/realCesium';
import type { OverlayAssetRecord, StyledClip } from '../../model/timeline/overlayCatalogue';
import { createOverlayRenderer, type OverlayTrack } from './overlayRenderer';

let C: typeof CesiumTypes;
beforeAll(() => {
  C = installRealCesium();
});

const line = { type: 'Feature', properties: { name: 'Silk Road' }, geometry: { type: 'LineString', coordinates: [[100, 35], [105, 37], [110, 38]] } };
const area = { type: 'Feature', properties: { name: 'Basin' }, geometry: { type: 'Polygon', coordinates: [[[100, 30], [102, 30], [102, 32], [100, 30]]] } };
const point = { type: 'Feature', properties: { name: 'Oasis' }, geometry: { type: 'Point', coordinates: [101, 31] } };
const collection = (...features: unknown[]) => JSON.stringify({ type: 'FeatureCollection', features });

function setup(sourceText: string | undefined, fields: Partial<StyledClip> = {}, kind = 'geojson') {
  const viewer = createOverlayTestViewer(C);
  const assets: OverlayAssetRecord[] = [{ id: 'a1', kind, name: 'route.geojson', ...(sourceText === undefined ? {} : { sourceText }) }];
  const clip: StyledClip = { id: 'c1', assetId: 'a1', trackId: 't1', name: 'Route', start: 10, duration: 5, visible: true, style: { stroke: '#ff8f70', fill: '#ff8f70', width: 4, opacity: 90 }, ...fields };
  const track: OverlayTrack = { id: 't1', name: 'Overlays', visible: true, clips: [clip] };
  const clock = { t: 0 };
  const status = vi.fn<(text: string) => void>();
  const renderer = createOverlayRenderer({ assets, overlayTracks: [track], viewer, getCurrentTimelineTime: () => clock.t, setStatus: status });
  const shown = () =>
    renderer
      .getOverlayClipEntities(clip.id)
      .filter((e) => e.show)
      .map((e) => renderer.getEntityRole(e))
      .sort();
  return { viewer, assets, clip, track, clock, status, renderer, shown };
}

/** Makes the viewer's `nth` entity addition throw; gives the number of additions tried so far. */
function failEntityAddition(viewer: ReturnType<typeof createOverlayTestViewer>, nth: number): () => number {
  const add = viewer.entities.add.bind(viewer.entities);
  let calls = 0;
  viewer.entities.add = (entity: CesiumTypes.Entity) => {
    calls += 1;
    if (calls === nth) throw new Error('bad geometry');
    return add(entity);
  };
  return () => calls;
}

describe('visibility by time, track and role', () => {
  it('shows a clip from its start to its end inclusive, and nothing on a hidden track or for a hidden clip', async () => {
    const { renderer, clip, track, shown } = setup(collection(area));
    await renderer.createOverlayEntitiesForClip(clip);
    renderer.updateOverlayVisibility(9.9);
    expect(shown()).toEqual([]);
    renderer.updateOverlayVisibility(15);
    expect(shown()).toEqual(['base', 'label', 'style-boundary']);
    track.visible = false;
    renderer.updateOverlayVisibility(12);
    expect(shown()).toEqual([]);
    track.visible = true;
    clip.visible = false;
    renderer.updateOverlayVisibility(12);
    expect(shown()).toEqual([]);
  });

  it('switches a line to the growing route trace with its marker and shadow', async () => {
    const { renderer, clip, clock, shown } = setup(collection(line), { labelField: 'name', style: { stroke: '#ff8f70', width: 4, opacity: 90, lineShadow: true } });
    await renderer.createOverlayEntitiesForClip(clip);
    clock.t = 12;
    renderer.updateOverlayVisibility(12);
    expect(new Set(shown())).toEqual(new Set(['base', 'line-shadow', 'line-label']));
    clip.animation = { preset: 'route-trace', speed: 1, intensity: 0.65 };
    renderer.syncOverlayClipStyle(clip);
    renderer.updateOverlayVisibility(12);
    expect(shown()).toEqual(['route-marker', 'route-trace', 'route-trace-shadow']);
    const trace = renderer.getOverlayClipEntities(clip.id).find((e) => renderer.getEntityRole(e) === 'route-trace')!;
    const vertices = () => trace.polyline!.positions!.getValue(C.JulianDate.now()).length;
    clock.t = 10;
    const atStart = vertices();
    clock.t = 14;
    expect(vertices()).toBeGreaterThan(atStart);
  });

  it('shows pin icons instead of the data source’s symbols, and the symbols for the dot marker', async () => {
    const pinned = setup(collection(point), { style: { marker: 'pin', fill: '#55dce1', width: 2, opacity: 90 } });
    await pinned.renderer.createOverlayEntitiesForClip(pinned.clip);
    pinned.renderer.updateOverlayVisibility(11);
    expect(pinned.shown()).toEqual(['label', 'style-point-icon']);
    const dot = setup(collection(point), { style: { marker: 'dot', width: 2, opacity: 90 } });
    await dot.renderer.createOverlayEntitiesForClip(dot.clip);
    dot.renderer.updateOverlayVisibility(11);
    expect(dot.shown()).toEqual(['base', 'label']);
  });

  it('restyles fire that is already showing when its size and opacity change', async () => {
    const { renderer, clip, viewer, clock } = setup(collection(point), { style: { marker: 'fire', width: 1, opacity: 90 } });
    await renderer.createOverlayEntitiesForClip(clip);
    clock.t = 12;
    renderer.updateOverlayVisibility(12);
    const fire = viewer.primitives[0] as CesiumTypes.ParticleSystem;
    expect(fire.show).toBe(true);
    const before = [fire.startScale, fire.startColor.alpha];
    clip.style = { ...clip.style, width: 12, opacity: 40 };
    renderer.syncOverlayClipStyle(clip);
    expect(viewer.primitives).toEqual([fire]);
    expect(fire.startScale).toBeGreaterThan(before[0]);
    expect(fire.startColor.alpha).toBeLessThan(before[1]);
  });

  it('draws a feathered area without boundaries or shadows', async () => {
    const { renderer, clip, shown } = setup(collection(area), { style: { effect: 'feather-gradient', lineShadow: true, opacity: 50 } });
    await renderer.createOverlayEntitiesForClip(clip);
    renderer.updateOverlayVisibility(11);
    expect(shown()).toEqual(['base', 'label']);
  });

  it('hides labels after the label window while the geometry stays', async () => {
    const { renderer, clip, shown } = setup(collection(area), { labelField: 'name', labelVisibleDuration: 2 });
    await renderer.createOverlayEntitiesForClip(clip);
    renderer.updateOverlayVisibility(12);
    expect(shown()).toContain('label');
    renderer.updateOverlayVisibility(12.5);
    expect(shown()).toEqual(['base', 'style-boundary']);
  });

  it('applies an area animation to the data source’s polygons', async () => {
    const { renderer, clip } = setup(collection(area), { animation: { preset: 'area-ripple', speed: 1, intensity: 0.65 } });
    const entities = await renderer.createOverlayEntitiesForClip(clip);
    const polygon = entities.find((e) => e.polygon)!;
    expect(polygon.polygon!.material.getType(C.JulianDate.now())).toBe('SkyloomAreaRipple');
    expect(renderer.hasActiveDynamicOverlay(12)).toBe(true);
    expect(renderer.hasActiveDynamicOverlay(20)).toBe(false);
  });
});

describe('loading and removal', () => {
  it('leaves nothing behind when a clip is removed while its asset still loads', async () => {
    const { renderer, clip, viewer } = setup(collection(line, area));
    const loading = renderer.createOverlayEntitiesForClip(clip);
    renderer.removeOverlayEntities(clip.id);
    expect(await loading).toEqual([]);
    expect(viewer.entities.values).toHaveLength(0);
    expect(viewer.dataSources.length).toBe(0);
    expect(renderer.getOverlayClipEntities(clip.id)).toEqual([]);
  });

  it('builds a clip once and removes its data source and entities', async () => {
    const { renderer, clip, viewer } = setup(collection(line));
    const first = await renderer.createOverlayEntitiesForClip(clip);
    expect(await renderer.createOverlayEntitiesForClip(clip)).toBe(first);
    expect(viewer.dataSources.length).toBe(1);
    expect(renderer.findOverlayClipIdForEntity(first[first.length - 1])).toBe('c1');
    renderer.clearAllOverlayEntities();
    expect(viewer.entities.values).toHaveLength(0);
    expect(viewer.dataSources.length).toBe(0);
  });

  it.each([
    ['a missing asset', 'gone', undefined, 'Asset of Route not found: showing a placeholder'],
    ['an asset without GeoJSON', 'a1', undefined, 'route.geojson has no GeoJSON: showing a placeholder'],
    ['broken GeoJSON', 'a1', '{"type": "Feature', 'GeoJSON load failed: route.geojson'],
  ])('shows the placeholder for %s with a status naming it', async (_case, assetId, text, message) => {
    const { renderer, clip, status } = setup(text, { assetId });
    const spy = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const entities = await renderer.createOverlayEntitiesForClip(clip);
    expect(entities).toHaveLength(1);
    expect(entities[0].polygon).toBeDefined();
    expect(status).toHaveBeenLastCalledWith(message);
    spy.mockRestore();
  });

  it('takes back what a build step had added when one throws, and shows the placeholder', async () => {
    const { renderer, clip, viewer, status } = setup(collection(line, area), { labelField: 'name', style: { stroke: '#ff8f70', width: 4, opacity: 90, lineShadow: true } });
    const calls = failEntityAddition(viewer, 3);
    const spy = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const entities = await renderer.createOverlayEntitiesForClip(clip);
    spy.mockRestore();
    expect(calls()).toBeGreaterThan(3);
    expect(viewer.dataSources.length).toBe(0);
    expect(viewer.entities.values).toEqual(entities);
    expect(entities.map((e) => renderer.getEntityRole(e))).toEqual(['base']);
    expect(status).toHaveBeenLastCalledWith('GeoJSON load failed: route.geojson');
  });

  it('takes back the point icons a restyle had added when building them throws', async () => {
    const { renderer, clip, viewer, status } = setup(collection(point, point, point), { style: { stroke: '#ff8f70', width: 4, opacity: 90, marker: 'dot' } });
    const entities = await renderer.createOverlayEntitiesForClip(clip);
    const before = [...viewer.entities.values];
    failEntityAddition(viewer, 2);
    const spy = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    clip.style = { ...clip.style, marker: 'pin' };
    expect(() => renderer.syncOverlayClipStyle(clip)).not.toThrow();
    spy.mockRestore();
    expect(viewer.entities.values).toEqual(before);
    expect(renderer.getOverlayClipEntities(clip.id)).toEqual(entities);
    expect(status).toHaveBeenLastCalledWith('Point icons failed: Route');
  });

  it('ends a failed focus flight with a failure status', async () => {
    const { renderer, clip, viewer, status } = setup(collection(line));
    const entities = await renderer.createOverlayEntitiesForClip(clip);
    await renderer.focusOverlayClipEntities(clip, entities);
    expect(status).toHaveBeenLastCalledWith('Added Route to Overlays');
    viewer.flyTo = () => Promise.reject(new Error('no camera'));
    const spy = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await renderer.focusOverlayClipEntities(clip, entities);
    expect(status).toHaveBeenLastCalledWith('Could not locate Route');
    spy.mockRestore();
  });
});
