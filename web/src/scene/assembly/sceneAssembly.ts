// The scene's controllers (globe, camera, timeline, overlays, labels, edit
// history) and the dependency object of each. The composition root calls
// these steps in its fixed order, mixed with the other subsystems' steps; the
// scene test page builds the same steps with its own small state. Each step
// hands its controller the dependency object written next to it, which the
// compiler checks against the factory's type; what a controller needs is added
// there (from `w`), nowhere else.
import type * as CesiumTypes from 'cesium';
import type { ControllersOf, StepsOf } from '../../kit/lateRecord';
import { cameraView } from '../camera/cameraView';
import { attachCameraAutoSync, keyframeController } from '../camera/keyframeController';
import type { CameraKeyframe } from '../../model/keyframes';
import { motionControlsController, type MotionControlsProps } from '../camera/motionSettings';
import { previewPlayback } from '../camera/previewPlayback';
import { sceneRuntime } from '../camera/sceneRuntime';
import { sceneSourcesController } from '../globe/sceneSources';
import { editHistory, type HistoryProjectSettings } from '../history/editHistory';
import { createOverlayRenderer } from '../overlays/overlayRenderer';
import { inspectorController } from '../inspector/inspectorController';
import { getInspectorHost } from '../../kit/right-dock';
import type { ExportSettings } from '../../model/export/exportTypes';
import { getImagerySourceLabel, getTerrainSourceLabel } from '../globe/sourceLabels';
import type { TerrainServiceState } from '../globe/terrainServiceSettings';
import {
  createTimelineModel,
  isCameraTrackSelected,
  isSelected,
  sortKeyframesInPlace,
  CLIP_ID_PREFIX,
  defaultTrackName,
  TRACK_ID_PREFIX,
  type TrackKind,
  type EffectClip,
  type OverlayClip,
  type SelectedItem,
  type TimelineTrack,
} from '../../model/timeline/timelineModel';
import { labelPackController, type LabelPackControllerDeps } from '../labels/labelPackController';
import { vectorPlaceLabelController } from '../labels/vectorPlaceLabelController';
import { vectorPlaceLabelRuntime } from '../labels/vectorPlaceLabelRuntime';
import { createOverlayCompatibility, defaultOverlayAnimation, defaultOverlayLabelStyle, defaultOverlayStyle } from '../../model/timeline/overlayCatalogue';
import { timelineDeleteController } from '../timeline/timelineDeleteController';
import { timelineTrackController } from '../timeline/timelineTrackController';
import { timelineInteractions } from '../timeline/timelineInteractions';
import { lateBoundPointerHandlers, timelineRender, type TimelineRenderDeps } from '../timeline/timelineRender';
import { timelineViewController } from '../timeline/timelineViewController';
import type { ProjectAsset } from '../../model/projectAsset';
import type { AudioAsset, AudioClip, WaveformData } from '../../kit/audio/audioRuntime';
import type { ScreenClip } from '../../model/screen/screenElements';
import { splitSubtitleCues } from '../../model/screen/subtitleCues';
import { followPathCamera } from '../camera/followPathCamera';
import { sceneDrawingController } from '../drawing/sceneDrawingController';
import { globeEndpoints } from '../../model/endpoints';
import { mountPlaceResultList } from '../search/PlaceSearchDialog';
import { createVectorAssetStore } from '../tools/createdAssets';
import { sceneToolsController } from '../tools/sceneToolsController';
import { sceneEffects } from '../weather/sceneEffects';

/** The scene's factories, in the order in which the root creates them. */
export const SCENE_FACTORIES = {
  overlayRenderer: createOverlayRenderer<OverlayClip>,
  sceneEffects,
  sceneDrawingController,
  sceneToolsController,
  motionControlsController,
  cameraView,
  timelineTrackController,
  timelineViewController,
  vectorPlaceLabelRuntime,
  labelPackController,
  vectorPlaceLabelController,
  sceneSourcesController,
  editHistory,
  inspectorController,
  timelineModel: createTimelineModel<ScreenClip, AudioClip>,
  timelineRender,
  timelineInteractions,
  keyframeController,
  followPathCamera,
  timelineDeleteController,
  previewPlayback,
  sceneRuntime,
};

export type SceneFactories = typeof SCENE_FACTORIES;
export type SceneControllerName = keyof SceneFactories;
export type SceneControllers = ControllersOf<SceneFactories>;

