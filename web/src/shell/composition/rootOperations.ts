// The composition root's own operations: the status text, the panels, the
// project-changed marking, the mirrors into the store, the export and preview
// flags and the small scene helpers. They exist from the root's first step and
// reach controllers only when they are called.
import type * as CesiumTypes from 'cesium';
import * as bridge from '../../bridge';
import { translate } from '../../i18n';
import type { ExportResult } from '../../media/export/exportOrchestrator';
import { sceneOperations } from '../../scene/assembly/sceneAssembly';
import type { CameraKeyframe } from '../../model/keyframes';
import type { HistoryProjectSettings } from '../../scene/history/editHistory';
import { createSettingsRestore } from '../../scene/history/settingsRestore';
import type { ExportSettings } from '../../model/export/exportTypes';
import type { WindowOperations } from '../../bridge/window-ops';
import { getNextSequence } from '../../model/project/projectDocument';
import type { KeyValueStorage } from '../../model/project/projectTypes';
import type { StudioActions } from '../../kit/store';
import { getStudioState, subscribeStudioState } from '../../kit/store';
import { getSurfaceSlot } from '../../kit/surface-slots';
import { createMovableIslandMount } from '../../kit/islands';
import { MotionControls } from '../../scene/camera/MotionControls';
import { timelineIslandMounts } from '../../scene/timeline/timelineIslands';
import type { Controllers } from './controllerRecord';
import type { RootState } from './rootState';

/** The back end's command call, as the bridge offers it. */
export type StudioInvoke = bridge.CommandClient['invokeCommand'];

export interface RootOperationsContext {
  root: RootState;
  viewer: CesiumTypes.Viewer;
  actions: StudioActions;
  controllers: Controllers;
  doc: Document;
  win: Window & typeof globalThis;
  /** Resolves once the stored tokens are known (or the keyring took too long). */
  tokensLoaded: Promise<void>;
  invoke?: StudioInvoke;
}

