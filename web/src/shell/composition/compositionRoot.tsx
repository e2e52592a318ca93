// The one operation that assembles the interface: renders the shell, creates
// the globe viewer and every controller in a fixed order, wires them through
// dependency objects, listens to the project window events, fills the studio
// command table and boots.
import type * as CesiumTypes from 'cesium';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import * as bridge from '../../bridge';
import type { WindowOperations } from '../../bridge/window-ops';
import { translate } from '../../i18n';
import { createAnimationClock, installOverlayAnimationEnvironment } from '../../scene/camera/animationClock';
import { readCameraPose } from '../../scene/camera/cameraView';
import { attachCameraAutoSync } from '../../scene/camera/keyframeController';
import {
  CLIP_ID_PREFIX,
  defaultTrackName,
  isCameraTrackSelected,
  isSelected,
  TRACK_ID_PREFIX,
  type OverlayClip,
  type SelectedItem,
  type SelectedItemType,
  type TrackKind,
} from '../../scene/timeline/timelineModel';
import { mountExportCompleteModal } from '../../media/export/ExportCompleteModal';
import { ExportDialog } from '../../media/export/ExportDialog';
import { composeScreenElements, visibleScreenClipsAt } from '../../media/screen/compositor';
import { RenderMask } from '../../media/export/RenderMask';
import { installTileRequestCache } from '../../scene/globe/tileRequestCache';
import { LabelPackModal } from '../../scene/labels/LabelPackModal';
import { getImagerySourceLabel, getTerrainSourceLabel } from './sourceLabels';
import { createProjectCommands, type InvokeCommand } from '../project/projectCommands';
import { getNextSequence } from '../project/projectDocument';
import { ModalHost } from '../project/ModalHost';
import { projectThumbnailCapture } from '../project/projectThumbnail';
import { registerProjectWindowEvents } from '../project/projectWindowEvents';
import type { EditingLists, KeyValueStorage } from '../project/projectTypes';
import * as settingsValues from '../settings/projectSettingsValues';
import { SettingsDrawer } from '../settings/SettingsDrawer';
import { ScreenLayer } from '../../media/screen/ScreenLayer';
import { parseSubtitleFile } from '../../media/screen/subtitleCues';
import { screenClipCommands } from '../../media/screen/screenClipCommands';
import type { CredentialStore } from '../settings/credentialStore';
import { settingsDrawerSetup } from '../settings/settingsDrawerSetup';
import { getStudioState, studioActions, type ExportSettings } from '../store';
import { registerStudioCommands } from '../studio-commands';
import { getSurfaceSlot } from '../surface-slots';
import { StudioApp } from '../studio-layout';
import { buildStudioCommands } from './studioCommandTable';
import { constructionGuard } from './constructionGuard';
import { CONTROLLER_FACTORIES, type ControllerFactories } from './controllerFactories';
import { createRootState, type RootState } from './rootState';
import { splitSubtitleCues } from '../../media/screen/subtitleCues';
import { createOverlayCompatibility, defaultOverlayAnimation, defaultOverlayLabelStyle, defaultOverlayStyle } from '../../scene/overlays/catalogue';
import type { TimelineDeleteDeps } from '../../scene/timeline/timelineDeleteController';
import type { TimelineTrackDeps } from '../../scene/timeline/timelineTrackController';
import type { TrackStateDeps } from '../../scene/timeline/trackStateOperations';
import type { EditHistoryDeps, HistoryProjectSettings } from '../../scene/history/editHistory';
import { createSettingsRestore } from '../../scene/history/settingsRestore';
import { startupSequence } from './startupSequence';
import { createGlobe, showGlobeFailure } from './globe';

export interface CompositionOptions {
  doc?: Document;
  factories?: Partial<ControllerFactories>;
  createViewer?(container: HTMLElement): CesiumTypes.Viewer;
  storage?: KeyValueStorage;
  /** Where the map services' tokens are kept; the settings drawer's store by default. */
  credentials?: CredentialStore;
  /** How long the scene sources wait for a slow keyring (an unlock prompt) before loading without its tokens. */
  tokenWaitMs?: number;
  invoke?: InvokeCommand;
  windowOps?: WindowOperations;
  /** False leaves the boot sequence out (construction tests). */
  boot?: boolean;
}

export interface Composition {
  order: readonly string[];
  violations: readonly string[];
  controllers: Record<string, unknown>;
}

const pageWindowOps = (): WindowOperations => ({
  minimizeWindow: bridge.minimizeWindow,
  toggleMaximizeWindow: bridge.toggleMaximizeWindow,
  closeWindow: bridge.closeWindow,
  startDraggingWindow: bridge.startDraggingWindow,
  isWindowResizable: bridge.isWindowResizable,
  setWindowResizable: bridge.setWindowResizable,
  setWindowShadow: bridge.setWindowShadow,
  setWindowFullscreen: bridge.setWindowFullscreen,
});

// Controllers are reached through this record after construction; closures
// look their target up when called, so they may name controllers created later.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Controllers = Record<string, any>;