/** The project's asset records, as the asset library keeps them. */
export type SceneAsset = ProjectAsset;

/** The editing lists, shared with the whole studio and changed in place. */
export interface SceneLists {
  keyframes: CameraKeyframe[];
  cameraShots: { id: string }[];
  assets: SceneAsset[];
  overlayTracks: TimelineTrack<OverlayClip>[];
  screenTracks: TimelineTrack<ScreenClip>[];
  effectTracks: TimelineTrack<EffectClip>[];
  audioTracks: TimelineTrack<AudioClip>[];
}

/** The project's id counters the scene draws new track and clip ids from. */
export type SceneSequenceName =
  | 'overlayTrackSequence'
  | 'overlayClipSequence'
  | 'screenTrackSequence'
  | 'screenClipSequence'
  | 'effectTrackSequence'
  | 'effectClipSequence'
  | 'audioTrackSequence'
  | 'audioClipSequence';

/** The studio's values the scene reads (read live: the root keeps this record current). */
export interface SceneVariables {
  readonly currentTimelineTime: number;
  readonly selectedItem: SelectedItem | null;
  readonly baseProjectDuration: number;
  readonly activeLanguage: string;
  readonly isApplyingProject: boolean;
  readonly imagerySaturation: number;
  readonly mapStyle: string;
  readonly placeLabelsEnabled: boolean;
  readonly placeLabelsSource: string;
  readonly terrainEnabled: boolean;
  readonly vectorPlaceLabelsEnabled: boolean;
  readonly vectorPlaceLabelSize: number;
}

/** The studio's runtime flags the scene reads, and the timeline zoom it keeps. */
export interface SceneRuntimeRecord {
  readonly previewing: boolean;
  readonly exporting: boolean;
  readonly pendingGlobeTileLoads: number;
  timelineZoom: number;
}

/** What the scene asks of the rest of the studio. */
export interface SceneOperations {
  t(key: string): string;
  setStatus(text: string): void;
  setPanelOpen(name: string, open: boolean): void;
  markProjectChanged(label?: string): void;
  /** The project's change mark without an undo entry (undo and redo themselves). */
  markProjectChangedWithoutHistory(label: string): void;
  renderTimeline(): void;
  /** Pushes copies of the timeline lists and the selection into the store (the screen layer redraws from them). */
  syncTimelineToStore(): void;
  renderInspector(): void;
  renderAssetLibrary(): void;
  refreshExportSummary(): void;
  syncDrawConfirmDialog(): void;
  syncProjectControls(): void;
  resizeSceneCanvas(): void;
  getSurfaceSlot(name: string): Element | null;
  /** Draws the motion-controls island into its slot. */
  mountMotionControls(slot: Element, props: MotionControlsProps): void;
  /** Draw the timeline editor and its zoom buttons into their slots, at once. */
  mountTimelineEditor: TimelineRenderDeps['mountTimelineEditor'];
  mountTimelineZoomControls: TimelineRenderDeps['mountTimelineZoomControls'];
  /** The store's playhead time, which the timeline's playhead follows between renders. */
  timelinePlayhead: TimelineRenderDeps['playhead'];
  /** Flies the camera to a keyframe over the given seconds (auto-sync paused meanwhile). */
  applyCameraKeyframe(key: CameraKeyframe, seconds: number): void;
  createAssetId(): string;
  /** The number the next asset id will carry, without using it up. */
  peekAssetNumber(): number;
  /** The saved project's file, or none before the first save. */
  getCurrentProjectPath(): string | null;
  /** The counter's next value, one per call. */
  nextSequence(counter: SceneSequenceName): () => number;
  /** One past the largest number of the ids of the form "<prefix>-<n>". */
  getNextSequence(ids: Iterable<unknown>, prefix: string): number;
  setCurrentTimelineTime(seconds: number): void;
  setSelectedItem(item: SelectedItem | null): void;
  setPreviewing(flag: boolean): void;
  setCameraReadout(text: string): void;
  setCameraPathVisible(visible: boolean): void;
  setHistoryAvailability(canUndo: boolean, canRedo: boolean): void;
  /** The project's settings record as an undo step keeps it, and its restore. */
  getProjectSettings(): HistoryProjectSettings;
  restoreProjectSettings(settings: HistoryProjectSettings, exportSettings: ExportSettings): Promise<void> | void;
  getExportSettings(): ExportSettings;
  getProduction(): unknown;
  setProduction(production: unknown): void;
  /** Recomputes the project's id counters from the lists. */
  refreshSequences(): void;
  seedScienceAnnotations(): Promise<void> | void;
  setActiveImagerySource(id: string): void;
  setPlaceLabelsEnabled(on: boolean): void;
  setPlaceLabelsSource(id: string): void;
  setVectorPlaceLabelsEnabled(on: boolean): void;
}

