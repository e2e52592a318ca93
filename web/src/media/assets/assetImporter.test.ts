import { describe, expect, it, vi } from 'vitest';
import { readAudioDuration } from '../../kit/audio/audioRuntime';
import { collectPropertyFields, dataUrlToArrayBuffer, sanitizeAssetFileName } from './assetFiles';
import { assetFileAddress } from '../../model/assetAddress';
import { assetImporter, pickedVectorToGeoJson, SAVE_PROJECT_FIRST, type AssetImporterDeps } from './assetImporter';
import type { PickedAsset } from '../../model/projectAsset';
import { jsonStringBytes, OPENED_PROJECT_BYTES, openedProjectTooLargeText } from '../../model/openedProjectSize';

const KML = '<kml><Placemark><name>Quay</name><Point><coordinates>10,53,4</coordinates></Point></Placemark></kml>';
const GEOJSON = '{ "type": "FeatureCollection", "features": [{"type":"Feature","geometry":null,"properties":{"a":1,"b":2}}] }';

function harness(overrides: Partial<AssetImporterDeps> = {}) {
  let n = 0;
  const calls: [string, Record<string, unknown>][] = [];
  const statuses: string[] = [];
  const answers: Record<string, unknown> = {};
  const deps: AssetImporterDeps = {
    createAssetId: () => `asset-${++n}`,
    formatDurationLabel: (s) => `${Math.round(s * 10) / 10}s`,
    getCurrentProjectPath: () => '/p/Trip.skyloom',
    getImportedLabel: () => 'Imported',
    onAudioWaveform: vi.fn(),
    setStatus: (text) => statuses.push(text),
    readAudioDuration: async () => undefined,
    projectTextBytes: () => 0,
    invokeCommand: async <T,>(name: string, args: Record<string, unknown>) => {
      calls.push([name, args]);
      const answer = answers[name];
      if (answer instanceof Error) throw answer.message;
      if (typeof answer === 'function') return answer(args) as T;
      if (answer !== undefined) return answer as T;
      const request = args.request as { fileName: string };
      return { path: `/p/Trip.assets/${request.fileName}`, sizeLabel: '1 KB' } as T;
    },
    ...overrides,
  };
  return { importer: assetImporter(deps), deps, calls, statuses, answers };
}

const file = (name: string, content: BlobPart, type = '') => new File([content], name, { type });

