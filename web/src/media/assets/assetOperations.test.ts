import { describe, expect, it, vi } from 'vitest';
import type { SelectedItem, TimelineTrack } from '../../model/timeline/timelineModel';
import { assetGeometryKind, assetMatchesLibraryFilter, getAssetIconId, visibleLibraryAssets } from './assetGeometry';
import { assetOperations, type AssetClip, type AssetOperationsDeps } from './assetOperations';
import { SAVE_PROJECT_BEFORE_CREATING } from '../../model/projectAsset';
import type { ProjectAsset } from '../../model/projectAsset';

const collection = (...types: string[]) =>
  JSON.stringify({
    type: 'FeatureCollection',
    features: types.map((type) => ({ type: 'Feature', geometry: { type, coordinates: [] }, properties: {} })),
  });

const asset = (id: string, name: string, kind: ProjectAsset['kind'], extra: Partial<ProjectAsset> = {}): ProjectAsset => ({
  id,
  name,
  kind,
  sizeLabel: '1 KB',
  importedAt: 'Imported',
  sourcePath: `/p/${name}`,
  ...extra,
});

const clip = (id: string, trackId: string, assetId: string, name: string): AssetClip => ({ id, trackId, assetId, name, start: 0, duration: 5, visible: true });
const track = (id: string, clips: AssetClip[]): TimelineTrack<AssetClip> => ({ id, name: id, visible: true, locked: false, clips });

function harness(assets: ProjectAsset[], selection: SelectedItem | null = null) {
  const log: string[] = [];
  const record = (name: string) => (...args: unknown[]) => void log.push([name, ...args].join(' '));
  const overlayTracks = [track('overlay-1', [clip('o1', 'overlay-1', 'asset-1', 'roads'), clip('o2', 'overlay-1', 'asset-2', 'rivers')]), track('overlay-2', [clip('o3', 'overlay-2', 'asset-1', 'highway')])];
  const audioTracks = [track('audio-1', [clip('a1', 'audio-1', 'asset-1', 'roads')])];
  let selected = selection;
  const pathExists = vi.fn(async (_path: string) => true);
  const deps: AssetOperationsDeps = {
    assets,
    overlayTracks,
    audioTracks,
    invokeCommand: async <T,>(name: string, args: Record<string, unknown>) => {
      if (name === 'path_exists') return (await pathExists(String(args.path))) as T;
      if (name === 'store_cloud_geojson_asset') return { path: '/p/vectors/natural-earth/rivers.geojson', sizeLabel: '2 KB' } as T;
      throw new Error(`unexpected ${name}`);
    },
    createAssetId: () => 'asset-9',
    getCurrentProjectPath: () => '/p/Trip.skyloom',
    getSelection: () => selected,
    clearSelection: () => void (selected = null),
    getCurrentTimelineTime: () => 3,
    getViewRectangle: () => null,
    removeOverlayEntities: record('removeOverlayEntities'),
    updateOverlayVisibility: record('updateOverlayVisibility'),
    invalidateProjectVectorPlaceLabelCache: record('invalidateLabels'),
    refreshVectorPlaceLabelsIfEnabled: record('refreshLabels'),
    stopPreviewAudioClip: record('stopPreviewAudioClip'),
    syncPreviewAudioAtTime: record('syncPreviewAudioAtTime'),
    renderAssetLibrary: record('renderAssetLibrary'),
    renderTimeline: record('renderTimeline'),
    renderInspector: record('renderInspector'),
    refreshExportSummary: record('refreshExportSummary'),
    markProjectChanged: record('markProjectChanged'),
    setStatus: record('setStatus'),
  };
  return { ops: assetOperations(deps), deps, log, pathExists, selection: () => selected };
}

describe('deleteAsset', () => {
  it('removes the asset and every overlay and audio clip using it, their entities and preview audio, and the selection among them', () => {
    const assets = [asset('asset-1', 'roads.geojson', 'geojson'), asset('asset-2', 'rivers.geojson', 'geojson')];
    const h = harness(assets, { type: 'audio-clip', id: 'a1' });
    h.ops.deleteAsset('asset-1');
    expect(assets.map((a) => a.id)).toEqual(['asset-2']);
    expect(h.deps.overlayTracks.map((t) => t.clips.map((c) => c.id))).toEqual([['o2'], []]);
    expect(h.deps.audioTracks[0].clips).toEqual([]);
    expect(h.selection()).toBeNull();
    expect(h.log).toEqual(
      expect.arrayContaining([
        'removeOverlayEntities o1',
        'removeOverlayEntities o3',
        'removeOverlayEntities a1',
        'stopPreviewAudioClip a1',
        'updateOverlayVisibility 3',
        'syncPreviewAudioAtTime 3',
        'setStatus Deleted roads.geojson',
        'markProjectChanged Deleted roads.geojson',
        'refreshExportSummary',
        'refreshLabels',
      ]),
    );
  });

  it('keeps a selection it did not remove, and does nothing for an unknown id', () => {
    const h = harness([asset('asset-1', 'roads.geojson', 'geojson'), asset('asset-2', 'rivers.geojson', 'geojson')], { type: 'overlay-clip', id: 'o2' });
    h.ops.deleteAsset('asset-1');
    expect(h.selection()).toEqual({ type: 'overlay-clip', id: 'o2' });
    const log = h.log.length;
    h.ops.deleteAsset('asset-404');
    expect(h.log.length).toBe(log);
  });
});