/** The controllers of other subsystems that scene controllers reach, as far as they reach them. */
export interface SceneNeighbours {
  audioRuntime: {
    syncPreviewAtTime(seconds: number): void;
    pauseAllPreview(): void;
    clearPreviewElements(): void;
    stopPreviewClip(id: string): void;
    warmWaveform(asset: AudioAsset): unknown;
    getWaveform(assetId: string): WaveformData | undefined;
  };
  assetOperations: {
    isAssetSourceMissing(asset: SceneAsset): boolean;
    isClipAssetSourceMissing(clip: { assetId?: unknown }): boolean;
  };
}

export interface SceneWiring {
  viewer: CesiumTypes.Viewer;
  lists: SceneLists;
  vars: SceneVariables;
  runtime: SceneRuntimeRecord;
  terrainService: TerrainServiceState;
  ops: SceneOperations;
  /** The back end's command call (label packs read and write through it). */
  invoke: LabelPackControllerDeps['invoke'];
  storage: LabelPackControllerDeps['storage'];
  doc: Document;
  /**
   * Every controller of the studio, looked up when a closure runs: a step may
   * use a controller created before it directly, and reaches later ones only
   * from closures called after construction.
   */
  controllers: SceneControllers & SceneNeighbours;
  /** Where the scene sources log failures; the console by default. */
  log?(message: string, detail: string): void;
}

/** The scene's own small operations, shared by several steps and by the root. */
export function sceneOperations(w: Pick<SceneWiring, 'controllers' | 'lists' | 'viewer'>) {
  const c = w.controllers;
  const sortKeyframes = () => sortKeyframesInPlace(w.lists.keyframes);
  const setCameraAtTime = (seconds: number, sort = true) => {
    c.keyframeController.suppressSelectedKeyframeCameraSync(300);
    c.sceneRuntime.setCameraAtTime(seconds, sort);
  };
  return {
    sortKeyframes,
    setCameraAtTime,
    getTimelineDuration: () => c.timelineModel.getTimelineDuration(),
    stopPreview: () => c.previewPlayback.stopPreview(),
    requestRender: () => w.viewer.scene.requestRender(),
  };
}

