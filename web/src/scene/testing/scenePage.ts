// A bare page that wires the scene controllers the way the composition root
// will, for end-to-end tests and the benchmark in headless Chromium. It puts
// the wired objects on `window.__scene`.
import { createAnimationClock, installOverlayAnimationEnvironment } from '../camera/animationClock';
import { createCameraTimelineSampler, sampleCameraPath } from '../camera/cameraPathSampler';
import { cameraView } from '../camera/cameraView';
import { attachCameraAutoSync, keyframeController, suppressedFlightMs } from '../camera/keyframeController';
import type { CameraKeyframe } from '../camera/keyframes';
import { previewPlayback } from '../camera/previewPlayback';
import { sceneRuntime } from '../camera/sceneRuntime';
import { globeEndpoints } from '../globe/endpoints';
import { sceneSourcesController } from '../globe/sceneSources';
import { startGlobe } from '../globe/globeStartup';
import { registerOverlayMaterials } from '../overlays/materials';
import { createOverlayRenderer } from '../overlays/overlayRenderer';
import {
  createTimelineModel,
  isCameraTrackSelected,
  isSelected,
  sortKeyframesInPlace,
  type EffectClip,
  type OverlayClip,
  type SelectedItem,
  type TimelineTrack,
} from '../timeline/timelineModel';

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
  const assets: { id: string; [field: string]: unknown }[] = [];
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
      isExporting: () => document.body.classList.contains('is-exporting'),
      getCurrentTimelineTime: () => state.playhead,
    }),
  });
  viewer.scene.globe.tileLoadProgressEvent.addEventListener((count: number) => (state.pendingTiles = count));
  const setStatus = (text: string) => state.statuses.push(text);
  const markProjectChanged = (label: string) => state.marks.push(label);
  const sortKeyframes = () => sortKeyframesInPlace(keyframes);
  const model = createTimelineModel({
    keyframes,
    overlayTracks,
    screenTracks: [],
    effectTracks,
    audioTracks: [],
    getBaseProjectDuration: () => state.baseDuration,
    getCurrentTimelineTime: () => state.playhead,
    getSelectedItem: () => state.selected,
  });
  const sceneEffects = { update: () => {}, updateRenderLoop: () => {}, resetAllWeather: () => {}, hasActiveWeatherEffect: () => false };
  const noop = () => {};
  const overlays = createOverlayRenderer({
    assets,
    overlayTracks,
    viewer,
    getCurrentTimelineTime: () => state.playhead,
    findOverlayTrack: model.findOverlayTrack,
    setStatus,
  });
  const updateOverlayVisibility = (t: number) => overlays.updateOverlayVisibility(t);

  // Late-bound: the camera view and the preview need each other.
  let preview: ReturnType<typeof previewPlayback>;
  const view = cameraView({
    viewer,
    getTimelineDuration: model.getTimelineDuration,
    setCurrentTimelineTime: (t) => (state.playhead = t),
    updateOverlayVisibility,
    updateSceneEffects: noop,
    syncPreviewAudioAtTime: noop,
    setSelectedItem: (item) => (state.selected = item),
    getActiveLanguage: () => 'en',
    cancelSceneDrawing: noop,
    stopPreview: () => preview.stopPreview(),
    resetAllWeatherParticleSystems: noop,
    setStatus,
    setCameraReadout: noop,
  });
  const runtime = sceneRuntime({
    keyframes,
    overlayTracks,
    effectTracks,
    cameraView: view,
    sceneEffects,
    getCurrentTimelineTime: () => state.playhead,
    setCurrentTimelineTime: (t) => (state.playhead = t),
    getTimelineDuration: model.getTimelineDuration,
    sortKeyframes,
    getPendingGlobeTileLoads: () => state.pendingTiles,
    updateOverlayVisibility,
    hasVisiblePointParticleSystems: overlays.hasVisiblePointParticleSystems,
    syncPreviewAudioAtTime: noop,
    viewer,
  });
  preview = previewPlayback({
    keyframes,
    getCurrentTimelineTime: () => state.playhead,
    setCurrentTimelineTime: (t) => (state.playhead = t),
    getTimelineDuration: model.getTimelineDuration,
    sortKeyframes,
    setCameraView: view.setCameraView,
    updateTimelinePlayhead: view.updateTimelinePlayhead,
    waitForGlobeTilesToSettle: runtime.waitForGlobeTilesToSettle,
    updateOverlayVisibility,
    updateSceneEffects: noop,
    resetAllWeatherParticleSystems: noop,
    hasOverlayContent: runtime.hasOverlayContent,
    hasSceneEffectContent: runtime.hasSceneEffectContent,
    syncPreviewAudioAtTime: noop,
    pauseAllPreviewAudio: noop,
    setStatus,
    requestRender: () => viewer.scene.requestRender(),
    setPreviewing: (flag) => (state.previewing = flag),
  });
  let keyframesController: ReturnType<typeof keyframeController>;
  const setCameraAtTime = (t: number, sort = true) => {
    keyframesController.suppressSelectedKeyframeCameraSync(300);
    runtime.setCameraAtTime(t, sort);
  };
  keyframesController = keyframeController({
    keyframes,
    getCurrentTimelineTime: () => state.playhead,
    setCurrentTimelineTime: (t) => (state.playhead = t),
    getTimelineDuration: model.getTimelineDuration,
    resolveKeyframeTime: model.resolveKeyframeTime,
    getSelectedKeyframe: () => {
      const s = model.getSelection();
      return s?.kind === 'camera' ? s.item : null;
    },
    setSelectedItem: (item) => (state.selected = item),
    isCameraTrackSelected: () => isCameraTrackSelected(state.selected),
    isSelected: (type, id) => isSelected(state.selected, type, id),
    sortKeyframes,
    renderTimeline: noop,
    renderInspector: noop,
    refreshExportSummary: noop,
    updateTimelinePlayhead: view.updateTimelinePlayhead,
    setCameraAtTime,
    setStatus,
    markProjectChanged,
    readCameraPose: view.readCameraPose,
    getSelectedEasing: () => 'easeInOutCubic',
    isPreviewing: () => state.previewing,
    isApplyingProject: () => false,
    setCameraPathVisible: noop,
    viewer,
  });
  const applyCameraKeyframe = (key: CameraKeyframe, seconds: number) => {
    keyframesController.suppressSelectedKeyframeCameraSync(suppressedFlightMs(seconds));
    view.applyCameraKeyframe(key, seconds);
  };
  attachCameraAutoSync(viewer, keyframesController);

  const sources = sceneSourcesController({
    viewer,
    endpoints,
    getCesiumIonToken: terrain.getCesiumIonToken,
    getCesiumIonImageryAssetId: terrain.getCesiumIonImageryAssetId,
    getGeovisEarthToken: terrain.getGeovisEarthToken,
    getImagerySaturation: () => settings.imagerySaturation,
    getMapStyle: () => settings.mapStyle,
    getImagerySourceLabel: (id) => id,
    getPlaceLabelsEnabled: () => settings.placeLabelsEnabled,
    getPlaceLabelsSource: () => settings.placeLabelsSource,
    getTerrainAccessToken: terrain.getTerrainAccessToken,
    getTerrainEnabled: () => settings.terrainEnabled,
    getTerrainServiceUrl: terrain.getTerrainServiceUrl,
    getTerrainSource: terrain.getTerrainSource,
    getTerrainSourceLabel: (id) => id,
    markProjectChanged,
    refreshVectorPlaceLabelsIfEnabled: noop,
    setActiveImagerySource: (id) => (settings.imagerySource = id),
    setOsmBuildings: noop,
    setPlaceLabelsEnabled: (flag) => (settings.placeLabelsEnabled = flag),
    setPlaceLabelsSource: (id) => (settings.placeLabelsSource = id),
    setStatus,
    syncProjectControls: noop,
    log: (message, detail) => state.logs.push(`${message}: ${detail}`),
  });

  return {
    viewer,
    state,
    settings,
    keyframeList: keyframes,
    assets,
    overlayTracks,
    overlays,
    terrain,
    model,
    view,
    runtime,
    preview,
    keyframeController: keyframesController,
    sources,
    applyCameraKeyframe,
    setCameraAtTime,
    createCameraTimelineSampler,
    sampleCameraPath,
  };
}
