// Edit history benchmark: the cost of one recorded edit and of one undo on a
// project with 1,000 keyframes and 500 clips, with the restore's hooks doing
// nothing, so only the history's own work is timed; then the same project with
// one 30 MB GeoJSON asset: an edit and an undo (target: 16 ms median each) and
// the heap that 80 recorded edits add (target: under 100 MB).
// Run: node bench/edit_history_bench.mjs   (prints one JSON object per measurement)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import v8 from 'node:v8';
import vm from 'node:vm';

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.join(here, '..', 'web');
const { build } = await import(pathToFileURL(path.join(web, 'node_modules/rolldown/dist/index.mjs')).href);

const out = mkdtempSync(path.join(tmpdir(), 'vistaroam-history-bench-'));
let editHistory;
try {
  await build({
    input: path.join(web, 'src/scene/history/editHistory.ts'),
    output: { dir: out, format: 'esm', entryFileNames: 'editHistory.mjs' },
    logLevel: 'silent',
  });
  ({ editHistory } = await import(pathToFileURL(path.join(out, 'editHistory.mjs')).href));
} finally {
  rmSync(out, { recursive: true, force: true });
}

const KEYFRAMES = 1000;
const CLIPS = 500;
const EDITS = 200;
const LARGE_ASSET_BYTES = 30 * 1024 * 1024;
const LARGE_EDITS = 40;
const HEAP_EDITS = 80;

function project() {
  const keyframes = Array.from({ length: KEYFRAMES }, (_, i) => ({
    id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
    name: `Shot ${i + 1}`,
    time: i * 0.5,
    lon: 116.39 + i / 1000,
    lat: 39.9 - i / 1000,
    height: 25_000 + i,
    heading: i % 360,
    pitch: -40,
    roll: 0,
    easing: 'easeInOutCubic',
    hold: 0,
    transition: 'smooth',
  }));
  const overlayClip = (i) => ({
    id: `clip-${i}`,
    assetId: `asset-${i % 20}`,
    trackId: `overlay-${1 + (i % 5)}`,
    name: `Route ${i}`,
    start: i * 2,
    duration: 2,
    visible: true,
    labelField: 'name',
    labelStyle: { color: '#ffffff', size: 14, outline: '#000000' },
    style: { stroke: '#2fd0a0', strokeWidth: 3, fill: '#2fd0a033', preset: 'flow' },
    animation: { type: 'draw', duration: 2, easing: 'linear' },
  });
  const overlayTracks = Array.from({ length: 5 }, (_, t) => ({
    id: `overlay-${t + 1}`,
    name: `Overlay ${t + 1}`,
    visible: true,
    locked: false,
    clips: [],
  }));
  for (let i = 0; i < 400; i += 1) overlayTracks[i % 5].clips.push(overlayClip(i));
  const screenTracks = [{ id: 'screen-1', name: 'Screen 1', visible: true, locked: false, clips: [] }];
  for (let i = 0; i < CLIPS - 400; i += 1) {
    screenTracks[0].clips.push({
      id: `screen-clip-${i}`,
      trackId: 'screen-1',
      name: `Text ${i}`,
      type: 'text',
      start: i * 3,
      duration: 3,
      visible: true,
      transform: { x: 0.5, y: 0.24, width: 0.42, height: 0.12, rotation: 0, opacity: 1 },
      textStyle: { text: `Caption number ${i}`, fontSize: 40, fontWeight: 700, color: '#f4fbf8' },
    });
  }
  const assets = Array.from({ length: 20 }, (_, i) => ({
    id: `asset-${i}`,
    name: `route-${i}.geojson`,
    kind: 'geojson',
    path: `/home/user/Projects/assets/route-${i}.geojson`,
  }));
  return { keyframes, overlayTracks, screenTracks, assets };
}

const settings = {
  baseProjectDuration: 600,
  activeCanvasAspectId: '16:9',
  theme: 'carbon',
  language: 'en',
  placeLabelsEnabled: false,
  placeLabelsSource: 'arcgis-boundaries-places',
  vectorPlaceLabelsEnabled: false,
  atmosphereEnabled: true,
  vectorPlaceLabelLevels: [],
  imagerySource: 'arcgis-world-imagery',
  imagerySaturation: 1.15,
  mapStyle: 'default',
  terrainEnabled: false,
  terrainExaggeration: 1,
  vectorPlaceLabelSize: 1,
};
const noop = () => undefined;

/** A history over the given lists whose restore hooks do nothing; `select` sets the selection. */
function historyOver({ keyframes, overlayTracks, screenTracks, assets }) {
  let selection = null;
  const history = editHistory({
    assets,
    keyframes,
    cameraShots: [],
    overlayTracks,
    screenTracks,
    effectTracks: [],
    audioTracks: [],
    getSelectedItem: () => selection,
    setSelectedItem: (item) => void (selection = item),
    getProduction: () => null,
    setProduction: noop,
    getProjectSettings: () => settings,
    getExportSettings: () => ({ format: 'mp4', resolution: '1080p', fps: 30 }),
    restoreProjectSettings: noop,
    clearPreviewAudioElements: noop,
    clearAllOverlayEntities: noop,
    refreshSequences: noop,
    renderAssetLibrary: noop,
    renderTimeline: noop,
    renderInspector: noop,
    seedScienceAnnotations: noop,
    syncSceneToPlayhead: noop,
    refreshExportSummary: noop,
    markProjectChanged: noop,
    setStatus: noop,
    setHistoryAvailability: noop,
  });
  history.reset();
  return { history, select: (item) => void (selection = item) };
}