export function composeStudio(options: CompositionOptions = {}): Composition | null {
  const doc = options.doc ?? document;
  const win = doc.defaultView ?? window;
  const storage = options.storage ?? win.localStorage;
  const factories: ControllerFactories = { ...CONTROLLER_FACTORIES, ...options.factories };
  const actions = studioActions;

  const root = createRootState(actions, storage, doc, options.credentials ?? settingsDrawerSetup().credentials);
  const { vars, lists, runtime } = root;
  // The keyring answers while the shell renders; the scene sources wait for it
  // before asking a service that may need a token, but not for an unlock
  // prompt nobody answers: after a while they load with the tokens known so far.
  const tokensLoaded = Promise.race([
    root.terrainService.loadStoredTokens().catch((error: unknown) => {
      console.warn('Stored map-service tokens could not be read', error instanceof Error ? error.name : typeof error);
    }),
    new Promise<void>((resolve) => win.setTimeout(resolve, options.tokenWaitMs ?? 4000)),
  ]);
  const t = (key: string) => translate(key, vars.activeLanguage);

  const appElement = doc.getElementById('app');
  if (!appElement) throw new Error('Missing #app root');
  const reactRoot = createRoot(appElement);
  flushSync(() =>
    reactRoot.render(
      <StudioApp
        surfaces={{
          settingsDrawer: <SettingsDrawer />,
          labelPackModal: <LabelPackModal />,
          modalHost: <ModalHost ExportDialog={ExportDialog} />,
          renderMask: <RenderMask />,
          screenLayer: <ScreenLayer />,
          transportServices: { parseSubtitleFile },
        }}
      />,
    ),
  );

  installTileRequestCache(win);
  const container = doc.getElementById('cesiumContainer');
  let viewer: CesiumTypes.Viewer;
  try {
    viewer = options.createViewer
      ? options.createViewer(container as HTMLElement)
      : createGlobe(container as HTMLElement, root.terrainService.applyStoredDefaultAccessToken);
  } catch (error) {
    showGlobeFailure(container, error, actions.setStatusText);
    return null;
  }

  // Overlay materials and labels animate on the playhead during preview and
  // export, and on the wall clock otherwise.
  installOverlayAnimationEnvironment({
    getAnimationClockSeconds: createAnimationClock({
      isPreviewing: () => runtime.previewing,
      isExporting: () => doc.body.classList.contains('is-exporting'),
      getCurrentTimelineTime: () => vars.currentTimelineTime,
    }),
  });

  const c: Controllers = {};
  const guard = constructionGuard();
  const create = (name: keyof ControllerFactories, deps: object) => {
    c[name] = guard.create(name, factories[name], deps);
    return c[name];
  };

  // The root's own operations: available from the start, reaching controllers only when called.
  const setStatus = (text: string) => c.projectHeaderController.setStatus(text);
  const setPanelOpen = (name: string, open: boolean) => {
    actions.setPanelOpen(name, open);
    c.dialogController?.setPanelOpen(name, open);
  };
  const markProjectChanged = (label = 'Editing') => {
    c.editHistory?.recordChange(label);
    c.projectController.markProjectChanged(label);
  };
  const isExporting = () => doc.body.classList.contains('is-exporting');
  const syncTimelineToStore = () => {
    actions.setTimeline({
      audioTracks: [...lists.audioTracks],
      cameraKeyframes: [...lists.keyframes],
      cameraShots: [...lists.cameraShots],
      effectTracks: [...lists.effectTracks],
      overlayTracks: [...lists.overlayTracks],
      screenTracks: [...lists.screenTracks],
      currentTime: vars.currentTimelineTime,
    } as never);
    actions.setSelection(vars.selectedItem as never);
  };
  const renderTimeline = () => {
    syncTimelineToStore();
    c.timelineRender.renderTimeline(vars.currentTimelineTime);
  };
  const renderAssetLibrary = () => {
    actions.setAssets([...lists.assets]);
    c.assetMediaController.renderAssetLibrary();
  };
  const renderInspector = () => c.inspectorController.renderInspector();
  const requestRender = () => viewer.scene.requestRender();
  const applyAtmosphere = () => {
    const on = vars.atmosphereEnabled;
    const { scene } = viewer;
    if (scene.skyAtmosphere) scene.skyAtmosphere.show = on;
    scene.globe.showGroundAtmosphere = on;
    scene.fog.enabled = on;
    scene.fog.renderable = on;
    requestRender();
  };
  const applyTerrainExaggeration = () => {
    viewer.scene.verticalExaggeration = vars.terrainExaggeration;
    requestRender();
  };
  const applyImagerySaturation = () => c.sceneSourcesController.applyImagerySaturation();
  const applyTheme = (theme: string = vars.activeTheme) => c.appearanceController.applyTheme(theme);
  const syncDrawConfirmDialog = (asset = c.sceneDrawingController.getPendingAsset()) =>
    c.dialogController.syncDrawConfirmDialog(asset);
  const applyLanguage = () => {
    c.appearanceController.applyLanguage();
    c.authSurface.mountAuthSurface();
    c.authController.restoreActiveAuthTab();
    c.appMenuController.syncInfoPanel();
    c.appMenuController.syncFeedbackLanguage();
    c.aiAssistantController.syncAiAssistantDialog();
  };
  const setPreviewing = (flag: boolean) => {
    runtime.previewing = flag;
    actions.setPreviewing(flag);
  };
  const getTimelineDuration = () => c.timelineModel.getTimelineDuration();
  const stopPreview = () => c.previewPlayback.stopPreview();
  const refreshExportSummary = () => c.exportSettingsController.refreshExportSummary();
  const syncProjectControls = () => c.projectSettingsController.syncProjectControls();
  const setCameraAtTime = (seconds: number, sort = true) => {
    c.keyframeController.suppressSelectedKeyframeCameraSync(300);
    c.sceneRuntime.setCameraAtTime(seconds, sort);
  };
  const sortKeyframes = () => void lists.keyframes.sort((a, b) => a.time - b.time);
  const seedScienceAnnotations = async () => {
    await Promise.all(
      lists.overlayTracks.flatMap((track) => track.clips.map((clip) => c.overlayRenderer.createOverlayEntitiesForClip(clip))),
    );
    c.overlayRenderer.updateOverlayVisibility(vars.currentTimelineTime);
  };
  const blurActiveElement = () => {
    const active = doc.activeElement;
    if (active instanceof win.HTMLElement) active.blur();
  };
  const requestExport = async () => {
    setPanelOpen('exportModal', false);
    await c.exportOrchestrator.requestExport();
  };
  const cancelExport = () => c.exportOrchestrator.cancelExport(c.renderProgressController.getExportProgress());
  const revealExportPath = async () => {
    const path = c.dialogController.getLastExportPath();
    if (!path) return;
    try {
      await (options.invoke ?? bridge.invokeCommand)('reveal_export_path', { path });
    } catch (error) {
      console.error('Reveal export path failed', error);
      setStatus(`Cannot reveal export: ${Array.from(String(error instanceof Error ? error.message : error)).slice(0, 90).join('')}`);
    }
  };
  // The scene sources' loading operations, each after the stored tokens are known.
  const afterTokens =
    <A extends unknown[]>(run: (...args: A) => Promise<unknown>) =>
    async (...args: A): Promise<void> => {
      await tokensLoaded;
      await run(...args);
    };
  const sources = {
    setBaseImagerySource: afterTokens((id: string, mark = false) => c.sceneSourcesController.setBaseImagerySource(id, mark)),
    enableTerrain: afterTokens((on: boolean) => c.sceneSourcesController.enableTerrain(on)),
    enablePlaceLabels: afterTokens((on: boolean) => c.sceneSourcesController.enablePlaceLabels(on)),
    setPlaceLabelsSource: afterTokens((id: string, mark = false) => c.sceneSourcesController.setPlaceLabelsSource(id, mark)),
    initializeSceneSources: afterTokens(() => c.sceneSourcesController.initializeSceneSources()),
  };
  const setTerrainEnabled = async (on: boolean) => {
    root.setSetting('terrainEnabled', on);
    await sources.enableTerrain(on);
    applyTerrainExaggeration();
  };
  const setTerrainExaggeration = (value: number) => {
    root.setSetting('terrainExaggeration', value);
    applyTerrainExaggeration();
  };
  const createAssetId = root.nextId('assetSequence');
  const undoTimelineEdit = () => void c.editHistory?.undo();
  const redoTimelineEdit = () => void c.editHistory?.redo();
  const windowOps = options.windowOps ?? pageWindowOps();

  // Seed the store from the root's values.
  actions.setBaseDuration(vars.baseProjectDuration);
  actions.setAssets([...lists.assets]);
  actions.setPreferences({
    theme: vars.activeTheme,
    language: vars.activeLanguage,
    imagerySource: vars.activeImagerySource,
    imagerySaturation: vars.imagerySaturation,
    mapStyle: vars.mapStyle,
    terrainEnabled: vars.terrainEnabled,
    terrainExaggeration: vars.terrainExaggeration,
    atmosphereEnabled: vars.atmosphereEnabled,
    placeLabelsEnabled: vars.placeLabelsEnabled,
    placeLabelsSource: vars.placeLabelsSource,
    vectorPlaceLabelsEnabled: vars.vectorPlaceLabelsEnabled,
    vectorPlaceLabelSize: vars.vectorPlaceLabelSize,
    ...root.terrainService.preferences(),
  });

  create('projectHeaderController', {
    getProjectName: () => vars.currentProjectName,
    setProjectHeaderState: actions.setProjectHeaderState,
    setProjectName: actions.setProjectName,
    setStatusText: actions.setStatusText,
  });
  create('overlayRenderer', { assets: lists.assets, overlayTracks: lists.overlayTracks, viewer, getCurrentTimelineTime: () => vars.currentTimelineTime, setStatus });
  create('audioRuntime', { assets: lists.assets, audioTracks: lists.audioTracks, isPreviewing: () => runtime.previewing, onStatus: setStatus, onWaveformReady: renderTimeline, invokeCommand: options.invoke });
  create('sceneEffects', { effectTracks: lists.effectTracks, viewer, hasActiveDynamicOverlay: () => c.overlayRenderer.hasActiveDynamicOverlay(vars.currentTimelineTime) });
  create('authController', { storageKey: 'vistaroam.auth', t, setAuthenticated: actions.setAuthenticated, setPanelOpen, setStatus });
  create('authSurface', { logoUrl: '/logo.png', t });
  create('assetOperations', { assets: lists.assets, overlayTracks: lists.overlayTracks, audioTracks: lists.audioTracks, viewer, createAssetId, markProjectChanged, renderAssetLibrary, renderInspector, renderTimeline, setStatus });
  create('assetLibraryController', {
    assets: lists.assets,
    t,
    addAssetToTimeline: (asset: unknown) => c.timelineTrackController.addAssetToTimeline(asset),
    setAssetQuery: actions.setAssetQuery,
    openOnlineAssetsDialog: () => c.onlineAudioController.openDialog(),
  });
  create('assetImporter', { createAssetId, getImportedLabel: () => t('imported'), setStatus });
  create('audioRecorder', { createAssetId, markProjectChanged, setRecordingState: actions.setAudioRecording, setStatus, t });
  create('assetMediaController', { assets: lists.assets, assetImporter: c.assetImporter, assetLibrary: c.assetLibraryController, assetOperations: c.assetOperations, audioRecorder: c.audioRecorder, audioRuntime: c.audioRuntime, markProjectChanged, setStatus });
  create('sceneDrawingController', { viewer, stopPreview, onStatus: setStatus, setConfirmOpen: (open: boolean) => setPanelOpen('drawConfirmModal', open) });
  create('sceneToolsController', { assets: lists.assets, createAssetId, drawingController: c.sceneDrawingController, markProjectChanged, renderAssetLibrary, setPanelOpen, setStatus, stopPreview, syncDrawConfirmDialog, t, viewer });
  create('dialogController', {
    getDrawConfirmDetail: (mode: string, count: number) => c.sceneToolsController.getDrawConfirmDetail(mode, count),
    getPendingDrawAsset: () => c.sceneDrawingController.getPendingAsset(),
    onPanelOpenChanged: (name: string, open: boolean) => {
      actions.setPanelOpen(name, open);
      if (name === 'aiAssistantModal') c.aiAssistantController.syncAiAssistantDialog();
    },
    t,
    mountExportCompleteModal,
  });
  create('previewCanvasController', {
    viewer,
    getActiveAspectId: () => runtime.activeCanvasAspectId,
    setActiveAspectId: root.setActiveAspectId,
    setExportSettings: actions.setExportSettings,
    setStatus,
    markProjectChanged,
    blurActiveElement,
    windowOps,
    doc,
  });
  win.addEventListener('vistaroam:toggle-focus-mode', () => void c.previewCanvasController.toggleFocusMode());
  win.addEventListener('keydown', (event) => c.previewCanvasController.handleFullscreenShortcut(event));
  create('motionControlsController', { getSurfaceSlot, markProjectChanged, t });
  create('cameraView', {
    viewer,
    getTimelineDuration,
    setCurrentTimelineTime: root.setCurrentTimelineTime,
    updateOverlayVisibility: (time: number) => c.overlayRenderer.updateOverlayVisibility(time),
    updateSceneEffects: (time: number) => c.sceneRuntime.updateSceneEffects(time),
    syncPreviewAudioAtTime: (time: number) => c.audioRuntime.syncPreviewAtTime(time),
    setSelectedItem: root.setSelectedItem,
    getActiveLanguage: () => vars.activeLanguage,
    cancelSceneDrawing: () => c.sceneToolsController.cancelDrawing(),
    syncTimelinePlayheadUi: () => undefined,
    stopPreview,
    resetAllWeatherParticleSystems: () => c.sceneEffects.resetAllWeather(),
    setStatus,
    setCameraReadout: actions.setCameraReadout,
  });
  const overlayCompatibility = createOverlayCompatibility(lists.assets);
  const trackId = (kind: TrackKind, counter: keyof RootState['counters']) => {
    const next = root.nextId(counter);
    return () => {
      const n = next();
      return { id: `${TRACK_ID_PREFIX[kind]}-${n}`, name: defaultTrackName(kind, n, t) };
    };
  };
  const clipId = (kind: TrackKind, counter: keyof RootState['counters']) => {
    const next = root.nextId(counter);
    return () => `${CLIP_ID_PREFIX[kind]}-${next()}`;
  };
  const objectOrEmpty = (value: unknown): object => (typeof value === 'object' && value !== null ? value : {});
  const trackControllerDeps = {
    createOverlayClipId: clipId('overlay', 'overlayClipSequence'),
    createScreenClipId: clipId('screen', 'screenClipSequence'),
    createEffectClipId: clipId('effect', 'effectClipSequence'),
    createAudioClipId: clipId('audio', 'audioClipSequence'),
    createOverlayTrackId: trackId('overlay', 'overlayTrackSequence'),
    createScreenTrackId: trackId('screen', 'screenTrackSequence'),
    createEffectTrackId: trackId('effect', 'effectTrackSequence'),
    createAudioTrackId: trackId('audio', 'audioTrackSequence'),
    getCurrentTimelineTime: () => vars.currentTimelineTime,
    getTimelineDuration,
    getSelectedItem: () => vars.selectedItem as SelectedItem | null,
    setSelectedItem: root.setSelectedItem,
    renderTimeline,
    renderInspector,
    createOverlayEntitiesForClip: (clip: OverlayClip) => c.overlayRenderer.createOverlayEntitiesForClip(clip),
    removeOverlayEntities: (id: string) => c.overlayRenderer.removeOverlayEntities(id),
    updateOverlayVisibility: (time: number) => c.overlayRenderer.updateOverlayVisibility(time),
    focusOverlayClipEntities: (clip: OverlayClip) => c.overlayRenderer.focusOverlayClipEntities(clip),
    defaultOverlayLabelStyle,
    overlayDefaults: {
      // The catalogue's defaults for the asset's kind and its one geometry kind, under the given values.
      style: (asset, given) => {
        const kinds = overlayCompatibility.getOverlayClipGeometryKinds({ assetId: asset.id });
        const kind = typeof asset.kind === 'string' ? asset.kind : null;
        return { ...defaultOverlayStyle(kind, kinds.length === 1 ? kinds[0] : null), ...objectOrEmpty(given) };
      },
      animation: (given) => ({ ...defaultOverlayAnimation(), ...objectOrEmpty(given) }),
    },
    updateSceneEffects: (time: number) => c.sceneRuntime.updateSceneEffects(time),
    refreshExportSummary,
    warmAudioWaveform: (asset) => void c.audioRuntime.warmWaveform(asset),
    splitSubtitleCues,
    markProjectChanged,
    setStatus,
    t,
  } satisfies Omit<TimelineTrackDeps, keyof EditingLists>;
  create('timelineTrackController', { ...lists, ...trackControllerDeps });
  create('timelineViewController', {
    getZoom: () => runtime.timelineZoom,
    setZoom: (zoom: number) => void (runtime.timelineZoom = zoom),
    renderTimeline,
    resizeSceneCanvas: () => c.previewCanvasController.resizeSceneCanvas(),
  });
  create('vectorPlaceLabelRuntime', {
    viewer,
    limit: 120,
    updateIntervalMs: 180,
    getFeatures: () => c.vectorPlaceLabelController.getVectorPlaceLabelFeatures(),
    getLevels: () => c.labelPackController.getLevels(),
    getSizeMultiplier: () => vars.vectorPlaceLabelSize,
  });
  create('labelPackController', {
    t,
    getNextSequence,
    markProjectChanged,
    setStatus,
    refreshVectorPlaceLabels: () => c.vectorPlaceLabelController.refreshVectorPlaceLabelsIfEnabled(),
    invalidateRuntime: () => c.vectorPlaceLabelRuntime.invalidate(),
    invoke: options.invoke ?? bridge.invokeCommand,
    storage,
    getSurfaceSlot,
    doc,
  });
  create('vectorPlaceLabelController', {
    assets: lists.assets,
    getEnabledLabelPackFeatures: () => c.labelPackController.getEnabledFeatures(),
    getRuntime: () => c.vectorPlaceLabelRuntime,
    getVectorLabelsEnabled: () => vars.vectorPlaceLabelsEnabled,
    setVectorLabelsEnabled: (on: boolean) => root.setSetting('vectorPlaceLabelsEnabled', on),
  });
  create('projectSettingsController', {
    getTimelineDuration,
    getCurrentTimelineTime: () => vars.currentTimelineTime,
    labelPackSyncManager: () => c.labelPackController.syncManager(),
    markProjectChanged,
    renderTimeline,
    refreshExportSummary,
    setStatus,
    setBaseProjectDuration: root.setBaseProjectDuration,
    setCurrentTimelineTime: root.setCurrentTimelineTime,
    setActiveTheme: (theme: string) => root.setSetting('activeTheme', theme),
    setActiveLanguage: (language: string) => root.setSetting('activeLanguage', language),
    setBaseImagerySource: (id: string, mark: boolean) => sources.setBaseImagerySource(id, mark),
    setImagerySaturation: (value: number) => {
      root.setSetting('imagerySaturation', value);
      applyImagerySaturation();
    },
    setMapStyle: (style: string) => {
      root.setSetting('mapStyle', style);
      c.sceneSourcesController.applyMapStyle();
    },
    setTerrainExaggeration,
    setVectorPlaceLabelSize: (value: number) => {
      root.setSetting('vectorPlaceLabelSize', value);
      c.vectorPlaceLabelController.refreshVectorPlaceLabelsIfEnabled();
    },
    syncTheme: applyTheme,
    syncLanguage: applyLanguage,
  });
  const terrainService = root.terrainService;
  let osmBuildings: unknown = null;
  create('sceneSourcesController', {
    viewer,
    getCesiumIonToken: terrainService.getCesiumIonToken,
    getCesiumIonImageryAssetId: terrainService.getCesiumIonImageryAssetId,
    getGeovisEarthToken: terrainService.getGeovisEarthToken,
    getImagerySaturation: () => vars.imagerySaturation,
    getMapStyle: () => vars.mapStyle,
    getImagerySourceLabel: (id: string) => getImagerySourceLabel(id, t),
    getPlaceLabelsEnabled: () => vars.placeLabelsEnabled,
    getPlaceLabelsSource: () => vars.placeLabelsSource,
    getTerrainAccessToken: terrainService.getTerrainAccessToken,
    getTerrainEnabled: () => vars.terrainEnabled,
    getTerrainServiceUrl: terrainService.getTerrainServiceUrl,
    getTerrainSource: terrainService.getTerrainSource,
    getTerrainSourceLabel: (id: string) => getTerrainSourceLabel(id, t),
    markProjectChanged,
    refreshVectorPlaceLabelsIfEnabled: () => c.vectorPlaceLabelController.refreshVectorPlaceLabelsIfEnabled(),
    setActiveImagerySource: (id: string) => root.setSetting('activeImagerySource', id),
    setOsmBuildings: (tileset: unknown) => void (osmBuildings = tileset),
    setPlaceLabelsEnabled: (on: boolean) => root.setSetting('placeLabelsEnabled', on),
    setPlaceLabelsSource: (id: string) => root.setSetting('placeLabelsSource', id),
    setStatus,
    syncProjectControls,
  });
  create('cloudAssetController', { t, setPanelOpen, setStatus, ensureAuthenticated: () => c.authController.ensureAuthenticated() });
  create('onlineAudioController', { assets: lists.assets, createAssetId, markProjectChanged, renderAssetLibrary, setPanelOpen, setStatus });
  win.addEventListener('vistaroam:online-audio-category', (event) => {
    const detail = (event as CustomEvent).detail;
    if (detail === 'background-music' || detail === 'sound-effect') c.onlineAudioController.showCategory(detail);
  });
  win.addEventListener('vistaroam:online-spatial-open', () => c.cloudAssetController.openDialog('onlineAssetModal'));
  create('projectController', {
    ...lists,
    state: root.facade,
    defaultImagerySaturation: 1.15,
    defaultTerrainExaggeration: 1,
    defaultProjectDuration: 10,
    labelPackController: c.labelPackController,
    commands: createProjectCommands(options.invoke ?? bridge.invokeCommand),
    storage,
    t,
    ...settingsValues,
    stopPreview,
    clearAiAgentSession: () => c.aiPanelController.clearAiAgentSession(),
    clearPreviewAudioElements: () => c.audioRuntime.clearPreviewElements(),
    clearAllOverlayEntities: () => c.overlayRenderer.clearAllOverlayEntities(),
    invalidateProjectVectorPlaceLabelCache: () => c.vectorPlaceLabelController.invalidateProjectVectorPlaceLabelCache(),
    syncProjectControls,
    applyTheme,
    applyLanguage,
    applyAtmosphere,
    applyImagerySaturation,
    setTerrainEnabled,
    setTerrainExaggeration,
    setBaseImagerySource: (id: string) => sources.setBaseImagerySource(id, false),
    enablePlaceLabels: (on: boolean) => sources.enablePlaceLabels(on),
    enableVectorPlaceLabels: (on: boolean) => c.vectorPlaceLabelController.enableVectorPlaceLabels(on),
    renderAssetLibrary,
    renderAspectMenu: () => c.previewCanvasController.renderAspectMenu(),
    resizeSceneCanvas: () => c.previewCanvasController.resizeSceneCanvas(),
    renderTimeline,
    renderInspector,
    refreshDurationReadouts: () => c.exportSettingsController.refreshDurationReadouts(),
    syncSceneToProjectStartFrame: () => {
      sortKeyframes();
      setCameraAtTime(lists.keyframes[0]?.time ?? 0, false);
    },
    seedScienceAnnotations,
    warmAudioWaveforms: () => c.assetMediaController.warmAudioWaveforms(),
    refreshAssetSourceStatus: () => void c.assetMediaController.refreshAssetSourceStatus(),
    reloadVectorPlaceLabelPacks: () => c.labelPackController.reload(),
    resetTimelineHistory: () => c.editHistory?.reset(),
    // The scene at the first keyframe with its on-screen elements, as the
    // project's card picture; the playhead is put back afterwards.
    captureProjectThumbnail: () =>
      projectThumbnailCapture({
        keyframes: lists.keyframes,
        screenTracks: lists.screenTracks,
        assets: lists.assets,
        getCurrentTimelineTime: () => vars.currentTimelineTime,
        setExportSceneAtTime: (time: number) => c.sceneRuntime.setExportSceneAtTime(time),
        requestRender,
        getPendingGlobeTileLoads: () => runtime.pendingGlobeTileLoads,
        getSceneCanvas: () => viewer.scene.canvas,
        getSceneCanvasCssWidth: () => document.getElementById('sceneCanvas')?.clientWidth ?? 0,
        devicePixelRatio: () => window.devicePixelRatio || 1,
        createCanvas: (width: number, height: number) => Object.assign(document.createElement('canvas'), { width, height }),
        visibleScreenClipsAt: (tracks, time) => visibleScreenClipsAt(tracks as never, time) as never,
        composeScreenElements: (context, clips, assets, time, width, height, scale) =>
          composeScreenElements(context as never, clips as never, assets as never, time, width, height, scale),
        nextFrame: () => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))),
        delay: (ms: number) => new Promise((resolve) => setTimeout(resolve, ms)),
        now: () => performance.now(),
      })(),
    updateProjectHeader: (state: string) => c.projectHeaderController.updateProjectHeader(state),
    setStatus,
    setProjectOpening: actions.setProjectOpening,
  });
  const restoreProjectSettings = createSettingsRestore<ExportSettings>({
    setValues: (values) => {
      if (values.baseProjectDuration !== undefined) root.setBaseProjectDuration(values.baseProjectDuration);
      if (values.activeCanvasAspectId !== undefined) root.setActiveAspectId(values.activeCanvasAspectId);
      if (values.theme !== undefined) root.setSetting('activeTheme', values.theme);
      root.setSetting('activeLanguage', values.language);
      root.setSetting('imagerySaturation', values.imagerySaturation);
      root.setSetting('mapStyle', values.mapStyle);
      root.setSetting('terrainExaggeration', values.terrainExaggeration);
      root.setSetting('vectorPlaceLabelSize', values.vectorPlaceLabelSize);
      root.setSetting('atmosphereEnabled', values.atmosphereEnabled);
      root.setSetting('vectorPlaceLabelsEnabled', values.vectorPlaceLabelsEnabled);
      root.setSetting('placeLabelsSource', values.placeLabelsSource);
      root.setSetting('placeLabelsEnabled', values.placeLabelsEnabled);
    },
    getActiveLanguage: () => vars.activeLanguage,
    setExportSettings: (settings) => actions.setExportSettings(settings),
    applyTheme: () => applyTheme(),
    applyLanguage,
    applyImagerySaturation,
    applyMapStyle: () => c.sceneSourcesController.applyMapStyle(),
    applyTerrainExaggeration,
    applyAtmosphere,
    renderAspectMenu: () => c.previewCanvasController.renderAspectMenu(),
    resizeSceneCanvas: () => c.previewCanvasController.resizeSceneCanvas(),
    setBaseImagerySource: (id) => {
      root.setSetting('activeImagerySource', id);
      return sources.setBaseImagerySource(id, false);
    },
    setTerrainEnabled,
    enablePlaceLabels: (on) => sources.enablePlaceLabels(on),
    enableVectorPlaceLabels: (on) => c.vectorPlaceLabelController.enableVectorPlaceLabels(on),
    applyVectorPlaceLabelLevels: (levels) => c.labelPackController.setLevels?.(levels),
  });
  create('editHistory', {
    ...lists,
    getSelectedItem: () => vars.selectedItem as SelectedItem | null,
    setSelectedItem: root.setSelectedItem,
    getProduction: () => vars.production,
    setProduction: (production: unknown) => void (root.facade.production = production),
    getProjectSettings: (): HistoryProjectSettings => ({
      baseProjectDuration: vars.baseProjectDuration,
      activeCanvasAspectId: runtime.activeCanvasAspectId,
      theme: vars.activeTheme,
      language: vars.activeLanguage,
      placeLabelsEnabled: vars.placeLabelsEnabled,
      placeLabelsSource: vars.placeLabelsSource,
      vectorPlaceLabelsEnabled: vars.vectorPlaceLabelsEnabled,
      atmosphereEnabled: vars.atmosphereEnabled,
      vectorPlaceLabelLevels: c.labelPackController.getLevels(),
      imagerySource: vars.activeImagerySource,
      imagerySaturation: vars.imagerySaturation,
      mapStyle: vars.mapStyle,
      terrainEnabled: vars.terrainEnabled,
      terrainExaggeration: vars.terrainExaggeration,
      vectorPlaceLabelSize: vars.vectorPlaceLabelSize,
    }),
    getExportSettings: () => getStudioState().ui.exportSettings,
    restoreProjectSettings,
    clearPreviewAudioElements: () => c.audioRuntime.clearPreviewElements(),
    clearAllOverlayEntities: () => c.overlayRenderer.clearAllOverlayEntities(),
    refreshSequences: () => c.projectController.refreshSequences(),
    renderAssetLibrary,
    renderTimeline,
    renderInspector,
    seedScienceAnnotations,
    syncSceneToPlayhead: () => {
      const time = vars.currentTimelineTime;
      c.overlayRenderer.updateOverlayVisibility(time);
      c.sceneRuntime.updateSceneEffects(time);
      c.audioRuntime.syncPreviewAtTime(time);
      requestRender();
    },
    refreshExportSummary,
    markProjectChanged: (label: string) => c.projectController.markProjectChanged(label),
    setStatus,
    setHistoryAvailability: actions.setTimelineHistoryAvailability,
  } satisfies EditHistoryDeps<HistoryProjectSettings, ExportSettings>);
  // The starting state of the untitled project; opening or creating one resets it again.
  c.editHistory.reset();
  create('appMenuController', { authController: c.authController, setPanelOpen, setStatus, t });
  create('cameraTools', { assets: lists.assets, keyframes: lists.keyframes, overlayTracks: lists.overlayTracks, viewer });
  create('actionExecutor', { assets: lists.assets, keyframes: lists.keyframes });
  create('editorCommandRegistry', {
    begin: (label: string, _source: string, id: string) => c.editHistory.beginTransaction(label, id),
    commit: (label: string, id: string) => {
      if (c.editHistory.commitTransaction(id, label)) c.projectController.markProjectChanged(label);
    },
    rollback: (label: string, id: string) => c.editHistory.rollbackTransaction(id, `${label} rolled back`),
  });
  create('editorCommandSets', { registry: c.editorCommandRegistry });
  create('inspectorController', { ...lists, minClipDuration: 0.5, markProjectChanged, renderTimeline, setStatus });
  create('timelineModel', {
    keyframes: lists.keyframes,
    overlayTracks: lists.overlayTracks,
    screenTracks: lists.screenTracks,
    effectTracks: lists.effectTracks,
    audioTracks: lists.audioTracks,
    getBaseProjectDuration: () => vars.baseProjectDuration,
    getClipSnapSeconds: () => 0.25,
    getCurrentTimelineTime: () => vars.currentTimelineTime,
    getMinClipDuration: () => 0.5,
    getSelectedItem: () => vars.selectedItem,
  });
  create('timelineRender', { ...lists, getZoom: () => runtime.timelineZoom });
  create('exportSettingsController', {
    keyframes: lists.keyframes,
    getActiveCanvasAspectId: () => runtime.activeCanvasAspectId,
    getExportSettings: () => getStudioState().ui.exportSettings,
    getTimelineDuration,
    setExportSummary: actions.setExportSummary,
    setExportSettings: actions.setExportSettings,
    setPanelOpen,
    timelineRender: c.timelineRender,
  });
  create('timelineInteractions', {
    ...lists,
    ...({
      getCurrentTimelineTime: () => vars.currentTimelineTime,
      renderTimeline,
      renderInspector,
      updateOverlayVisibility: (time: number) => c.overlayRenderer.updateOverlayVisibility(time),
      updateSceneEffects: (time: number) => c.sceneRuntime.updateSceneEffects(time),
      syncPreviewAudioAtTime: (time: number) => c.audioRuntime.syncPreviewAtTime(time),
      markProjectChanged,
      setStatus,
    } satisfies Omit<TrackStateDeps, keyof EditingLists>),
  });
  const selection = () => vars.selectedItem as SelectedItem | null;
  create('keyframeController', {
    keyframes: lists.keyframes,
    getCurrentTimelineTime: () => vars.currentTimelineTime,
    setCurrentTimelineTime: root.setCurrentTimelineTime,
    getTimelineDuration,
    resolveKeyframeTime: (time: number) => c.timelineModel.resolveKeyframeTime(time),
    getSelectedKeyframe: () => {
      const item = selection();
      return item?.type === 'camera-keyframe' ? (lists.keyframes.find((key) => key.id === item.id) ?? null) : null;
    },
    setSelectedItem: root.setSelectedItem,
    isCameraTrackSelected: () => isCameraTrackSelected(selection()),
    isSelected: (type: SelectedItemType, id: string) => isSelected(selection(), type, id),
    sortKeyframes,
    renderTimeline,
    renderInspector,
    refreshExportSummary,
    updateTimelinePlayhead: (time: number) => c.sceneRuntime.updateTimelinePlayhead(time),
    setCameraAtTime: (time: number) => setCameraAtTime(time),
    setStatus,
    markProjectChanged,
    readCameraPose: () => readCameraPose(viewer),
    getSelectedEasing: () => c.motionControlsController.getSelectedEasing(),
    isCameraKeyframeAutoSyncBlocked: () => runtime.previewing || isExporting() || vars.isApplyingProject,
    setCameraPathVisible: actions.setCameraPathVisible,
    viewer,
  });
  // Moving the globe by hand carries the selected keyframe along.
  attachCameraAutoSync(viewer, c.keyframeController);
  create('timelineDeleteController', {
    ...lists,
    ...({
      getSelection: () => c.timelineModel.getSelection(),
      deleteSelectedKeyframe: () => c.keyframeController.deleteSelectedKeyframe(),
      getActiveElement: () => doc.activeElement,
      getCurrentTimelineTime: () => vars.currentTimelineTime,
      setSelectedItem: root.setSelectedItem,
      renderTimeline,
      renderInspector,
      removeOverlayEntities: (id: string) => c.overlayRenderer.removeOverlayEntities(id),
      updateOverlayVisibility: (time: number) => c.overlayRenderer.updateOverlayVisibility(time),
      updateSceneEffects: (time: number) => c.sceneRuntime.updateSceneEffects(time),
      refreshExportSummary,
      stopPreviewAudioClip: (id: string) => c.audioRuntime.stopPreviewClip(id),
      markProjectChanged,
      setStatus,
    } satisfies Omit<TimelineDeleteDeps, keyof EditingLists>),
  });
  create('previewPlayback', {
    keyframes: lists.keyframes,
    getCurrentTimelineTime: () => vars.currentTimelineTime,
    setCurrentTimelineTime: root.setCurrentTimelineTime,
    getTimelineDuration,
    sortKeyframes,
    setCameraView: (pose: unknown) => c.cameraView.setCameraView(pose),
    updateTimelinePlayhead: (time: number) => c.cameraView.updateTimelinePlayhead(time),
    waitForGlobeTilesToSettle: (limitMs: number) => c.sceneRuntime.waitForGlobeTilesToSettle(limitMs),
    updateOverlayVisibility: (time: number) => c.overlayRenderer.updateOverlayVisibility(time),
    updateSceneEffects: (time: number) => c.sceneRuntime.updateSceneEffects(time),
    resetAllWeatherParticleSystems: () => c.sceneRuntime.resetAllWeatherParticleSystems(),
    hasOverlayContent: () => c.sceneRuntime.hasOverlayContent(),
    hasSceneEffectContent: () => c.sceneRuntime.hasSceneEffectContent(),
    syncPreviewAudioAtTime: (time: number) => c.audioRuntime.syncPreviewAtTime(time),
    pauseAllPreviewAudio: () => c.audioRuntime.pauseAllPreview(),
    setStatus,
    requestRender,
    setPreviewing,
  });
  create('sceneRuntime', {
    keyframes: lists.keyframes,
    overlayTracks: lists.overlayTracks,
    effectTracks: lists.effectTracks,
    cameraView: c.cameraView,
    sceneEffects: c.sceneEffects,
    getCurrentTimelineTime: () => vars.currentTimelineTime,
    setCurrentTimelineTime: root.setCurrentTimelineTime,
    getTimelineDuration,
    sortKeyframes,
    getPendingGlobeTileLoads: () => runtime.pendingGlobeTileLoads,
    updateOverlayVisibility: (time: number) => c.overlayRenderer.updateOverlayVisibility(time),
    hasVisiblePointParticleSystems: () => c.overlayRenderer.hasVisiblePointParticleSystems(),
    syncPreviewAudioAtTime: (time: number) => c.audioRuntime.syncPreviewAtTime(time),
    viewer,
  });
  create('renderProgressController', { t, setRenderProgressState: actions.setRenderProgress, body: doc.body });
  create('exportOrchestrator', {
    getSettings: () => c.exportSettingsController.readExportSettings(),
    getKeyframes: () => lists.keyframes,
    getOverlayTracks: () => lists.overlayTracks,
    getScreenTracks: () => lists.screenTracks,
    getAudioClips: () => c.audioRuntime.getExportAudioClips(),
    getAssets: () => lists.assets,
    getDuration: getTimelineDuration,
    getStatusPrefix: (settings: { resolution: string; format: string }) => `Preparing export: ${settings.resolution} / ${settings.format}`,
    getViewer: () => viewer,
    getOsmBuildings: () => osmBuildings,
    setExportClockTime: (state: unknown, time: number) => c.sceneRuntime.setExportClockTime(state, time),
    setExportSceneAtTime: (time: number) => c.sceneRuntime.setExportSceneAtTime(time),
    renderFrame: () => c.sceneRuntime.renderFrame(),
    hasActiveWeatherEffect: (time: number) => c.sceneRuntime.hasActiveWeatherEffect(time),
    setProgress: (value: number, title: string, detail: string) => c.renderProgressController.setRenderProgress(value, title, detail),
    invokeCommand: options.invoke,
    onComplete: (result: { path: string; elapsedMs?: number }) => c.dialogController.showExportCompleteDialog(result),
    setExporting: (flag: boolean) => {
      actions.setExporting(flag);
      c.renderProgressController.setExporting(flag);
    },
    setStatus,
  });
  create('editingCommandSets', { registry: c.editorCommandRegistry });
  create('aiAssistantController', { authController: c.authController, getProjectPath: () => vars.currentProjectPath, isPanelOpen: (name: string) => c.dialogController.isPanelOpen(name), setPanelOpen, setStatus });
  create('aiPanelController', { ...lists, assistant: c.aiAssistantController, cameraTools: c.cameraTools, setPanelOpen });
  create('appearanceController', {
    syncProjectControls,
    authSyncAuthUi: () => c.authController.syncAuthUi(),
    authRestoreActiveTab: () => c.authController.restoreActiveAuthTab(),
    authSyncProfileUi: () => c.authController.syncProfileUi(),
    syncDrawConfirmDialog: () => syncDrawConfirmDialog(),
    appMenuSyncInfoPanel: () => c.appMenuController.syncInfoPanel(),
    setPreviewing,
    previewingState: () => runtime.previewing,
    syncCameraPathPreview: () => c.keyframeController.syncCameraPathPreview(),
    labelPackSyncManager: () => c.labelPackController.syncManager(),
    appMenuSyncFeedbackLanguage: () => c.appMenuController.syncFeedbackLanguage(),
    aiAssistantSyncDialog: () => c.aiAssistantController.syncAiAssistantDialog(),
    syncExportCompleteDialog: () => c.dialogController.syncExportCompleteDialog(),
    renderAssetLibrary,
    renderTimeline,
    renderInspector,
    previewCanvasRenderAspectMenu: () => c.previewCanvasController.renderAspectMenu(),
    refreshExportSummary,
    doc,
  });
  create('globalInputController', {
    appMenuController: c.appMenuController,
    assetLibraryController: c.assetLibraryController,
    authController: c.authController,
    cloudAssetController: c.cloudAssetController,
    labelPackController: c.labelPackController,
    previewCanvasController: c.previewCanvasController,
    projectController: c.projectController,
    sceneDrawingController: c.sceneDrawingController,
    sceneToolsController: c.sceneToolsController,
    timelineTrackController: c.timelineTrackController,
    timelineViewController: c.timelineViewController,
    viewer,
    captureCurrentCamera: () => c.keyframeController.captureCurrentCamera(),
    toggleCameraPathPreview: () => c.keyframeController.toggleCameraPathPreview(),
    smoothCameraPathTiming: () => c.keyframeController.smoothCameraPathTiming(),
    deleteSelectedKeyframe: () => c.keyframeController.deleteSelectedKeyframe(),
    toggleCameraKeyframeAtPlayhead: (event: KeyboardEvent) => c.keyframeController.toggleCameraKeyframeAtPlayhead(event),
    previewCameraPath: () => c.previewPlayback.previewCameraPath(),
    setCameraAtTime,
    getTimelineDuration,
    resetToGlobalView: () => c.cameraView.resetToGlobalView(),
    selectOverlayClipFromScene: (position: CesiumTypes.Cartesian2) => {
      const id = c.overlayRenderer.selectOverlayClipIdFromScenePosition(position);
      if (!id) return;
      root.setSelectedItem({ type: 'overlay-clip', id });
      renderTimeline();
      renderInspector();
    },
    handlePropertyStepperClick: (event: Event) => c.inspectorController.handlePropertyStepperClick(event),
    updateSelectedProperty: (event: Event) => c.inspectorController.updateSelectedProperty(event),
    deleteSelectedTimelineItem: (event: KeyboardEvent) => c.timelineDeleteController.deleteSelectedTimelineItem(event),
    duplicateSelectedTimelineClip: () => c.timelineTrackController.duplicateSelectedTimelineClip(),
    splitSelectedTimelineClip: () => c.timelineTrackController.splitSelectedTimelineClip(),
    undoTimelineEdit,
    redoTimelineEdit,
    importAssetFilesFromInput: (event: Event) => c.assetMediaController.importAssetFilesFromInput(event),
    recordAudio: () => c.assetMediaController.toggleAudioRecording(),
    openExport: () => c.exportSettingsController.openExport(),
    requestExport: () => void requestExport(),
    cancelExport,
    revealExportPath: () => void revealExportPath(),
    syncProjectControls,
    setPanelOpen,
    setStatus,
    doc,
  });

  registerProjectWindowEvents({ controller: c.projectController, setPanelOpen, target: win });
  win.addEventListener('vistaroam:sync-ai-assistant', () => c.aiAssistantController.syncAiAssistantDialog());

  registerStudioCommands(
    buildStudioCommands({
      c,
      root,
      screenClips: screenClipCommands({
        screenTracks: lists.screenTracks,
        setSelectedItem: root.setSelectedItem,
        renderTimeline,
        renderInspector,
        syncScreenTracks: () => actions.setTimeline({ screenTracks: [...lists.screenTracks] } as never),
        markProjectChanged,
        getBaseDuration: () => vars.baseProjectDuration,
        applyProjectDurationSeconds: (seconds) => c.projectSettingsController.applyProjectDurationSeconds(seconds),
        addSubtitleClips: (cues) => c.timelineTrackController.addSubtitleClips(cues),
      }),
      sources,
      setStatus,
      setPanelOpen,
      markProjectChanged,
      applyAtmosphere,
      applyLanguage,
      applyTheme,
      setTerrainEnabled,
      setTerrainExaggeration,
      undoTimelineEdit,
      redoTimelineEdit,
    }),
  );

  if (options.boot !== false) {
    void startupSequence({
      viewer,
      restoreTimelinePanelHeight: () => c.timelineViewController.restoreTimelinePanelHeight(),
      restoreLabelPacks: () => c.labelPackController.restore(),
      renderAssetLibrary,
      renderAspectMenu: () => c.previewCanvasController.renderAspectMenu(),
      applyTheme: () => applyTheme(),
      mountReactSurfaces: () => {
        c.authSurface.mountAuthSurface();
        c.aiAssistantController.syncAiAssistantDialog();
        c.appMenuController.syncInfoPanel();
        c.appMenuController.syncFeedbackLanguage();
        c.motionControlsController.render();
        c.dialogController.syncExportCompleteDialog();
        syncDrawConfirmDialog();
      },
      resizeSceneCanvas: () => c.previewCanvasController.resizeSceneCanvas(),
      updateProjectHeaderReady: () => c.projectHeaderController.updateProjectHeader('ready'),
      renderTimeline,
      renderInspector,
      syncProjectControls,
      applyAtmosphere,
      applyImagerySaturation,
      applyTerrainExaggeration,
      refreshAssetSourceStatus: () => c.assetMediaController.refreshAssetSourceStatus(),
      getFirstKeyframe: () => lists.keyframes[0],
      applyCameraKeyframe: (keyframe, seconds) => {
        c.keyframeController.suppressSelectedKeyframeCameraSync(Math.max(450, seconds * 1000 + 250));
        c.cameraView.applyCameraKeyframe(keyframe, seconds);
      },
      resetToGlobalView: () => c.cameraView.resetToGlobalView(),
      wireEvents: () => c.globalInputController.wireEvents(),
      updateCameraReadout: () => {
        if (!isExporting()) c.cameraView.updateCameraReadout();
      },
      updateVectorPlaceLabels: () => c.vectorPlaceLabelController.updateVectorPlaceLabels(),
      setPendingGlobeTileLoads: (pending) => void (runtime.pendingGlobeTileLoads = pending),
      updateSceneEffectRenderLoop: () => {
        if (!isExporting()) c.sceneRuntime.updateSceneEffectRenderLoop();
      },
      initializeSceneSources: async () => {
        await sources.initializeSceneSources();
        applyTerrainExaggeration();
        c.previewCanvasController.resizeSceneCanvas();
      },
      syncAuthUi: () => c.authController.syncAuthUi(),
      validateStoredSession: () => c.authController.validateStoredSession(),
      seedScienceAnnotations,
      setPanelOpen,
      win,
    }).boot();
  }
  return { order: guard.order, violations: guard.violations, controllers: c };
}