describe('importFromInput', () => {
  it('imports a batch one file after another, skipping unknown kinds and reporting the one that fails', async () => {
    const h = harness();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { assets, failures } = await h.importer.importFromInput([
      file('quay.kml', KML),
      file('notes.txt', 'x'),
      file('broken.kml', '<kml><Placemark>'),
      file('ROADS.JSON', GEOJSON),
    ]);
    expect(assets.map((a) => [a.id, a.name, a.kind, a.sizeLabel, a.importedAt, a.sourcePath])).toEqual([
      ['asset-1', 'quay.kml', 'kml', '1 KB', 'Imported', '/p/Trip.assets/quay.kml'],
      ['asset-2', 'ROADS.JSON', 'geojson', '1 KB', 'Imported', '/p/Trip.assets/ROADS.JSON'],
    ]);
    // KML becomes compact GeoJSON; a GeoJSON file keeps its text exactly.
    expect(assets[0].sourceText).toBe(
      '{"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[10,53]},"properties":{"name":"Quay"}}]}',
    );
    expect(assets[0].fields).toEqual(['name']);
    expect(assets[1].sourceText).toBe(GEOJSON);
    expect(assets[1].fields).toEqual(['a', 'b']);
    // The reason goes with the failure, for the batch's result to show.
    expect(failures).toEqual(['broken.kml: Invalid KML file']);
    expect(h.statuses).toEqual(['Import failed: broken.kml: Invalid KML file']);
    expect(console.error).toHaveBeenCalledWith('Failed to import spatial asset', 'broken.kml', 'Invalid KML file');
    // Nothing is stored for the file that failed to convert.
    expect(h.calls.map(([name, args]) => [name, (args.request as { fileName: string }).fileName])).toEqual([
      ['store_project_vector_asset', 'quay.kml'],
      ['store_project_vector_asset', 'ROADS.JSON'],
    ]);
    expect(h.calls[0][1].request).toMatchObject({ projectPath: '/p/Trip.skyloom', provider: 'local' });
  });

  it('refuses before reading anything while the project has no file', async () => {
    const h = harness({ getCurrentProjectPath: () => null });
    await expect(h.importer.importFromInput([file('a.kml', KML)])).rejects.toThrow(SAVE_PROJECT_FIRST);
    await expect(h.importer.storeImportedAudioFile(file('a.mp3', 'x'))).rejects.toThrow(SAVE_PROJECT_FIRST);
    expect(h.calls).toEqual([]);
  });

  it('stores valid JSON that is not GeoJSON as it is, and fails text that is not JSON', async () => {
    const h = harness();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const {
      assets: [asset],
    } = await h.importer.importFromInput([file('list.geojson', '[1, 2]'), file('bad.geojson', '{')]);
    expect([asset.sourceText, asset.fields]).toEqual(['[1, 2]', []]);
    expect(h.statuses).toEqual([expect.stringMatching(/^Import failed: bad\.geojson: ./)]);
  });

  it('reads text by its byte-order mark or its XML declaration', async () => {
    const h = harness();
    const latin1 = new Uint8Array([
      ...new TextEncoder().encode('<?xml version="1.0" encoding="ISO-8859-1"?><kml><Placemark><name>Z'),
      0xfc,
      ...new TextEncoder().encode('rich</name><Point><coordinates>8,47</coordinates></Point></Placemark></kml>'),
    ]);
    const bom = new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode(GEOJSON)]);
    const {
      assets: [kml, geojson],
    } = await h.importer.importFromInput([file('zurich.kml', latin1), file('bom.geojson', bom)]);
    expect(JSON.parse(kml.sourceText ?? '').features[0].properties.name).toBe('Zürich');
    expect(geojson.sourceText).toBe(GEOJSON);
  });

  it('stores audio with its duration label, and images and models as data URLs', async () => {
    const durations: Record<string, number | undefined> = { '/a/long.mp3': 12.46, '/a/click.wav': 0, '/a/odd.ogg': undefined };
    const h = harness({ readAudioDuration: async (path) => durations[path] });
    h.answers.store_imported_audio_asset = (args: { request: { fileName: string } }) => ({ path: `/a/${args.request.fileName}`, sizeLabel: '3 KB' });
    const { assets } = await h.importer.importFromInput([
      file('long.mp3', 'abc', 'audio/mpeg'),
      file('click.wav', 'abc'),
      file('odd.ogg', 'abc'),
      file('logo.png', 'png!', 'image/png'),
    ]);
    expect(assets.map((a) => [a.kind, a.sizeLabel, a.duration])).toEqual([
      ['audio', '12.5s', 12.46],
      ['audio', '3 KB', 0],
      ['audio', '3 KB', undefined],
      ['image', '1 KB', undefined],
    ]);
    expect('duration' in assets[2]).toBe(false);
    expect(h.deps.onAudioWaveform).toHaveBeenCalledTimes(3);
    const binary = h.calls.find(([name]) => name === 'store_project_binary_asset')?.[1].request;
    expect(binary).toEqual({ projectPath: '/p/Trip.skyloom', fileName: 'logo.png', kind: 'image', dataUrl: `data:image/png;base64,${btoa('png!')}` });
  });
});