describe('renameAsset', () => {
  it('renames the clips still called after the asset and leaves the others', () => {
    const assets = [asset('asset-1', 'roads.geojson', 'geojson')];
    const h = harness(assets);
    h.ops.renameAsset('asset-1', '  main roads.geojson ');
    expect(assets[0].name).toBe('main roads.geojson');
    const names = [...h.deps.overlayTracks, ...h.deps.audioTracks].flatMap((t) => t.clips.map((c) => c.name));
    expect(names).toEqual(['main roads', 'rivers', 'highway', 'main roads']);
    expect(h.log).toContain('markProjectChanged Renamed roads.geojson');
    expect(h.log.some((line) => line.startsWith('setStatus'))).toBe(false);
  });

  it('keeps the name for a blank text, re-rendering the card, and ignores an unchanged one', () => {
    const assets = [asset('asset-1', 'roads.geojson', 'geojson')];
    const h = harness(assets);
    h.ops.renameAsset('asset-1', '   ');
    h.ops.renameAsset('asset-1', 'roads.geojson');
    expect(assets[0].name).toBe('roads.geojson');
    expect(h.log).toEqual(['renderAssetLibrary']);
  });
});

describe('source checks', () => {
  it('marks missing files, counts a failed check as missing, and lets only the latest check publish', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const assets = [asset('asset-1', 'a.geojson', 'geojson'), asset('asset-2', 'b.mp3', 'audio'), asset('asset-3', 'c.png', 'image', { sourcePath: '/p/a.geojson' })];
    const h = harness(assets);
    let releaseSlow: (value: boolean) => void = () => undefined;
    h.pathExists.mockImplementationOnce(() => new Promise((resolve) => (releaseSlow = resolve)));
    const slow = h.ops.refreshAssetSourceStatus();
    h.pathExists.mockImplementation(async (path) => {
      if (path === '/p/b.mp3') throw new Error('gone');
      return true;
    });
    await h.ops.refreshAssetSourceStatus();
    expect(h.pathExists).toHaveBeenCalledTimes(4); // two distinct paths per check
    releaseSlow(false);
    await slow;
    expect(assets.map((a) => h.ops.isAssetSourceMissing(a))).toEqual([false, true, false]);
    expect(h.ops.isClipAssetSourceMissing({ assetId: 'asset-2' })).toBe(true);
    expect(h.ops.isClipAssetSourceMissing({ assetId: 'asset-404' })).toBe(false);
    expect(console.error).toHaveBeenCalledWith('Failed to check asset path', '/p/b.mp3', 'gone');
  });
});

describe('addCloudGeoJsonAsset', () => {
  it('stores the text and puts the new asset at the top', async () => {
    const assets = [asset('asset-1', 'a.geojson', 'geojson')];
    const h = harness(assets);
    const text = '{"type":"Feature","geometry":null,"properties":{"NAME":"x"}}';
    const added = await h.ops.addCloudGeoJsonAsset({ provider: 'natural-earth', fileName: 'rivers.geojson', sourceText: text, importedAt: 'Imported' });
    expect(assets[0]).toBe(added);
    expect(added).toEqual({
      id: 'asset-9',
      name: 'rivers.geojson',
      kind: 'geojson',
      sizeLabel: '2 KB',
      importedAt: 'Imported',
      sourceText: text,
      sourcePath: '/p/vectors/natural-earth/rivers.geojson',
      fields: ['NAME'],
    });
  });

  it('refuses without a project file and leaves the list alone', async () => {
    const assets: ProjectAsset[] = [];
    const h = harness(assets);
    h.deps.getCurrentProjectPath = () => null;
    const ops = assetOperations(h.deps);
    await expect(ops.addCloudGeoJsonAsset({ provider: 'x', fileName: 'a', sourceText: '{}', importedAt: '' })).rejects.toThrow(SAVE_PROJECT_BEFORE_CREATING);
    expect(assets).toEqual([]);
  });

  it('refuses a downloaded or written text whose collections nest past the limit, before storing anything', async () => {
    const assets: ProjectAsset[] = [];
    const h = harness(assets);
    const commands: string[] = [];
    const ops = assetOperations({ ...h.deps, invokeCommand: (name, args) => (commands.push(name), h.deps.invokeCommand(name, args)) });
    const line = '{"type":"LineString","coordinates":[[100,30],[101,31]]}';
    const deep = `{"type":"Feature","properties":{},"geometry":${'{"type":"GeometryCollection","geometries":['.repeat(40)}${line}${']}'.repeat(40)}}`;
    await expect(ops.addCloudGeoJsonAsset({ provider: 'ai-generated', fileName: 'deep.geojson', sourceText: deep, importedAt: 'AI' })).rejects.toThrow(
      'nested more than 32 levels deep',
    );
    expect(commands).toEqual([]);
    expect(assets).toEqual([]);
  });
});

