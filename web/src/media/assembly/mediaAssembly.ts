// The media controllers (audio, assets, account, online sources, export) and
// the dependency object of each. The composition root calls these steps in its
// fixed order, mixed with the other subsystems' steps.
//
// Each step hands its factory the dependency object written next to it, and the
// compiler checks that object against the factory's type; what a controller
// needs comes from `w`, nowhere else.
import type * as CesiumTypes from 'cesium';
import type { ControllersOf, StepsOf } from '../../kit/lateRecord';
import type { CameraKeyframe } from '../../model/keyframes';
import type { AudioClipFlags, AudioClipOptions, OverlayClip, TimelineTrack } from '../../model/timeline/timelineModel';
import { audioRuntime, type AudioClip } from '../../kit/audio/audioRuntime';
import { exportOrchestrator, type ExportResult, type ExportSceneState } from '../export/exportOrchestrator';
import { exportSettingsController, renderProgressController } from '../../model/export/exportSettings';
import type { ExportSettings, ExportSummary, RenderProgress } from '../../model/export/exportTypes';
import type { ScreenClip } from '../../model/screen/screenElements';
import * as bridge from '../../bridge';
import { readAudioDuration } from '../../kit/audio/audioRuntime';
import { assetGeometryKind, getAssetIconId } from '../assets/assetGeometry';
import { assetImporter } from '../assets/assetImporter';
import { assetLibraryController, selectedAssetId } from '../assets/assetLibraryController';
import { assetMediaController } from '../assets/assetMediaController';
import { assetOperations } from '../assets/assetOperations';
import type { ProjectAsset } from '../../model/projectAsset';
import { projectTextBytes } from '../../model/openedProjectSize';
import { viewRectangleDegrees } from '../assets/viewRectangle';
import type { LibrarySlice, StudioListener } from '../../kit/store';
import type { SelectedItem } from '../../model/timeline/timelineModel';
import { audioRecorder, browserRecordingFacilities } from '../recording/audioRecorder';
import { KEPT_TAKES_PANEL, mountKeptTakesDialog } from '../recording/KeptTakesDialog';
import { PROJECT_EVENTS } from '../../kit/projectEvents';
import { subtitleNarration } from '../narration/subtitleNarration';
import type { StoryboardShot } from '../../model/narrationTiming';
import { savedTtsSettings, settingsDrawerSetup } from '../../kit/settings/settingsDrawerSetup';
import { openverseCredentialsStore } from '../../kit/settings/serviceCredentials';
import { authController } from '../account/authController';
import { authSurface } from '../account/authSurface';
import { cloudAssetController } from '../geodata/cloudAssetController';
import { onlineAudioController } from '../online/onlineAudioController';
import { OnlineAudioPanel } from '../online/OnlineAssetDialog';
import { formatSecondsLabel } from '../../model/numeric';
import { replaceBackgroundMusic } from '../online/backgroundMusicTrack';
import { createIslandMount } from '../../kit/islands';

/** The media factories, in the order in which the root creates them. */
export const MEDIA_FACTORIES = {
  audioRuntime,
  authController,
  authSurface,
  assetOperations,
  assetLibraryController,
  assetImporter,
  audioRecorder,
  assetMediaController,
  cloudAssetController,
  onlineAudioController,
  exportSettingsController,
  renderProgressController,
  exportOrchestrator,
  subtitleNarration,
};

export type MediaFactories = typeof MEDIA_FACTORIES;
export type MediaControllerName = keyof MediaFactories;
export type MediaControllers = ControllersOf<MediaFactories>;

export interface MediaLists {
  keyframes: CameraKeyframe[];
  assets: ProjectAsset[];
  overlayTracks: TimelineTrack<OverlayClip>[];
  screenTracks: TimelineTrack<ScreenClip>[];
  audioTracks: TimelineTrack<AudioClip>[];
}

export interface MediaRuntimeRecord {
  readonly previewing: boolean;
  readonly activeCanvasAspectId: string;
}