describe('importFromPicker', () => {
  // The header of a shapefile main file without records: its file code and nothing else.
  const header = new Uint8Array(100);
  header.set([0, 0, 0x27, 0x0a]);
  const shp = `data:application/octet-stream;base64,${btoa(String.fromCharCode(...header))}`;
  const picked: PickedAsset[] = [
    { fileName: 'roads.shp', path: '/src/roads.shp', kind: 'shp', sizeLabel: '100 B', sourceText: null, sourceDataUrl: shp },
    { fileName: 'song.mp3', path: '/p/Trip.assets/audio/song.mp3', kind: 'audio', sizeLabel: '2 MB', sourceText: null, sourceDataUrl: null },
    { fileName: 'tree.glb', path: '/p/Trip.assets/models/tree.glb', kind: 'model', sizeLabel: '5 KB', sourceText: null, sourceDataUrl: null },
    { fileName: 'bad.gpx', path: '/src/bad.gpx', kind: 'gpx', sizeLabel: '1 KB', sourceText: '<gpx>', sourceDataUrl: null },
  ];

  it('builds one record per picked file in order, storing only the vector files', async () => {
    const h = harness({ readAudioDuration: async () => 61 });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    h.answers.pick_asset_files = picked;
    const { assets } = await h.importer.importFromPicker();
    expect(assets.map((a) => [a.id, a.kind, a.sizeLabel, a.sourcePath, a.sourceText])).toEqual([
      ['asset-1', 'shp', '1 KB', '/p/Trip.assets/roads.shp', '{"type":"FeatureCollection","features":[]}'],
      ['asset-2', 'audio', '61s', '/p/Trip.assets/audio/song.mp3', undefined],
      ['asset-3', 'model', '5 KB', '/p/Trip.assets/models/tree.glb', undefined],
    ]);
    expect(h.statuses).toEqual(['Import failed: bad.gpx: Invalid GPX file']);
    expect(console.error).toHaveBeenCalledWith('Failed to import asset', 'bad.gpx', 'Invalid GPX file');
    expect(h.calls.map(([name]) => name)).toEqual(['pick_asset_files', 'store_project_vector_asset']);
  });

  it('gives nothing for a closed dialog and rejects with the text of a dialog that failed', async () => {
    const h = harness();
    h.answers.pick_asset_files = [];
    await expect(h.importer.importFromPicker()).resolves.toEqual({ assets: [], failures: [] });
    h.answers.pick_asset_files = new Error('Failed to open system picker: no display');
    await expect(h.importer.importFromPicker()).rejects.toBe('Failed to open system picker: no display');
  });

  it('refuses before the dialog opens while the project has no file', async () => {
    const h = harness({ getCurrentProjectPath: () => null });
    await expect(h.importer.importFromPicker()).rejects.toThrow(SAVE_PROJECT_FIRST);
    expect(h.calls).toEqual([]);
  });

  it('converts picked files by kind and refuses kinds that are not vectors', () => {
    const base = { fileName: 'x', path: '/x', sizeLabel: '1 B', sourceDataUrl: null };
    expect(pickedVectorToGeoJson({ ...base, kind: 'geojson', sourceText: '\ufeff{"type":"Point","coordinates":[1,2]}' })).toBe(
      '{"type":"Point","coordinates":[1,2]}',
    );
    expect(() => pickedVectorToGeoJson({ ...base, kind: 'geojson', sourceText: null })).toThrow(SyntaxError);
    expect(() => pickedVectorToGeoJson({ ...base, kind: 'shp', sourceText: null })).toThrow('Invalid binary asset');
    expect(() => pickedVectorToGeoJson({ ...base, kind: 'image', sourceText: null })).toThrow('Unsupported asset: x');
  });

  it('refuses GeoJSON whose geometry collections nest deeper than the studio reads', () => {
    const base = { fileName: 'deep.geojson', path: '/x', sizeLabel: '1 B', sourceDataUrl: null, kind: 'geojson' };
    const nested = (levels: number) => `${'{"type":"GeometryCollection","geometries":['.repeat(levels)}{"type":"Point","coordinates":[1,2]}${']}'.repeat(levels)}`;
    expect(() => pickedVectorToGeoJson({ ...base, sourceText: nested(10_000) })).toThrow('nested more than 32 levels deep');
    expect(pickedVectorToGeoJson({ ...base, sourceText: nested(32) })).toBe(nested(32));
  });
});