const base = project();
const { keyframes, overlayTracks, screenTracks, assets } = base;
const { history, select } = historyOver(base);

function summary(name, samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { name, count: samples.length, medianMs: +at(0.5).toFixed(3), p95Ms: +at(0.95).toFixed(3), maxMs: +sorted.at(-1).toFixed(3) };
}

// Warm up the engine on the same work.
for (let i = 0; i < 20; i += 1) {
  keyframes[i].time += 0.1;
  history.recordChange(`Warm-up ${i}`);
}

const edits = [];
for (let i = 0; i < EDITS; i += 1) {
  keyframes[i % KEYFRAMES].height += 1;
  const started = performance.now();
  history.recordChange(`Moved Shot ${i}`);
  edits.push(performance.now() - started);
}
const selections = [];
for (let i = 0; i < EDITS; i += 1) {
  select({ type: 'overlay-clip', id: `clip-${i}` });
  const started = performance.now();
  history.recordChange('Selected');
  selections.push(performance.now() - started);
}
const undos = [];
for (let i = 0; i < 60; i += 1) {
  const started = performance.now();
  await history.undo();
  undos.push(performance.now() - started);
}

console.log(JSON.stringify({ project: { keyframes: KEYFRAMES, clips: CLIPS, json: JSON.stringify({ keyframes, overlayTracks, screenTracks, assets }).length } }));
console.log(JSON.stringify(summary('recorded edit (compare + snapshot)', edits)));
console.log(JSON.stringify(summary('selection-only change (compare)', selections)));
console.log(JSON.stringify(summary('undo (restore without the scene)', undos)));

// The same project with one 30 MB GeoJSON asset (line features, as an imported
// trail or boundary file would be).
function largeGeoJson(bytes) {
  const features = [];
  let size = 0;
  for (let i = 0; size < bytes; i += 1) {
    const coordinates = Array.from({ length: 40 }, (_, j) => [+(100 + i * 1e-4 + j * 1e-5).toFixed(6), +(30 + j * 1e-5).toFixed(6)]);
    const feature = JSON.stringify({ type: 'Feature', properties: { name: `Segment ${i}` }, geometry: { type: 'LineString', coordinates } });
    features.push(feature);
    size += feature.length + 1;
  }
  return `{"type":"FeatureCollection","features":[${features.join(',')}]}`;
}

const collectGarbage = (() => {
  v8.setFlagsFromString('--expose-gc');
  return vm.runInNewContext('gc');
})();
const heapMb = () => {
  collectGarbage();
  collectGarbage();
  return process.memoryUsage().heapUsed / 1024 / 1024;
};

const sourceText = largeGeoJson(LARGE_ASSET_BYTES);
function largeProject() {
  const lists = project();
  lists.assets.unshift({
    id: 'asset-large',
    name: 'trails.geojson',
    kind: 'geojson',
    sizeLabel: '30.0 MB',
    importedAt: 'Imported',
    sourcePath: '/home/user/Projects/assets/trails.geojson',
    sourceText,
    fields: ['name'],
  });
  return lists;
}

{
  const lists = largeProject();
  const before = heapMb();
  const large = historyOver(lists);
  const afterReset = heapMb();
  for (let i = 0; i < HEAP_EDITS; i += 1) {
    lists.keyframes[i].height += 1;
    large.history.recordChange(`Moved Shot ${i}`);
  }
  const afterEdits = heapMb();
  console.log(
    JSON.stringify({
      name: `heap added by ${HEAP_EDITS} recorded edits, 30 MB asset`,
      assetBytes: sourceText.length,
      undoSteps: large.history.describe().undo.length,
      firstSnapshotMb: +(afterReset - before).toFixed(1),
      editsMb: +(afterEdits - afterReset).toFixed(1),
      targetMb: 100,
    }),
  );
}

{
  const lists = largeProject();
  const large = historyOver(lists);
  const largeEdits = [];
  const largeUndos = [];
  for (let i = 0; i < LARGE_EDITS; i += 1) {
    lists.keyframes[i].height += 1;
    let started = performance.now();
    large.history.recordChange(`Moved Shot ${i}`);
    largeEdits.push(performance.now() - started);
    started = performance.now();
    await large.history.undo();
    largeUndos.push(performance.now() - started);
  }
  console.log(JSON.stringify({ ...summary('recorded edit, 30 MB asset', largeEdits), targetMedianMs: 16 }));
  console.log(JSON.stringify({ ...summary('undo, 30 MB asset', largeUndos), targetMedianMs: 16 }));
}