/** One step per scene controller: each creates its controller from its dependency object. */
export function sceneSteps(w: SceneWiring, f: SceneFactories = SCENE_FACTORIES): StepsOf<SceneFactories> {
  const { viewer, lists, vars, runtime, ops, terrainService } = w;
  const c = w.controllers;
  const scene = sceneOperations(w);
  const { getTimelineDuration, stopPreview, sortKeyframes, setCameraAtTime, requestRender } = scene;
  const now = () => vars.currentTimelineTime;
  const selection = () => vars.selectedItem;

  return {
    overlayRenderer: () =>
      f.overlayRenderer({
        assets: lists.assets,
        overlayTracks: lists.overlayTracks,
        viewer,
        getCurrentTimelineTime: now,
        findOverlayTrack: (id) => c.timelineModel.findOverlayTrack(id),
        setStatus: ops.setStatus,
      }),
    sceneEffects: () =>
      f.sceneEffects({
        effectTracks: lists.effectTracks,
        viewer,
        hasActiveDynamicOverlay: () => c.overlayRenderer.hasActiveDynamicOverlay(now()),
        hasVisiblePointParticleSystems: () => c.overlayRenderer.hasVisiblePointParticleSystems(),
        syncPointParticleMatrices: () => c.overlayRenderer.syncPointParticleMatrices(),
        doc: w.doc,
      }),
    sceneDrawingController: () =>
      f.sceneDrawingController({
        viewer,
        stopPreview,
        onStatus: ops.setStatus,
        setConfirmOpen: (open: boolean) => ops.setPanelOpen('drawConfirmModal', open),
        syncDrawingButtons: () => c.sceneToolsController.syncDrawingButtons(),
        peekAssetNumber: ops.peekAssetNumber,
        onPendingReady: () => {
          ops.syncDrawConfirmDialog();
          ops.setPanelOpen('drawConfirmModal', true);
          ops.setStatus('Drawing complete');
        },
        doc: w.doc,
      }),
    sceneToolsController: () =>
      f.sceneToolsController({
        assets: lists.assets,
        createAssetId: ops.createAssetId,
        drawingController: c.sceneDrawingController,
        markProjectChanged: ops.markProjectChanged,
        renderAssetLibrary: ops.renderAssetLibrary,
        setPanelOpen: ops.setPanelOpen,
        setStatus: ops.setStatus,
        stopPreview,
        resetAllWeatherParticleSystems: () => c.sceneEffects.resetAllWeather(),
        storeVectorAsset: createVectorAssetStore(w.invoke, ops.getCurrentProjectPath),
        getSearchBase: () => globeEndpoints().nominatim,
        mountResults: mountPlaceResultList,
        syncDrawConfirmDialog: ops.syncDrawConfirmDialog,
        t: ops.t,
        viewer,
        doc: w.doc,
      }),
    motionControlsController: () =>
      f.motionControlsController({
        getSurfaceSlot: ops.getSurfaceSlot,
        mountMotionControls: ops.mountMotionControls,
        markProjectChanged: ops.markProjectChanged,
        t: ops.t,
      }),
    cameraView: () =>
      f.cameraView({
        viewer,
        getTimelineDuration,
        setCurrentTimelineTime: ops.setCurrentTimelineTime,
        updateOverlayVisibility: (time) => c.overlayRenderer.updateOverlayVisibility(time),
        updateSceneEffects: (time) => c.sceneRuntime.updateSceneEffects(time),
        syncPreviewAudioAtTime: (time) => c.audioRuntime.syncPreviewAtTime(time),
        setSelectedItem: ops.setSelectedItem,
        getActiveLanguage: () => vars.activeLanguage,
        cancelSceneDrawing: () => c.sceneToolsController.cancelDrawing(),
        syncTimelinePlayheadUi: () => undefined,
        stopPreview,
        resetAllWeatherParticleSystems: () => c.sceneEffects.resetAllWeather(),
        setStatus: ops.setStatus,
        setCameraReadout: ops.setCameraReadout,
      }),
    timelineTrackController: () => {
      const overlayCompatibility = createOverlayCompatibility(lists.assets);
      const trackId = (kind: TrackKind, counter: SceneSequenceName) => {
        const next = ops.nextSequence(counter);
        return () => {
          const n = next();
          return { id: `${TRACK_ID_PREFIX[kind]}-${n}`, name: defaultTrackName(kind, n, ops.t) };
        };
      };
      const clipId = (kind: TrackKind, counter: SceneSequenceName) => {
        const next = ops.nextSequence(counter);
        return () => `${CLIP_ID_PREFIX[kind]}-${next()}`;
      };
      return f.timelineTrackController({
        ...lists,
        createOverlayClipId: clipId('overlay', 'overlayClipSequence'),
        createScreenClipId: clipId('screen', 'screenClipSequence'),
        createEffectClipId: clipId('effect', 'effectClipSequence'),
        createAudioClipId: clipId('audio', 'audioClipSequence'),
        createOverlayTrackId: trackId('overlay', 'overlayTrackSequence'),
        createScreenTrackId: trackId('screen', 'screenTrackSequence'),
        createEffectTrackId: trackId('effect', 'effectTrackSequence'),
        createAudioTrackId: trackId('audio', 'audioTrackSequence'),
        getCurrentTimelineTime: now,
        getTimelineDuration,
        getSelectedItem: selection,
        setSelectedItem: ops.setSelectedItem,
        renderTimeline: ops.renderTimeline,
        renderInspector: ops.renderInspector,
        createOverlayEntitiesForClip: (clip) => c.overlayRenderer.createOverlayEntitiesForClip(clip),
        removeOverlayEntities: (id) => c.overlayRenderer.removeOverlayEntities(id),
        updateOverlayVisibility: (time) => c.overlayRenderer.updateOverlayVisibility(time),
        focusOverlayClipEntities: (clip) => c.overlayRenderer.focusOverlayClipEntities(clip, c.overlayRenderer.getOverlayClipEntities(clip.id)),
        defaultOverlayLabelStyle,
        overlayDefaults: {
          // The catalogue's defaults for the asset's kind and its one geometry kind.
          style: (asset) => {
            const kinds = overlayCompatibility.getOverlayClipGeometryKinds({ assetId: asset.id });
            const kind = typeof asset.kind === 'string' ? asset.kind : null;
            return defaultOverlayStyle(kind, kinds.length === 1 ? kinds[0] : null);
          },
          animation: defaultOverlayAnimation,
        },
        updateSceneEffects: (time) => c.sceneRuntime.updateSceneEffects(time),
        refreshExportSummary: ops.refreshExportSummary,
        warmAudioWaveform: (asset) => {
          if (typeof asset.kind !== 'string' || typeof asset.name !== 'string') return;
          const sourcePath = typeof asset.sourcePath === 'string' ? asset.sourcePath : null;
          void c.audioRuntime.warmWaveform({ id: asset.id, kind: asset.kind, name: asset.name, sourcePath });
        },
        splitSubtitleCues,
        markProjectChanged: ops.markProjectChanged,
        setStatus: ops.setStatus,
        t: ops.t,
      });
    },
    timelineViewController: () =>
      f.timelineViewController({
        getZoom: () => runtime.timelineZoom,
        setZoom: (zoom: number) => void (runtime.timelineZoom = zoom),
        renderTimeline: ops.renderTimeline,
        resizeSceneCanvas: ops.resizeSceneCanvas,
      }),
    vectorPlaceLabelRuntime: () =>
      f.vectorPlaceLabelRuntime({
        viewer,
        limit: 120,
        updateIntervalMs: 180,
        getFeatures: () => c.vectorPlaceLabelController.getVectorPlaceLabelFeatures(),
        getLevels: () => c.labelPackController.getLevels(),
        getSizeMultiplier: () => vars.vectorPlaceLabelSize,
      }),
    labelPackController: () =>
      f.labelPackController({
        t: ops.t,
        getNextSequence: ops.getNextSequence,
        markProjectChanged: ops.markProjectChanged,
        setStatus: ops.setStatus,
        refreshVectorPlaceLabels: () => c.vectorPlaceLabelController.refreshVectorPlaceLabelsIfEnabled(),
        invalidateRuntime: () => c.vectorPlaceLabelRuntime.invalidate(),
        invoke: w.invoke,
        storage: w.storage,
        getSurfaceSlot: ops.getSurfaceSlot,
        doc: w.doc,
      }),
    vectorPlaceLabelController: () =>
      f.vectorPlaceLabelController({
        assets: lists.assets,
        getEnabledLabelPackFeatures: () => c.labelPackController.getEnabledFeatures(),
        getRuntime: () => c.vectorPlaceLabelRuntime,
        getVectorLabelsEnabled: () => vars.vectorPlaceLabelsEnabled,
        setVectorLabelsEnabled: ops.setVectorPlaceLabelsEnabled,
        setStatus: ops.setStatus,
      }),
    sceneSourcesController: () =>
      f.sceneSourcesController({
        viewer,
        getCesiumIonToken: terrainService.getCesiumIonToken,
        getCesiumIonImageryAssetId: terrainService.getCesiumIonImageryAssetId,
        getGeovisEarthToken: terrainService.getGeovisEarthToken,
        getImagerySaturation: () => vars.imagerySaturation,
        getMapStyle: () => vars.mapStyle,
        getImagerySourceLabel: (id) => getImagerySourceLabel(id, ops.t),
        getPlaceLabelsEnabled: () => vars.placeLabelsEnabled,
        getPlaceLabelsSource: () => vars.placeLabelsSource,
        getTerrainAccessToken: terrainService.getTerrainAccessToken,
        getTerrainEnabled: () => vars.terrainEnabled,
        getTerrainServiceUrl: terrainService.getTerrainServiceUrl,
        getTerrainSource: terrainService.getTerrainSource,
        getTerrainSourceLabel: (id) => getTerrainSourceLabel(id, ops.t),
        markProjectChanged: ops.markProjectChanged,
        refreshVectorPlaceLabelsIfEnabled: () => c.vectorPlaceLabelController.refreshVectorPlaceLabelsIfEnabled(),
        setActiveImagerySource: ops.setActiveImagerySource,
        // The controller keeps the buildings tileset itself (getOsmBuildings).
        setOsmBuildings: () => undefined,
        setPlaceLabelsEnabled: ops.setPlaceLabelsEnabled,
        setPlaceLabelsSource: ops.setPlaceLabelsSource,
        setStatus: ops.setStatus,
        syncProjectControls: ops.syncProjectControls,
        ...(w.log ? { log: w.log } : {}),
      }),
    editHistory: () => {
      const history = f.editHistory({
        ...lists,
        getSelectedItem: selection,
        setSelectedItem: ops.setSelectedItem,
        getProduction: ops.getProduction,
        setProduction: ops.setProduction,
        getProjectSettings: ops.getProjectSettings,
        getExportSettings: ops.getExportSettings,
        restoreProjectSettings: ops.restoreProjectSettings,
        clearPreviewAudioElements: () => c.audioRuntime.clearPreviewElements(),
        clearAllOverlayEntities: () => c.overlayRenderer.clearAllOverlayEntities(),
        refreshSequences: ops.refreshSequences,
        renderAssetLibrary: ops.renderAssetLibrary,
        renderTimeline: ops.renderTimeline,
        renderInspector: ops.renderInspector,
        seedScienceAnnotations: ops.seedScienceAnnotations,
        syncSceneToPlayhead: () => {
          const time = now();
          c.overlayRenderer.updateOverlayVisibility(time);
          c.sceneRuntime.updateSceneEffects(time);
          c.audioRuntime.syncPreviewAtTime(time);
          requestRender();
        },
        refreshExportSummary: ops.refreshExportSummary,
        markProjectChanged: ops.markProjectChangedWithoutHistory,
        setStatus: ops.setStatus,
        setHistoryAvailability: ops.setHistoryAvailability,
        getLanguage: () => vars.activeLanguage,
      });
      // The starting state of the untitled project; opening or creating one resets it again.
      history.reset();
      return history;
    },
    inspectorController: () =>
      f.inspectorController({
        assets: lists.assets,
        keyframes: lists.keyframes,
        overlayClips: () => lists.overlayTracks.flatMap((track) => track.clips),
        minClipDuration: 0.5,
        getSelection: () => c.timelineModel.getSelection(),
        t: ops.t,
        applyCameraKeyframe: ops.applyCameraKeyframe,
        constrainClipStartToTrackGaps: (clip, start, duration, projectDuration) =>
          c.timelineModel.constrainClipStartToTrackGaps(clip, start, duration, projectDuration),
        getNextClipBoundary: (clip, from, limit) => c.timelineModel.getNextClipBoundary(clip, from, limit),
        getTimelineDuration,
        getCurrentTimelineTime: now,
        renderTimeline: ops.renderTimeline,
        updateSceneEffects: (time) => c.sceneRuntime.updateSceneEffects(time),
        syncScreenTracks: ops.syncTimelineToStore,
        syncPreviewAudioAtTime: (time) => c.audioRuntime.syncPreviewAtTime(time),
        overlays: c.overlayRenderer,
        generateFollowPathCamera: (clip) => c.followPathCamera.generateFollowPathCamera(clip),
        requestSceneRender: requestRender,
        refreshExportSummary: ops.refreshExportSummary,
        markProjectChanged: ops.markProjectChanged,
        setStatus: ops.setStatus,
        getInspectorHost,
      }),
    timelineModel: () =>
      f.timelineModel({
        keyframes: lists.keyframes,
        overlayTracks: lists.overlayTracks,
        screenTracks: lists.screenTracks,
        effectTracks: lists.effectTracks,
        audioTracks: lists.audioTracks,
        getBaseProjectDuration: () => vars.baseProjectDuration,
        getClipSnapSeconds: () => 0.25,
        getCurrentTimelineTime: now,
        getMinClipDuration: () => 0.5,
        getSelectedItem: selection,
      }),
    timelineRender: () =>
      f.timelineRender({
        ...lists,
        getSurfaceSlot: ops.getSurfaceSlot,
        sortKeyframes,
        getTimelineDuration,
        getTimelineZoom: () => runtime.timelineZoom,
        t: ops.t,
        getSelectedItem: selection,
        isSelected: (type, id) => isSelected(selection(), type, id),
        isCameraTrackSelected: () => isCameraTrackSelected(selection()),
        // The editor is handed the asset records themselves, so these take them back as such.
        isAssetSourceMissing: (asset: SceneAsset) => c.assetOperations.isAssetSourceMissing(asset),
        isClipAssetSourceMissing: (clip) => c.assetOperations.isClipAssetSourceMissing(clip),
        getAudioWaveform: (assetId) => c.audioRuntime.getWaveform(assetId),
        warmAudioWaveform: (asset: SceneAsset) => void c.audioRuntime.warmWaveform(asset),
        renameTrack: (kind, id, name) => c.timelineInteractions.renameTrack(kind, id, name),
        toggleTrackLock: (kind, id) => c.timelineInteractions.toggleTrackLock(kind, id),
        toggleTrackVisibility: (kind, id) => c.timelineInteractions.toggleTrackVisibility(kind, id),
        pointer: lateBoundPointerHandlers(() => c.timelineInteractions),
        playhead: ops.timelinePlayhead,
        zoomIn: () => c.timelineViewController.zoomIn(),
        zoomOut: () => c.timelineViewController.zoomOut(),
        syncCameraPathPreview: () => c.keyframeController.syncCameraPathPreview(),
        mountTimelineEditor: ops.mountTimelineEditor,
        mountTimelineZoomControls: ops.mountTimelineZoomControls,
      }),
    timelineInteractions: () =>
      f.timelineInteractions({
        ...lists,
        getCurrentTimelineTime: now,
        getSelectedItem: selection,
        setSelectedItem: ops.setSelectedItem,
        getTimelineDuration,
        sortKeyframes,
        snapClipMoveStart: (clip, proposed, duration, projectDuration) => c.timelineModel.snapClipMoveStart(clip, proposed, duration, projectDuration),
        snapClipStartTrim: (clip, proposed, end, projectDuration) => c.timelineModel.snapClipStartTrim(clip, proposed, end, projectDuration),
        snapClipEndTrim: (clip, proposed, projectDuration) => c.timelineModel.snapClipEndTrim(clip, proposed, projectDuration),
        applyCameraKeyframe: ops.applyCameraKeyframe,
        updateTimelinePlayhead: (time) => c.sceneRuntime.updateTimelinePlayhead(time),
        setCameraAtTime,
        selectOverlayClipIdFromScenePosition: (position: CesiumTypes.Cartesian2) => c.overlayRenderer.selectOverlayClipIdFromScenePosition(position),
        refreshExportSummary: ops.refreshExportSummary,
        renderTimeline: ops.renderTimeline,
        renderInspector: ops.renderInspector,
        updateOverlayVisibility: (time) => c.overlayRenderer.updateOverlayVisibility(time),
        updateSceneEffects: (time) => c.sceneRuntime.updateSceneEffects(time),
        syncPreviewAudioAtTime: (time) => c.audioRuntime.syncPreviewAtTime(time),
        markProjectChanged: ops.markProjectChanged,
        setStatus: ops.setStatus,
        document: w.doc,
      }),
    keyframeController: () => {
      const controller = f.keyframeController({
        keyframes: lists.keyframes,
        getCurrentTimelineTime: now,
        setCurrentTimelineTime: ops.setCurrentTimelineTime,
        getTimelineDuration,
        resolveKeyframeTime: (time) => c.timelineModel.resolveKeyframeTime(time),
        getSelectedKeyframe: () => {
          const item = selection();
          return item?.type === 'camera-keyframe' ? (lists.keyframes.find((key) => key.id === item.id) ?? null) : null;
        },
        setSelectedItem: ops.setSelectedItem,
        isCameraTrackSelected: () => isCameraTrackSelected(selection()),
        isSelected: (type, id) => isSelected(selection(), type, id),
        sortKeyframes,
        renderTimeline: ops.renderTimeline,
        renderInspector: ops.renderInspector,
        refreshExportSummary: ops.refreshExportSummary,
        updateTimelinePlayhead: (time) => c.sceneRuntime.updateTimelinePlayhead(time),
        setCameraAtTime: (time) => setCameraAtTime(time),
        setStatus: ops.setStatus,
        markProjectChanged: ops.markProjectChanged,
        readCameraPose: () => c.cameraView.readCameraPose(),
        getSelectedEasing: () => c.motionControlsController.getSelectedEasing(),
        isCameraKeyframeAutoSyncBlocked: () => runtime.previewing || runtime.exporting || vars.isApplyingProject,
        setCameraPathVisible: ops.setCameraPathVisible,
        viewer,
      });
      // Moving the globe by hand carries the selected keyframe along.
      attachCameraAutoSync(viewer, controller);
      return controller;
    },
    followPathCamera: () =>
      f.followPathCamera({
        assets: lists.assets,
        keyframes: lists.keyframes,
        getSelectedOverlayClip: () => {
          const item = selection();
          return item?.type === 'overlay-clip' ? c.timelineModel.findOverlayClip(item.id) : null;
        },
        setCurrentTimelineTime: ops.setCurrentTimelineTime,
        setSelectedItem: ops.setSelectedItem,
        setCameraAtTime: (time) => setCameraAtTime(time),
        setStatus: ops.setStatus,
        markProjectChanged: ops.markProjectChanged,
      }),
    timelineDeleteController: () =>
      f.timelineDeleteController({
        ...lists,
        getSelection: () => c.timelineModel.getSelection(),
        deleteSelectedKeyframe: () => c.keyframeController.deleteSelectedKeyframe(),
        getActiveElement: () => w.doc.activeElement,
        getCurrentTimelineTime: now,
        setSelectedItem: ops.setSelectedItem,
        renderTimeline: ops.renderTimeline,
        renderInspector: ops.renderInspector,
        removeOverlayEntities: (id) => c.overlayRenderer.removeOverlayEntities(id),
        updateOverlayVisibility: (time) => c.overlayRenderer.updateOverlayVisibility(time),
        updateSceneEffects: (time) => c.sceneRuntime.updateSceneEffects(time),
        refreshExportSummary: ops.refreshExportSummary,
        stopPreviewAudioClip: (id) => c.audioRuntime.stopPreviewClip(id),
        markProjectChanged: ops.markProjectChanged,
        setStatus: ops.setStatus,
      }),
    previewPlayback: () =>
      f.previewPlayback({
        keyframes: lists.keyframes,
        getCurrentTimelineTime: now,
        setCurrentTimelineTime: ops.setCurrentTimelineTime,
        getTimelineDuration,
        sortKeyframes,
        setCameraView: (pose) => c.cameraView.setCameraView(pose),
        updateTimelinePlayhead: (time) => c.cameraView.updateTimelinePlayhead(time),
        waitForGlobeTilesToSettle: (limitMs) => c.sceneRuntime.waitForGlobeTilesToSettle(limitMs),
        updateOverlayVisibility: (time) => c.overlayRenderer.updateOverlayVisibility(time),
        updateSceneEffects: (time) => c.sceneRuntime.updateSceneEffects(time),
        resetAllWeatherParticleSystems: () => c.sceneRuntime.resetAllWeatherParticleSystems(),
        hasOverlayContent: () => c.sceneRuntime.hasOverlayContent(),
        hasSceneEffectContent: () => c.sceneRuntime.hasSceneEffectContent(),
        syncPreviewAudioAtTime: (time) => c.audioRuntime.syncPreviewAtTime(time),
        pauseAllPreviewAudio: () => c.audioRuntime.pauseAllPreview(),
        setStatus: ops.setStatus,
        requestRender,
        setPreviewing: ops.setPreviewing,
      }),
    sceneRuntime: () =>
      f.sceneRuntime({
        keyframes: lists.keyframes,
        overlayTracks: lists.overlayTracks,
        effectTracks: lists.effectTracks,
        cameraView: c.cameraView,
        sceneEffects: c.sceneEffects,
        getCurrentTimelineTime: now,
        setCurrentTimelineTime: ops.setCurrentTimelineTime,
        getTimelineDuration,
        sortKeyframes,
        getPendingGlobeTileLoads: () => runtime.pendingGlobeTileLoads,
        updateOverlayVisibility: (time) => c.overlayRenderer.updateOverlayVisibility(time),
        hasVisiblePointParticleSystems: () => c.overlayRenderer.hasVisiblePointParticleSystems(),
        syncPreviewAudioAtTime: (time) => c.audioRuntime.syncPreviewAtTime(time),
        viewer,
      }),
  };
}