describe('an import that would make the project too large to open', () => {
  // The texts as they will be saved: a shapefile and KML converted, GeoJSON kept as read.
  const SHP_TEXT = '{"type":"FeatureCollection","features":[]}';
  const KML_TEXT = '{"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[10,53]},"properties":{"name":"Quay"}}]}';
  const header = new Uint8Array(100);
  header.set([0, 0, 0x27, 0x0a]);
  const picked: PickedAsset[] = [
    { fileName: 'roads.shp', path: '/src/roads.shp', kind: 'shp', sizeLabel: '100 B', sourceDataUrl: `data:;base64,${btoa(String.fromCharCode(...header))}` },
    { fileName: 'song.mp3', path: '/p/Trip.assets/audio/song.mp3', kind: 'audio', sizeLabel: '2 MB' },
    { fileName: 'bad.gpx', path: '/src/bad.gpx', kind: 'gpx', sizeLabel: '1 KB', sourceText: '<gpx>' },
    { fileName: 'Zürich "old".geojson', path: '/src/Zürich "old".geojson', kind: 'geojson', sizeLabel: '1 KB', sourceText: `\ufeff${GEOJSON}` },
  ];
  const bothTexts = jsonStringBytes(SHP_TEXT) + jsonStringBytes(GEOJSON);

  it.each([
    ['the project reaches the budget exactly', OPENED_PROJECT_BYTES - bothTexts, null],
    ['the last text takes it one byte past', OPENED_PROJECT_BYTES - bothTexts + 1, '/src/Zürich "old".geojson'],
    ['the first text takes it past', OPENED_PROJECT_BYTES - jsonStringBytes(SHP_TEXT) + 1, '/src/roads.shp'],
    ['the project is past it already', OPENED_PROJECT_BYTES + 1, '/src/roads.shp'],
  ])('picked files, when %s', async (_label, held, refused) => {
    const h = harness({ projectTextBytes: () => held });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const readAudioDuration = vi.fn(async () => 61);
    h.deps.readAudioDuration = readAudioDuration;
    h.answers.pick_asset_files = picked;
    const batch = await h.importer.importFromPicker();
    if (refused === null) {
      expect(batch.assets.map((a) => [a.name, a.sourceText])).toEqual([
        ['roads.shp', SHP_TEXT],
        ['song.mp3', undefined],
        ['Zürich "old".geojson', GEOJSON],
      ]);
      expect(batch.failures).toEqual(['bad.gpx: Invalid GPX file']);
      expect(h.calls.map(([name]) => name)).toEqual(['pick_asset_files', 'store_project_vector_asset', 'store_project_vector_asset']);
      return;
    }
    // All or nothing: no record, nothing stored, no audio read, one refusal naming the file.
    const refusal = openedProjectTooLargeText(refused);
    expect(batch).toEqual({ assets: [], failures: [refusal] });
    expect(h.statuses).toEqual([`Import failed: ${refusal}`]);
    expect(console.error).toHaveBeenCalledWith('Failed to import asset', refused, refusal);
    expect(h.calls.map(([name]) => name)).toEqual(['pick_asset_files']);
    expect(readAudioDuration).not.toHaveBeenCalled();
    expect(h.deps.onAudioWaveform).not.toHaveBeenCalled();
  });

  it('names a picked file without a path by its name, and leaves a batch without texts alone', async () => {
    const h = harness({ projectTextBytes: () => OPENED_PROJECT_BYTES });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    h.answers.pick_asset_files = [{ ...picked[3], path: '' }];
    await expect(h.importer.importFromPicker()).resolves.toEqual({ assets: [], failures: [openedProjectTooLargeText('Zürich "old".geojson')] });
    // Audio and a file that fails to convert add no text, however full the project is.
    h.answers.pick_asset_files = picked.slice(1, 3);
    const { assets, failures } = await h.importer.importFromPicker();
    expect([assets.map((a) => a.name), failures]).toEqual([['song.mp3'], ['bad.gpx: Invalid GPX file']]);
  });

  it.each([
    ['fits once converted', 0, null],
    // Counted as the raw KML, the text would still fit: the converted text is what is saved.
    ['is one byte past once converted', 1, 'quay.kml'],
  ])('chosen files: a KML file that %s', async (_label, over, refused) => {
    expect(jsonStringBytes(KML)).toBeLessThan(jsonStringBytes(KML_TEXT));
    const h = harness({ projectTextBytes: () => OPENED_PROJECT_BYTES - jsonStringBytes(KML_TEXT) + over });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const batch = await h.importer.importFromInput([file('logo.png', 'png!', 'image/png'), file('quay.kml', KML)]);
    if (refused === null) {
      expect(batch.assets.map((a) => [a.name, a.sourceText])).toEqual([
        ['logo.png', undefined],
        ['quay.kml', KML_TEXT],
      ]);
      return;
    }
    expect(batch).toEqual({ assets: [], failures: [openedProjectTooLargeText(refused)] });
    expect(h.calls).toEqual([]);
    expect(console.error).toHaveBeenCalledWith('Failed to import spatial asset', refused, openedProjectTooLargeText(refused));
  });
});

