// A bare page that builds the scene controllers with the scene's own
// assembler, as the composition root does, over a small state of its own, for
// end-to-end tests and the benchmark in headless Chromium. It puts the wired
// objects on `window.__scene`.
import { translate } from '../../i18n';
import { getNextSequence } from '../../model/project/projectDocument';
import { lateRecord } from '../../kit/lateRecord';
import {
  SCENE_FACTORIES,
  sceneOperations,
  sceneSteps,
  type SceneControllerName,
  type SceneAsset,
  type SceneControllers,
  type SceneNeighbours,
  type SceneOperations,
  type SceneRuntimeRecord,
  type SceneSequenceName,
  type SceneVariables,
  type SceneWiring,
} from '../assembly/sceneAssembly';
import { createAnimationClock, installOverlayAnimationEnvironment } from '../camera/animationClock';
import { createCameraTimelineSampler, sampleCameraPath } from '../camera/cameraPathSampler';
import { suppressedFlightMs } from '../camera/keyframeController';
import type { CameraKeyframe } from '../../model/keyframes';
import { globeEndpoints } from '../../model/endpoints';
import { startGlobe } from '../globe/globeStartup';
import { registerOverlayMaterials } from '../overlays/materials';
import type { EffectClip, OverlayClip, SelectedItem, TimelineTrack } from '../../model/timeline/timelineModel';