export function rootOperations(ctx: RootOperationsContext) {
  const { root, viewer, actions, doc, win } = ctx;
  const c = ctx.controllers;
  const { vars, lists, runtime } = root;
  const scene = sceneOperations({ controllers: c, lists, viewer });
  const t = (key: string) => translate(key, vars.activeLanguage);
  const nextAssetNumber = root.nextId('assetSequence');
  const createAssetId = () => `asset-${nextAssetNumber()}`;

  const setStatus = (text: string) => c.projectHeaderController.setStatus(text);
  // The dialog controller notes the flag and hands it on to the store.
  const setPanelOpen = (name: string, open: boolean) => c.dialogController.setPanelOpen(name, open);
  const markProjectChanged = (label = 'Editing') => {
    c.editHistory.recordChange(label);
    c.projectController.markProjectChanged(label);
  };
  const syncTimelineToStore = () => {
    actions.setTimeline({
      audioTracks: [...lists.audioTracks],
      cameraKeyframes: [...lists.keyframes],
      cameraShots: [...lists.cameraShots],
      effectTracks: [...lists.effectTracks],
      overlayTracks: [...lists.overlayTracks],
      screenTracks: [...lists.screenTracks],
      currentTime: vars.currentTimelineTime,
    });
    actions.setSelection(vars.selectedItem);
  };
  const renderTimeline = () => {
    syncTimelineToStore();
    c.timelineRender.renderTimeline();
  };
  const renderAssetLibrary = () => {
    actions.setAssets([...lists.assets]);
    c.assetMediaController.renderAssetLibrary();
  };
  const renderInspector = () => c.inspectorController.renderInspector();
  const requestRender = () => viewer.scene.requestRender();
  const applyAtmosphere = () => {
    const on = vars.atmosphereEnabled;
    const { scene: globeScene } = viewer;
    if (globeScene.skyAtmosphere) globeScene.skyAtmosphere.show = on;
    globeScene.globe.showGroundAtmosphere = on;
    globeScene.fog.enabled = on;
    globeScene.fog.renderable = on;
    requestRender();
  };
  const applyTerrainExaggeration = () => {
    viewer.scene.verticalExaggeration = vars.terrainExaggeration;
    requestRender();
  };
  const applyImagerySaturation = () => c.sceneSourcesController.applyImagerySaturation();
  const applyTheme = (theme: string = vars.activeTheme) => c.appearanceController.applyTheme(theme);
  const syncDrawConfirmDialog = (asset = c.sceneDrawingController.getPendingAsset()) => c.dialogController.syncDrawConfirmDialog(asset);
  const applyLanguage = () => {
    c.appearanceController.applyLanguage();
    c.authSurface.mountAuthSurface();
    c.authController.restoreActiveAuthTab();
    c.appMenuController.syncInfoPanel();
    c.appMenuController.syncFeedbackLanguage();
    c.aiAssistantController.syncAiAssistantDialog();
    c.motionControlsController.render();
  };
  // Every island mounted with its labels (once at start-up).
  const mountReactSurfaces = () => {
    c.authSurface.mountAuthSurface();
    c.aiAssistantController.syncAiAssistantDialog();
    c.appMenuController.syncInfoPanel();
    c.appMenuController.syncFeedbackLanguage();
    c.motionControlsController.render();
    c.dialogController.syncExportCompleteDialog();
    syncDrawConfirmDialog();
  };
  const setPreviewing = (flag: boolean) => {
    runtime.previewing = flag;
    actions.setPreviewing(flag);
  };
  const setExporting = (flag: boolean) => {
    runtime.exporting = flag;
    actions.setExporting(flag);
    c.renderProgressController.setExporting(flag);
  };
  const refreshExportSummary = () => c.exportSettingsController.refreshExportSummary();
  const syncProjectControls = () => c.projectSettingsController.syncProjectControls();
  const seedScienceAnnotations = async () => {
    await Promise.all(lists.overlayTracks.flatMap((track) => track.clips.map((clip) => c.overlayRenderer.createOverlayEntitiesForClip(clip))));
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
      await (ctx.invoke ?? bridge.invokeCommand)('reveal_export_path', { path });
    } catch (error) {
      console.error('Reveal export path failed', error);
      setStatus(`Cannot reveal export: ${Array.from(String(error instanceof Error ? error.message : error)).slice(0, 90).join('')}`);
    }
  };
  // The scene sources' loading operations, each after the stored tokens are known.
  const afterTokens =
    <A extends unknown[]>(run: (...args: A) => Promise<unknown>) =>
    async (...args: A): Promise<void> => {
      await ctx.tokensLoaded;
      await run(...args);
    };
  const sources = {
    setBaseImagerySource: afterTokens((id: string, mark: boolean = false) => c.sceneSourcesController.setBaseImagerySource(id, mark)),
    enableTerrain: afterTokens((on: boolean) => c.sceneSourcesController.enableTerrain(on)),
    enablePlaceLabels: afterTokens((on: boolean) => c.sceneSourcesController.enablePlaceLabels(on)),
    setPlaceLabelsSource: afterTokens((id: string, mark: boolean = false) => c.sceneSourcesController.setPlaceLabelsSource(id, mark)),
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
  // An undo step's settings record, and putting one back.
  const getProjectSettings = (): HistoryProjectSettings => ({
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
    applyVectorPlaceLabelLevels: (levels) => c.labelPackController.setLevels(levels),
  });
  const applyCameraKeyframe = (keyframe: CameraKeyframe, seconds: number) => {
    c.keyframeController.suppressSelectedKeyframeCameraSync(Math.max(450, seconds * 1000 + 250));
    c.cameraView.applyCameraKeyframe(keyframe, seconds);
  };

  return {
    ...scene,
    t,
    setStatus,
    setPanelOpen,
    isPanelOpen: (name: string) => c.dialogController.isPanelOpen(name),
    markProjectChanged,
    markProjectChangedWithoutHistory: (label: string) => c.projectController.markProjectChanged(label),
    syncTimelineToStore,
    renderTimeline,
    renderAssetLibrary,
    renderInspector,
    requestRender,
    applyAtmosphere,
    applyTerrainExaggeration,
    applyImagerySaturation,
    applyTheme,
    applyLanguage,
    mountReactSurfaces,
    syncDrawConfirmDialog: () => syncDrawConfirmDialog(),
    syncProjectControls,
    refreshExportSummary,
    setPreviewing,
    setExporting,
    seedScienceAnnotations,
    blurActiveElement,
    requestExport,
    cancelExport,
    revealExportPath,
    sources,
    setTerrainEnabled,
    setTerrainExaggeration,
    applyCameraKeyframe,
    resizeSceneCanvas: () => c.previewCanvasController.resizeSceneCanvas(),
    getSurfaceSlot,
    mountMotionControls: createMovableIslandMount(MotionControls),
    ...timelineIslandMounts(),
    timelinePlayhead: { subscribe: subscribeStudioState, getTime: () => getStudioState().timeline.currentTime },
    createAssetId,
    peekAssetNumber: () => root.counters.assetSequence,
    getCurrentTimelineTime: () => vars.currentTimelineTime,
    getCurrentProjectPath: () => vars.currentProjectPath,
    getSelectedItem: () => vars.selectedItem,
    getLibrary: () => getStudioState().library,
    subscribeStudioState,
    nextSequence: root.nextId,
    getNextSequence,
    setCurrentTimelineTime: root.setCurrentTimelineTime,
    setSelectedItem: root.setSelectedItem,
    setCameraReadout: actions.setCameraReadout,
    setCameraPathVisible: actions.setCameraPathVisible,
    setHistoryAvailability: actions.setTimelineHistoryAvailability,
    getProjectSettings,
    restoreProjectSettings,
    getProduction: () => vars.production,
    setProduction: (production: unknown) => void (root.facade.production = production),
    refreshSequences: () => c.projectController.refreshSequences(),
    setActiveImagerySource: (id: string) => root.setSetting('activeImagerySource', id),
    setPlaceLabelsEnabled: (on: boolean) => root.setSetting('placeLabelsEnabled', on),
    setPlaceLabelsSource: (id: string) => root.setSetting('placeLabelsSource', id),
    setVectorPlaceLabelsEnabled: (on: boolean) => root.setSetting('vectorPlaceLabelsEnabled', on),
    setAuthenticated: actions.setAuthenticated,
    getLanguage: () => vars.activeLanguage,
    setAssetQuery: actions.setAssetQuery,
    setAudioRecording: actions.setAudioRecording,
    getExportSettings: () => getStudioState().ui.exportSettings,
    setExportSettings: actions.setExportSettings,
    setExportSummary: actions.setExportSummary,
    setRenderProgress: actions.setRenderProgress,
    showExportCompleteDialog: (result: ExportResult) => c.dialogController.showExportCompleteDialog(result),
    undoTimelineEdit: () => void c.editHistory.undo(),
    redoTimelineEdit: () => void c.editHistory.redo(),
    ...(ctx.invoke ? { invoke: ctx.invoke } : {}),
  };
}

export type RootOperations = ReturnType<typeof rootOperations>;

/** What the shell's own assemblers (project, settings) are handed. */
export interface RootWiring {
  root: RootState;
  ops: RootOperations;
  viewer: CesiumTypes.Viewer;
  actions: StudioActions;
  controllers: Controllers;
  storage: KeyValueStorage;
  windowOps: WindowOperations;
  doc: Document;
  win: Window & typeof globalThis;
  invoke?: StudioInvoke;
}