describe('the address an asset file is loaded from', () => {
  const local = (path: string) => `${location.origin}/local/${encodeURIComponent(path)}`;
  it.each([
    ['an embedded data URL', { sourceDataUrl: 'data:image/png;base64,AAAA', sourcePath: '/p/a.png' }, 'data:image/png;base64,AAAA', false],
    ['the program\'s own local-file address', { sourceDataUrl: local('/p/b.glb') }, local('/p/b.glb'), false],
    ['the stored file when nothing is embedded', { sourcePath: '/p/a b#.png' }, local('/p/a b#.png'), false],
    ['a web address, falling back to the stored file', { name: 'pin.png', sourceDataUrl: 'https://example.com/pin.png', sourcePath: '/p/pin.png' }, local('/p/pin.png'), true],
    ['a web address with nothing stored', { name: 'car.glb', sourceDataUrl: 'http://127.0.0.1:9/car.glb' }, '', true],
    ['a look-alike of the local route on another host', { sourceDataUrl: 'http://evil.test/local/%2Fp%2Fa.png' }, '', true],
    ['a file address', { sourceDataUrl: 'file:///etc/passwd' }, '', true],
    ['a non-text value', { sourceDataUrl: 42 }, '', false],
  ])('%s', (_label, asset, url, reported) => {
    const report = vi.fn();
    expect(assetFileAddress(asset, report)).toBe(url);
    expect(report).toHaveBeenCalledTimes(reported ? 1 : 0);
    // Said once per address, not on every frame.
    assetFileAddress(asset, report);
    expect(report).toHaveBeenCalledTimes(reported ? 1 : 0);
  });
});

describe('asset file helpers', () => {
  it.each([
    ['  Harbour  ', 'Harbour'],
    ['a<b>c', 'a_b_c'],
    ['a\tb', 'a_b'],
    ['two   words', 'two words'],
    ['a:b"c/d\\e|f?g*h\u0001', 'a_b_c_d_e_f_g_h_'],
    ['', 'AI geography'],
    ['    ', 'AI geography'],
    ['x'.repeat(120), 'x'.repeat(80)],
  ])('sanitizeAssetFileName(%j) is %j', (text, expected) => {
    expect(sanitizeAssetFileName(text)).toBe(expected);
  });

  it('collects at most 80 property names in order of first appearance', () => {
    const features = Array.from({ length: 100 }, (_, i) => ({ type: 'Feature', geometry: null, properties: { [`p${i}`]: i, p0: 0 } }));
    const fields = collectPropertyFields(JSON.stringify({ type: 'FeatureCollection', features }));
    expect([fields.length, fields[0], fields[79]]).toEqual([80, 'p0', 'p79']);
    expect(collectPropertyFields('{"type":"Feature","properties":null}')).toEqual([]);
    expect(collectPropertyFields('not json')).toEqual([]);
  });

  it('decodes the payload of a data URL and refuses one without a payload', () => {
    expect(Array.from(new Uint8Array(dataUrlToArrayBuffer('data:x;base64,AAEC')))).toEqual([0, 1, 2]);
    expect(() => dataUrlToArrayBuffer('data:x;base64,')).toThrow('Invalid binary asset');
    expect(() => dataUrlToArrayBuffer('no comma')).toThrow('Invalid binary asset');
  });

  it('gives up reading an audio duration that never arrives', async () => {
    vi.useFakeTimers();
    try {
      const duration = readAudioDuration('/never.mp3', (path) => `http://127.0.0.1:9/${path}`, 15_000);
      await vi.advanceTimersByTimeAsync(15_000);
      await expect(duration).resolves.toBeUndefined();
    } finally {
      vi.useRealTimers();
    }
  });
});