describe('getCurrentOsmImportBbox', () => {
  it.each([
    ['a 2° by 2° view', { south: 40, west: 10, north: 42, east: 12 }, { south: 40, west: 10, north: 42, east: 12 }],
    ['exactly 6 square degrees', { south: 40, west: 10, north: 42, east: 13 }, { south: 40, west: 10, north: 42, east: 13 }],
    ['7.5 square degrees', { south: 40, west: 10, north: 42.5, east: 13 }, null],
    ['the whole globe', { south: -90, west: -180, north: 90, east: 180 }, null],
    ['across the antimeridian', { south: 40, west: 179, north: 41, east: -179 }, null],
    ['a view cut at 85°', { south: 84, west: 10, north: 89, east: 11 }, { south: 84, west: 10, north: 85, east: 11 }],
    ['no view of the globe', null, null],
  ])('%s', (_, view, expected) => {
    const h = harness([]);
    h.deps.getViewRectangle = () => view;
    expect(assetOperations(h.deps).getCurrentOsmImportBbox()).toEqual(expected);
  });
});

describe('geometry kinds and library filters', () => {
  const pointsAndLines = collection('Point', 'LineString');
  const kml = asset('k', 'mixed.kml', 'kml', { sourceText: pointsAndLines });
  const geojson = asset('g', 'mixed.geojson', 'geojson', { sourceText: pointsAndLines });
  const gpx = asset('x', 'ride.gpx', 'gpx', { sourceText: collection('Point') });
  const areas = asset('s', 'parcels.shp', 'shp', { sourceText: collection('Polygon', 'MultiPolygon') });
  const model = asset('m', 'tree.glb', 'model');
  const song = asset('a', 'song.mp3', 'audio');
  const logo = asset('i', 'logo.png', 'image');
  const all = [kml, geojson, gpx, areas, model, song, logo];
  const spatial = (spatialFilter: string) => ({ assetTab: 'spatial', spatialFilter, mediaFilter: 'all' });

  it('passes mixed KML every geometry filter and mixed GeoJSON only the kinds it holds', () => {
    const passing = (filter: string) => all.filter((a) => assetMatchesLibraryFilter(a, spatial(filter))).map((a) => a.id);
    expect(passing('all')).toEqual(['k', 'g', 'x', 's', 'm']);
    expect(passing('point')).toEqual(['k', 'g']);
    expect(passing('line')).toEqual(['k', 'g', 'x']);
    expect(passing('area')).toEqual(['k', 's']);
    expect(passing('model')).toEqual(['m']);
    const media = (mediaFilter: string) => all.filter((a) => assetMatchesLibraryFilter(a, { assetTab: 'media', spatialFilter: 'all', mediaFilter })).map((a) => a.id);
    expect([media('all'), media('audio'), media('model')]).toEqual([['m', 'a', 'i'], ['a'], ['m']]);
  });

  it('picks the icon by the single geometry kind, else by the asset kind', () => {
    expect(all.map(getAssetIconId)).toEqual([
      'icon-asset-kml',
      'icon-asset-geojson',
      'icon-asset-line',
      'icon-asset-area',
      'icon-asset-model',
      'icon-asset-audio',
      'icon-asset-image',
    ]);
    expect(assetGeometryKind(asset('bad', 'bad.geojson', 'geojson', { sourceText: '{' }))).toBeNull();
    // The cache follows a changed text.
    const changing = asset('c', 'c.geojson', 'geojson', { sourceText: collection('Point') });
    expect(assetGeometryKind(changing)).toBe('point');
    changing.sourceText = JSON.stringify({ type: 'GeometryCollection', geometries: [{ type: 'LineString' }, { type: 'MultiLineString' }] });
    expect(assetGeometryKind(changing)).toBe('line');
  });

  it('searches names and kinds alike', () => {
    const query = (assetQuery: string, assetTab = 'spatial') => visibleLibraryAssets(all, { assetQuery, assetTab, spatialFilter: 'all', mediaFilter: 'all' }).map((a) => a.id);
    expect(query(' AUDIO ', 'media')).toEqual(['a']);
    expect(query('kml')).toEqual(['k']);
    expect(query('mixed')).toEqual(['k', 'g']);
    expect(query('nothing')).toEqual([]);
  });
});