/** What media asks of the rest of the studio. */
export interface MediaOperations {
  t(key: string): string;
  /** The interface's language id (for texts kept beside the text table). */
  getLanguage(): string;
  setStatus(text: string): void;
  setPanelOpen(name: string, open: boolean): void;
  markProjectChanged(label?: string): void;
  renderAssetLibrary(): void;
  renderInspector(): void;
  renderTimeline(): void;
  createAssetId(): string;
  getTimelineDuration(): number;
  getCurrentTimelineTime(): number;
  getCurrentProjectPath(): string | null;
  getSelectedItem(): SelectedItem | null;
  setSelectedItem(item: SelectedItem | null): void;
  refreshExportSummary(): void;
  getSurfaceSlot(name: string): Element | null;
  /** The asset library's part of the studio state, and its change listener. */
  getLibrary(): LibrarySlice;
  subscribeStudioState(listener: StudioListener): () => void;
  setAuthenticated(authenticated: boolean): void;
  setAssetQuery(query: string): void;
  setAudioRecording(state: { elapsed: number; recording: boolean }): void;
  getExportSettings(): ExportSettings;
  setExportSettings(patch: Partial<ExportSettings>): void;
  setExportSummary(summary: ExportSummary): void;
  setRenderProgress(progress: RenderProgress): void;
  /** The export flag of the studio: its state, the store and the page's class. */
  setExporting(flag: boolean): void;
  showExportCompleteDialog(result: ExportResult): void;
  getProduction(): unknown;
  invoke?<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
}

/**
 * What media controllers reach of the other subsystems' controllers, as far as
 * they reach them. The composition root hands over the scene's and the project
 * settings' own controllers, which the compiler checks against this.
 */
export interface MediaNeighbours {
  timelineTrackController: {
    addAssetToAudio(assetId: string): void;
    addAssetToAudioWithOptions(assetId: string, options?: AudioClipOptions, flags?: AudioClipFlags): AudioClip | null;
    addAssetToTimeline(assetId: string): void;
    createAudioTrack(markChanged?: boolean): TimelineTrack<AudioClip>;
  };
  timelineRender: { refreshDurationReadouts(): void };
  sceneRuntime: {
    hasActiveWeatherEffect(t: number): boolean;
    renderFrame(): Promise<void>;
    setExportClockTime(state: ExportSceneState, t: number): void;
    setExportSceneAtTime(t: number): void;
  };
  sceneSourcesController: { getOsmBuildings(): CesiumTypes.Cesium3DTileset | null };
  overlayRenderer: { removeOverlayEntities(clipId: string): void; updateOverlayVisibility(t: number): void };
  vectorPlaceLabelController: { invalidateProjectVectorPlaceLabelCache(): void; refreshVectorPlaceLabelsIfEnabled(): void };
  previewPlayback: { isPreviewing(): boolean; previewCameraPath(): Promise<void> };
  projectSettingsController: { applyProjectDurationSeconds(seconds: unknown): number };
}

/** The storyboard shots of a production record, or nothing when it has none. */
export function storyboardShotsOf(production: unknown): StoryboardShot[] | null {
  if (typeof production !== 'object' || production === null) return null;
  const storyboard: unknown = Reflect.get(production, 'storyboard');
  const shots: unknown = typeof storyboard === 'object' && storyboard !== null ? Reflect.get(storyboard, 'shots') : undefined;
  if (!Array.isArray(shots)) return null;
  const numberOf = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
  return shots
    .filter((shot): shot is Record<string, unknown> => typeof shot === 'object' && shot !== null && typeof Reflect.get(shot, 'id') === 'string')
    .map((shot, index) => ({
      id: String(shot.id),
      order: numberOf(shot.order, index + 1),
      start: numberOf(shot.start, 0),
      duration: numberOf(shot.duration, 0),
    }));
}

export interface MediaWiring {
  viewer: CesiumTypes.Viewer;
  lists: MediaLists;
  runtime: MediaRuntimeRecord;
  ops: MediaOperations;
  /** Where the asset menu's window events arrive, and where the browser file chooser is asked to open. */
  events: EventTarget;
  /** Every controller of the studio, looked up when a closure runs (see the scene's wiring). */
  controllers: MediaControllers & MediaNeighbours;
}