/** `lightweight` trims the drawing cost for software rendering in tests; off gives the product's settings. */
export function startScenePage(container: HTMLElement, { lightweight = true }: { lightweight?: boolean } = {}) {
  const endpoints = globeEndpoints();
  registerOverlayMaterials();
  const { viewer, terrain } = startGlobe({
    container,
    endpoints,
    setPreferences: () => {},
    viewerOptions: lightweight
      ? { skyAtmosphere: false, contextOptions: { webgl: { antialias: false, preserveDrawingBuffer: true } } }
      : {},
  });
  if (lightweight) {
    viewer.scene.msaaSamples = 1;
    viewer.scene.fog.enabled = false;
    viewer.scene.globe.showGroundAtmosphere = false;
    if (viewer.scene.skyBox) viewer.scene.skyBox.show = false;
  }

  const keyframes: CameraKeyframe[] = [];
  const overlayTracks: TimelineTrack<OverlayClip>[] = [{ id: 'overlay-1', name: 'Overlay 1', visible: true, locked: false, clips: [] }];
  const assets: SceneAsset[] = [];
  const effectTracks: TimelineTrack<EffectClip>[] = [];
  const settings = {
    imagerySource: 'arcgis-world-imagery',
    imagerySaturation: 1,
    mapStyle: 'default',
    terrainEnabled: false,
    placeLabelsEnabled: false,
    placeLabelsSource: 'arcgis-boundaries-places',
  };
  const state = {
    playhead: 0,
    baseDuration: 10,
    selected: null as SelectedItem | null,
    previewing: false,
    statuses: [] as string[],
    marks: [] as string[],
    logs: [] as string[],
    pendingTiles: 0,
  };
  installOverlayAnimationEnvironment({
    getAnimationClockSeconds: createAnimationClock({
      isPreviewing: () => state.previewing,
      isExporting: () => false,
      getCurrentTimelineTime: () => state.playhead,
    }),
  });
  viewer.scene.globe.tileLoadProgressEvent.addEventListener((count: number) => (state.pendingTiles = count));
  const noop = () => {};
  // The studio's values as the scene reads them, kept in the page's own records.
  const vars: SceneVariables = {
    get currentTimelineTime() {
      return state.playhead;
    },
    get selectedItem() {
      return state.selected;
    },
    get baseProjectDuration() {
      return state.baseDuration;
    },
    activeLanguage: 'en',
    isApplyingProject: false,
    get imagerySaturation() {
      return settings.imagerySaturation;
    },
    get mapStyle() {
      return settings.mapStyle;
    },
    get placeLabelsEnabled() {
      return settings.placeLabelsEnabled;
    },
    get placeLabelsSource() {
      return settings.placeLabelsSource;
    },
    get terrainEnabled() {
      return settings.terrainEnabled;
    },
    vectorPlaceLabelsEnabled: false,
    vectorPlaceLabelSize: 1,
  };
  const runtimeRecord: SceneRuntimeRecord = {
    get previewing() {
      return state.previewing;
    },
    exporting: false,
    get pendingGlobeTileLoads() {
      return state.pendingTiles;
    },
    timelineZoom: 1,
  };
  let assetId = 1;
  const sequences: Partial<Record<SceneSequenceName, number>> = {};
  const ops: SceneOperations = {
    // The studio's English texts, so that statuses read as the user sees them.
    t: (key) => translate(key, 'en'),
    setStatus: (text) => void state.statuses.push(text),
    setPanelOpen: noop,
    markProjectChanged: (label = 'Editing') => void state.marks.push(label),
    markProjectChangedWithoutHistory: (label) => void state.marks.push(label),
    renderTimeline: noop,
    syncTimelineToStore: noop,
    renderInspector: noop,
    renderAssetLibrary: noop,
    refreshExportSummary: noop,
    syncDrawConfirmDialog: noop,
    syncProjectControls: noop,
    resizeSceneCanvas: noop,
    getSurfaceSlot: () => null,
    mountMotionControls: noop,
    // The scene page draws no timeline.
    mountTimelineEditor: noop,
    mountTimelineZoomControls: noop,
    timelinePlayhead: { subscribe: () => noop, getTime: () => state.playhead },
    applyCameraKeyframe: (key, seconds) => record.controllers.cameraView.applyCameraKeyframe(key, seconds),
    createAssetId: () => `asset-${assetId++}`,
    peekAssetNumber: () => assetId,
    getCurrentProjectPath: () => null,
    nextSequence: (counter) => () => (sequences[counter] = (sequences[counter] ?? 0) + 1),
    getNextSequence,
    setCurrentTimelineTime: (t) => void (state.playhead = t),
    setSelectedItem: (item) => void (state.selected = item),
    setPreviewing: (flag) => void (state.previewing = flag),
    setCameraReadout: noop,
    setCameraPathVisible: noop,
    setHistoryAvailability: noop,
    setActiveImagerySource: (id) => void (settings.imagerySource = id),
    setPlaceLabelsEnabled: (flag) => void (settings.placeLabelsEnabled = flag),
    setPlaceLabelsSource: (id) => void (settings.placeLabelsSource = id),
    setVectorPlaceLabelsEnabled: noop,
    getProjectSettings: () => ({
      baseProjectDuration: state.baseDuration,
      activeCanvasAspectId: '16:9',
      theme: 'carbon',
      language: 'en',
      placeLabelsEnabled: settings.placeLabelsEnabled,
      placeLabelsSource: settings.placeLabelsSource,
      vectorPlaceLabelsEnabled: false,
      atmosphereEnabled: !lightweight,
      vectorPlaceLabelLevels: [],
      imagerySource: settings.imagerySource,
      imagerySaturation: settings.imagerySaturation,
      mapStyle: settings.mapStyle,
      terrainEnabled: settings.terrainEnabled,
      terrainExaggeration: 1,
      vectorPlaceLabelSize: 1,
    }),
    restoreProjectSettings: noop,
    getExportSettings: () => ({ resolution: '320x180', fps: 10, format: 'mp4-h264', frameFormat: 'jpeg', outputPath: '' }),
    getProduction: () => null,
    setProduction: noop,
    refreshSequences: noop,
    seedScienceAnnotations: noop,
  };

  // The scene's own assembler, as in the studio; audio is silent here.
  const names = Object.keys(SCENE_FACTORIES) as SceneControllerName[];
  const record = lateRecord<SceneControllers & SceneNeighbours>([...names, 'audioRuntime', 'assetOperations']);
  record.add('audioRuntime', { syncPreviewAtTime: noop, pauseAllPreview: noop, clearPreviewElements: noop, stopPreviewClip: noop, warmWaveform: noop, getWaveform: () => undefined });
  record.add('assetOperations', { isAssetSourceMissing: () => false, isClipAssetSourceMissing: () => false });
  const wiring: SceneWiring = {
    viewer,
    lists: { keyframes, cameraShots: [], assets, overlayTracks, screenTracks: [], effectTracks, audioTracks: [] },
    vars,
    runtime: runtimeRecord,
    terrainService: terrain,
    ops,
    // Label packs live in the studio; the scene page has no back end to read them from.
    invoke: () => Promise.reject(new Error('The scene page has no back end')),
    storage: window.localStorage,
    doc: document,
    controllers: record.controllers,
    log: (message, detail) => void state.logs.push(`${message}: ${detail}`),
  };
  const steps: { [K in SceneControllerName]: () => (SceneControllers & SceneNeighbours)[K] } = sceneSteps(wiring);
  const build = <K extends SceneControllerName>(name: K) => record.add(name, steps[name]());
  for (const name of names) build(name);
  const c = record.controllers;
  const { setCameraAtTime } = sceneOperations(wiring);
  const applyCameraKeyframe = (key: CameraKeyframe, seconds: number) => {
    c.keyframeController.suppressSelectedKeyframeCameraSync(suppressedFlightMs(seconds));
    c.cameraView.applyCameraKeyframe(key, seconds);
  };

  return {
    viewer,
    state,
    settings,
    keyframeList: keyframes,
    assets,
    overlayTracks,
    overlays: c.overlayRenderer,
    terrain,
    model: c.timelineModel,
    view: c.cameraView,
    runtime: c.sceneRuntime,
    preview: c.previewPlayback,
    keyframeController: c.keyframeController,
    sources: c.sceneSourcesController,
    applyCameraKeyframe,
    setCameraAtTime,
    createCameraTimelineSampler,
    sampleCameraPath,
  };
}