/** One step per media controller: each creates its controller from its dependency object. */
export function mediaSteps(w: MediaWiring, f: MediaFactories = MEDIA_FACTORIES): StepsOf<MediaFactories> {
  const { viewer, lists, runtime, ops } = w;
  const c = w.controllers;
  const invokeCommand = ops.invoke ?? bridge.invokeCommand;
  return {
    audioRuntime: () =>
      f.audioRuntime({
        assets: lists.assets,
        audioTracks: lists.audioTracks,
        isPreviewing: () => runtime.previewing,
        onStatus: ops.setStatus,
        onWaveformReady: () => ops.renderTimeline(),
        ...(ops.invoke ? { invokeCommand: ops.invoke } : {}),
      }),
    authController: () =>
      f.authController({
        storageKey: 'vistaroam.auth',
        t: ops.t,
        getLanguage: ops.getLanguage,
        credentials: () => settingsDrawerSetup().credentials,
        setAuthenticated: ops.setAuthenticated,
        setPanelOpen: ops.setPanelOpen,
        setStatus: ops.setStatus,
      }),
    authSurface: () => f.authSurface({ logoUrl: '/logo.png', t: ops.t, getSlot: () => ops.getSurfaceSlot('authModal') }),
    assetOperations: () =>
      f.assetOperations({
        assets: lists.assets,
        overlayTracks: lists.overlayTracks,
        audioTracks: lists.audioTracks,
        invokeCommand,
        createAssetId: ops.createAssetId,
        getCurrentProjectPath: ops.getCurrentProjectPath,
        getSelection: ops.getSelectedItem,
        clearSelection: () => ops.setSelectedItem(null),
        getCurrentTimelineTime: ops.getCurrentTimelineTime,
        getViewRectangle: () => viewRectangleDegrees(viewer),
        removeOverlayEntities: (clipId) => c.overlayRenderer.removeOverlayEntities(clipId),
        updateOverlayVisibility: (time) => c.overlayRenderer.updateOverlayVisibility(time),
        invalidateProjectVectorPlaceLabelCache: () => c.vectorPlaceLabelController.invalidateProjectVectorPlaceLabelCache(),
        refreshVectorPlaceLabelsIfEnabled: () => c.vectorPlaceLabelController.refreshVectorPlaceLabelsIfEnabled(),
        stopPreviewAudioClip: (clipId) => c.audioRuntime.stopPreviewClip(clipId),
        syncPreviewAudioAtTime: (time) => c.audioRuntime.syncPreviewAtTime(time),
        renderAssetLibrary: ops.renderAssetLibrary,
        renderTimeline: ops.renderTimeline,
        renderInspector: ops.renderInspector,
        refreshExportSummary: ops.refreshExportSummary,
        markProjectChanged: ops.markProjectChanged,
        setStatus: ops.setStatus,
      }),
    assetLibraryController: () =>
      f.assetLibraryController({
        assets: lists.assets,
        t: ops.t,
        getAssetIconId,
        getGeometryKind: assetGeometryKind,
        getSelectedAssetId: () => selectedAssetId(ops.getSelectedItem(), lists),
        addAssetToTimeline: (assetId) => c.timelineTrackController.addAssetToTimeline(assetId),
        deleteAsset: (assetId) => c.assetOperations.deleteAsset(assetId),
        renameAsset: (assetId, name) => c.assetOperations.renameAsset(assetId, name),
        isAssetSourceMissing: (asset) => c.assetOperations.isAssetSourceMissing(asset),
        importLocalAssets: () => void c.assetMediaController.importAssetFiles(),
        openOnlineAssetsDialog: () => c.onlineAudioController.openDialog(),
        setImportMenuOpenState: (open) => ops.setPanelOpen('assetImportMenu', open),
        getLibrary: ops.getLibrary,
        setAssetQuery: ops.setAssetQuery,
        subscribe: ops.subscribeStudioState,
        getSlot: () => ops.getSurfaceSlot('assetLibrary'),
      }),
    assetImporter: () =>
      f.assetImporter({
        createAssetId: ops.createAssetId,
        formatDurationLabel: formatSecondsLabel,
        getCurrentProjectPath: ops.getCurrentProjectPath,
        getImportedLabel: () => ops.t('imported'),
        onAudioWaveform: (asset) => void c.audioRuntime.warmWaveform(asset),
        setStatus: ops.setStatus,
        invokeCommand,
        readAudioDuration: (path) => readAudioDuration(path),
        projectTextBytes: () => projectTextBytes(lists.assets),
      }),
    audioRecorder: () =>
      f.audioRecorder({
        createAssetId: ops.createAssetId,
        getCurrentProjectPath: ops.getCurrentProjectPath,
        getImportedLabel: () => ops.t('imported'),
        markProjectChanged: ops.markProjectChanged,
        // Recording usually runs over the camera flight: start it unless it already runs.
        onRecordingStarted: () => {
          if (!c.previewPlayback.isPreviewing()) void c.previewPlayback.previewCameraPath();
        },
        setRecordingState: ops.setAudioRecording,
        setStatus: ops.setStatus,
        storeImportedAudioFile: (file) => c.assetImporter.storeImportedAudioFile(file),
        readAudioDuration: (path) => readAudioDuration(path),
        t: ops.t,
        onAssetRecorded: (asset) => {
          lists.assets.unshift(asset);
          ops.renderAssetLibrary();
          void c.audioRuntime.warmWaveform(asset);
          c.timelineTrackController.addAssetToAudio(asset.id);
          void c.assetOperations.refreshAssetSourceStatus();
        },
        // The project's own Save As: its save dialog, then the save.
        saveProjectElsewhere: () =>
          new Promise<void>((resolve) => {
            window.dispatchEvent(new CustomEvent(PROJECT_EVENTS.saveProjectAs, { detail: { onSettled: resolve } }));
          }),
        showKeptTakes: (offer) => {
          mountKeptTakesDialog(ops.getSurfaceSlot(KEPT_TAKES_PANEL), {
            offer,
            t: ops.t,
            onSaveElsewhere: () => void c.audioRecorder.saveKeptTakesElsewhere(),
            onDiscard: () => c.audioRecorder.discardKeptTakes(),
          });
          ops.setPanelOpen(KEPT_TAKES_PANEL, offer !== null);
        },
        facilities: browserRecordingFacilities,
        logError: (message, cause) => console.error(message, cause),
      }),
    assetMediaController: () =>
      f.assetMediaController({
        assets: lists.assets,
        assetImporter: c.assetImporter,
        assetLibrary: c.assetLibraryController,
        assetOperations: c.assetOperations,
        audioRecorder: { toggle: () => void c.audioRecorder.toggle() },
        audioRuntime: c.audioRuntime,
        invalidateProjectVectorPlaceLabelCache: () => c.vectorPlaceLabelController.invalidateProjectVectorPlaceLabelCache(),
        refreshVectorPlaceLabelsIfEnabled: () => c.vectorPlaceLabelController.refreshVectorPlaceLabelsIfEnabled(),
        markProjectChanged: ops.markProjectChanged,
        setStatus: ops.setStatus,
        eventTarget: w.events,
      }),
    cloudAssetController: () =>
      f.cloudAssetController({
        t: ops.t,
        ensureAuthenticated: () => c.authController.ensureAuthenticated(),
        setPanelOpen: ops.setPanelOpen,
        setStatus: ops.setStatus,
        getCurrentOsmImportBbox: () => c.assetOperations.getCurrentOsmImportBbox(),
        addCloudGeoJsonAsset: (request) => c.assetOperations.addCloudGeoJsonAsset(request),
        onAssetImported: (_asset, message) => ops.markProjectChanged(message),
        getSlot: () => ops.getSurfaceSlot('cloudResourceTree'),
        invokeCommand,
        logError: (message, details) => console.error(message, details),
      }),
    onlineAudioController: () => {
      const mountPanel = createIslandMount(OnlineAudioPanel);
      const controller = f.onlineAudioController({
        assets: lists.assets,
        createAssetId: ops.createAssetId,
        getCurrentProjectPath: ops.getCurrentProjectPath,
        addAssetToAudio: (assetId) => c.timelineTrackController.addAssetToAudio(assetId),
        getTimelineDuration: ops.getTimelineDuration,
        replaceBackgroundMusic: (clips) =>
          replaceBackgroundMusic(
            {
              audioTracks: lists.audioTracks,
              createAudioTrack: (markChanged) => c.timelineTrackController.createAudioTrack(markChanged),
              addAssetToAudioWithOptions: (assetId, options, flags) => c.timelineTrackController.addAssetToAudioWithOptions(assetId, options, flags),
            },
            clips,
          ),
        markProjectChanged: ops.markProjectChanged,
        renderAssetLibrary: ops.renderAssetLibrary,
        setPanelOpen: ops.setPanelOpen,
        setStatus: ops.setStatus,
        warmAudioWaveform: (asset) => c.audioRuntime.warmWaveform(asset),
        readCredentials: () => openverseCredentialsStore(localStorage, settingsDrawerSetup().credentials).read(),
        invokeCommand,
        backEndServesPage: bridge.backEndServesPage,
        renderPanel: (category) =>
          mountPanel(ops.getSurfaceSlot('onlineAudioLibrary'), {
            category,
            search: (query, next) => c.onlineAudioController.search(query, next),
            importHit: (hit, addToTrack) => c.onlineAudioController.importOnlineAudioItem(hit, addToTrack),
            openSettings: () => {
              ops.setPanelOpen('onlineAssetModal', false);
              ops.setPanelOpen('settingsDrawer', true);
            },
          }),
      });
      // The online sources open from the asset menu's events.
      w.events.addEventListener('vistaroam:online-audio-category', (event) => {
        const detail = event instanceof CustomEvent ? event.detail : undefined;
        if (detail === 'background-music' || detail === 'sound-effect') c.onlineAudioController.showCategory(detail);
      });
      w.events.addEventListener('vistaroam:online-spatial-open', () => c.cloudAssetController.openDialog('onlineAssetModal'));
      return controller;
    },
    exportSettingsController: () =>
      f.exportSettingsController({
        keyframes: lists.keyframes,
        getActiveCanvasAspectId: () => runtime.activeCanvasAspectId,
        getExportSettings: ops.getExportSettings,
        getTimelineDuration: ops.getTimelineDuration,
        setExportSummary: ops.setExportSummary,
        setExportSettings: ops.setExportSettings,
        setPanelOpen: ops.setPanelOpen,
        timelineRender: c.timelineRender,
      }),
    renderProgressController: () => f.renderProgressController({ t: ops.t, setRenderProgressState: ops.setRenderProgress }),
    exportOrchestrator: () =>
      f.exportOrchestrator({
        getSettings: () => c.exportSettingsController.readExportSettings(),
        getKeyframes: () => lists.keyframes,
        getOverlayTracks: () => lists.overlayTracks,
        getScreenTracks: () => lists.screenTracks,
        getAudioClips: () => c.audioRuntime.getExportAudioClips(),
        getAssets: () => lists.assets,
        getDuration: ops.getTimelineDuration,
        getStatusPrefix: (settings) => `Preparing export: ${settings.resolution} / ${settings.format}`,
        getViewer: () => viewer,
        getOsmBuildings: () => c.sceneSourcesController.getOsmBuildings(),
        setExportClockTime: (state, time) => c.sceneRuntime.setExportClockTime(state, time),
        setExportSceneAtTime: (time) => c.sceneRuntime.setExportSceneAtTime(time),
        renderFrame: () => c.sceneRuntime.renderFrame(),
        hasActiveWeatherEffect: (time) => c.sceneRuntime.hasActiveWeatherEffect(time),
        setProgress: (value, title, detail) => c.renderProgressController.setRenderProgress(value, title, detail),
        ...(ops.invoke ? { invokeCommand: ops.invoke } : {}),
        onComplete: ops.showExportCompleteDialog,
        setExporting: ops.setExporting,
        setStatus: ops.setStatus,
      }),
    subtitleNarration: () =>
      f.subtitleNarration({
        assets: lists.assets,
        screenTracks: lists.screenTracks,
        audioTracks: lists.audioTracks,
        t: ops.t,
        setStatus: ops.setStatus,
        getCurrentProjectPath: ops.getCurrentProjectPath,
        createAssetId: ops.createAssetId,
        getTimelineDuration: ops.getTimelineDuration,
        getStoryboardShots: () => storyboardShotsOf(ops.getProduction()),
        applyProjectDurationSeconds: (seconds) => c.projectSettingsController.applyProjectDurationSeconds(seconds),
        createAudioTrack: () => c.timelineTrackController.createAudioTrack(false),
        addAssetToAudioWithOptions: (assetId, options, flags) => c.timelineTrackController.addAssetToAudioWithOptions(assetId, options, flags),
        invokeCommand,
        readAudioDuration: (path) => readAudioDuration(path),
        syncViews: () => {
          ops.renderAssetLibrary();
          ops.renderTimeline();
          ops.renderInspector();
        },
        markProjectChanged: ops.markProjectChanged,
        readTtsSettings: () => savedTtsSettings().read(),
        logError: (message, cause) => console.error(message, cause),
      }),
  };
}
