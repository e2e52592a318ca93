// The shell's own controllers (project header, dialogs, preview canvas,
// project, application menu, appearance, global input) and the dependency
// object of each. The composition root calls these steps in its fixed order,
// mixed with the other subsystems' steps.
import { getStudioCommands } from '../../kit/studio-commands';
import type { ControllersOf, StepsOf } from '../../kit/lateRecord';
import { mountExportCompleteModal } from '../../media/export/ExportCompleteModal';
import { mountFeedbackModal } from '../../media/account/FeedbackDialog';
import { mountDrawConfirmModal } from '../../scene/drawing/DrawConfirmModal';
import { composeScreenElements, visibleScreenClipsAt } from '../../media/screen/compositor';
import type { RootWiring } from '../composition/rootOperations';
import { appearanceController } from '../input/appearanceController';
import { dialogController } from '../../kit/dialogController';
import { globalInputController } from '../input/globalInputController';
import { appMenuController } from '../menu/appMenuController';
import { previewCanvasController } from '../preview/previewCanvasController';
import * as settingsValues from '../../model/project/projectSettingsValues';
import { createProjectCommands } from '../../model/project/projectCommands';
import { projectController } from './projectController';
import { PROJECT_NOTICE_PANEL } from './ProjectNoticeDialog';
import { PROJECT_DEFAULTS } from '../../model/project/projectDefaults';
import { projectHeaderController } from './projectHeader';
import { projectThumbnailCapture } from './projectThumbnail';
import * as bridge from '../../bridge';

export const PROJECT_FACTORIES = {
  projectHeaderController,
  dialogController,
  previewCanvasController,
  projectController,
  appMenuController,
  appearanceController,
  globalInputController,
};

export type ProjectFactories = typeof PROJECT_FACTORIES;
export type ProjectControllerName = keyof ProjectFactories;
export type ProjectControllers = ControllersOf<ProjectFactories>;

export function projectSteps(w: RootWiring, f: ProjectFactories = PROJECT_FACTORIES): StepsOf<ProjectFactories> {
  const { root, ops, viewer, actions, doc, win } = w;
  const { vars, lists, runtime } = root;
  const c = w.controllers;
  return {
    projectHeaderController: () =>
      f.projectHeaderController({
        getProjectName: () => vars.currentProjectName,
        setProjectHeaderState: actions.setProjectHeaderState,
        setProjectName: actions.setProjectName,
        setStatusText: actions.setStatusText,
      }),
    dialogController: () =>
      f.dialogController({
        getDrawConfirmDetail: (mode, count) => c.sceneToolsController.getDrawConfirmDetail(mode, count),
        getPendingDrawAsset: () => c.sceneDrawingController.getPendingAsset(),
        onPanelOpenChanged: (name, open) => {
          actions.setPanelOpen(name, open);
          if (name === 'aiAssistantModal') c.aiAssistantController.syncAiAssistantDialog();
        },
        t: ops.t,
        mountExportCompleteModal,
        mountDrawConfirmModal,
      }),
    previewCanvasController: () => {
      const controller = f.previewCanvasController({
        viewer,
        getActiveAspectId: () => runtime.activeCanvasAspectId,
        setActiveAspectId: root.setActiveAspectId,
        setExportSettings: actions.setExportSettings,
        setStatus: ops.setStatus,
        markProjectChanged: ops.markProjectChanged,
        blurActiveElement: ops.blurActiveElement,
        windowOps: w.windowOps,
        doc,
      });
      win.addEventListener('vistaroam:toggle-focus-mode', () => void c.previewCanvasController.toggleFocusMode());
      win.addEventListener('keydown', (event) => c.previewCanvasController.handleFullscreenShortcut(event));
      return controller;
    },
    projectController: () =>
      f.projectController({
        ...lists,
        state: root.facade,
        defaultImagerySaturation: PROJECT_DEFAULTS.imagerySaturation,
        defaultTerrainExaggeration: PROJECT_DEFAULTS.terrainExaggeration,
        defaultProjectDuration: PROJECT_DEFAULTS.baseProjectDuration,
        labelPackController: c.labelPackController,
        commands: createProjectCommands(w.invoke ?? bridge.invokeCommand),
        storage: w.storage,
        ...settingsValues,
        stopPreview: ops.stopPreview,
        stopAiRun: () => c.aiPanelController.stopAiRun(),
        clearAiAgentSession: () => c.aiPanelController.clearAiAgentSession(),
        clearPreviewAudioElements: () => c.audioRuntime.clearPreviewElements(),
        clearAllOverlayEntities: () => c.overlayRenderer.clearAllOverlayEntities(),
        invalidateProjectVectorPlaceLabelCache: () => c.vectorPlaceLabelController.invalidateProjectVectorPlaceLabelCache(),
        syncProjectControls: ops.syncProjectControls,
        applyTheme: ops.applyTheme,
        applyLanguage: ops.applyLanguage,
        applyAtmosphere: ops.applyAtmosphere,
        applyImagerySaturation: ops.applyImagerySaturation,
        setTerrainEnabled: ops.setTerrainEnabled,
        setTerrainExaggeration: ops.setTerrainExaggeration,
        setBaseImagerySource: (id) => ops.sources.setBaseImagerySource(id, false),
        enablePlaceLabels: (on) => ops.sources.enablePlaceLabels(on),
        enableVectorPlaceLabels: (on) => c.vectorPlaceLabelController.enableVectorPlaceLabels(on),
        renderAssetLibrary: ops.renderAssetLibrary,
        renderAspectMenu: () => c.previewCanvasController.renderAspectMenu(),
        resizeSceneCanvas: ops.resizeSceneCanvas,
        renderTimeline: ops.renderTimeline,
        renderInspector: ops.renderInspector,
        refreshDurationReadouts: () => c.exportSettingsController.refreshDurationReadouts(),
        syncSceneToProjectStartFrame: () => {
          // The project's start frame wins over a flight still under way (the
          // start-up's flight to the global view when a project opens at once).
          // A project without keyframes has no start frame: that flight lands
          // at the global view at once rather than stopping half-way.
          if (lists.keyframes.length > 0) viewer.camera.cancelFlight();
          else c.cameraView.settleFlight();
          ops.sortKeyframes();
          ops.setCameraAtTime(lists.keyframes[0]?.time ?? 0, false);
        },
        seedScienceAnnotations: ops.seedScienceAnnotations,
        warmAudioWaveforms: () => c.assetMediaController.warmAudioWaveforms(),
        refreshAssetSourceStatus: () => void c.assetMediaController.refreshAssetSourceStatus(),
        reloadVectorPlaceLabelPacks: () => c.labelPackController.reload(),
        resetTimelineHistory: () => c.editHistory.reset(),
        // The scene at the first keyframe with its on-screen elements, as the
        // project's card picture; the playhead is put back afterwards.
        captureProjectThumbnail: () =>
          projectThumbnailCapture({
            keyframes: lists.keyframes,
            screenTracks: lists.screenTracks,
            assets: lists.assets,
            getCurrentTimelineTime: () => vars.currentTimelineTime,
            setExportSceneAtTime: (time) => c.sceneRuntime.setExportSceneAtTime(time),
            requestRender: ops.requestRender,
            getPendingGlobeTileLoads: () => runtime.pendingGlobeTileLoads,
            getSceneCanvas: () => viewer.scene.canvas,
            getSceneCanvasCssWidth: () => doc.getElementById('sceneCanvas')?.clientWidth ?? 0,
            devicePixelRatio: () => win.devicePixelRatio || 1,
            createCanvas: (width, height) => Object.assign(doc.createElement('canvas'), { width, height }),
            visibleScreenClipsAt,
            composeScreenElements,
            nextFrame: () => new Promise((resolve) => win.requestAnimationFrame(() => resolve(undefined))),
            delay: (ms) => new Promise((resolve) => win.setTimeout(resolve, ms)),
            now: () => win.performance.now(),
          })(),
        updateProjectHeader: (state) => c.projectHeaderController.updateProjectHeader(state),
        setStatus: ops.setStatus,
        setProjectNotice: (notice) => {
          if (notice !== null) actions.setProjectNotice(notice);
          ops.setPanelOpen(PROJECT_NOTICE_PANEL, notice !== null);
        },
        setProjectOpening: actions.setProjectOpening,
      }),
    appMenuController: () =>
      f.appMenuController({ authController: c.authController, setPanelOpen: ops.setPanelOpen, setStatus: ops.setStatus, t: ops.t, mountFeedbackModal }),
    appearanceController: () =>
      f.appearanceController({
        syncProjectControls: ops.syncProjectControls,
        authSyncAuthUi: () => c.authController.syncAuthUi(),
        authRestoreActiveTab: () => c.authController.restoreActiveAuthTab(),
        authSyncProfileUi: () => c.authController.syncProfileUi(),
        syncDrawConfirmDialog: ops.syncDrawConfirmDialog,
        appMenuSyncInfoPanel: () => c.appMenuController.syncInfoPanel(),
        setPreviewing: ops.setPreviewing,
        previewingState: () => runtime.previewing,
        syncCameraPathPreview: () => c.keyframeController.syncCameraPathPreview(),
        labelPackSyncManager: () => c.labelPackController.syncManager(),
        appMenuSyncFeedbackLanguage: () => c.appMenuController.syncFeedbackLanguage(),
        aiAssistantSyncDialog: () => c.aiAssistantController.syncAiAssistantDialog(),
        syncExportCompleteDialog: () => c.dialogController.syncExportCompleteDialog(),
        renderAssetLibrary: ops.renderAssetLibrary,
        renderTimeline: ops.renderTimeline,
        renderInspector: ops.renderInspector,
        previewCanvasRenderAspectMenu: () => c.previewCanvasController.renderAspectMenu(),
        refreshExportSummary: ops.refreshExportSummary,
        doc,
      }),
    globalInputController: () =>
      f.globalInputController({
        appMenuController: c.appMenuController,
        assetLibraryController: c.assetLibraryController,
        authController: c.authController,
        cloudAssetController: c.cloudAssetController,
        labelPackController: c.labelPackController,
        previewCanvasController: c.previewCanvasController,
        sceneDrawingController: c.sceneDrawingController,
        sceneToolsController: c.sceneToolsController,
        timelineTrackController: c.timelineTrackController,
        timelineViewController: c.timelineViewController,
        viewer,
        captureCurrentCamera: () => c.keyframeController.captureCurrentCamera(),
        toggleCameraPathPreview: () => c.keyframeController.toggleCameraPathPreview(),
        smoothCameraPathTiming: () => c.keyframeController.smoothCameraPathTiming(),
        deleteSelectedKeyframe: () => c.keyframeController.deleteSelectedKeyframe(),
        toggleCameraKeyframeAtPlayhead: (event) => c.keyframeController.toggleCameraKeyframeAtPlayhead(event),
        previewCameraPath: () => void c.previewPlayback.previewCameraPath(),
        setCameraAtTime: ops.setCameraAtTime,
        getTimelineDuration: ops.getTimelineDuration,
        resetToGlobalView: () => c.cameraView.resetToGlobalView(),
        selectOverlayClipFromScene: (position) => c.timelineInteractions.selectOverlayClipFromScene(position),
        handlePropertyStepperClick: (event) => c.inspectorController.handlePropertyStepperClick(event),
        updateSelectedProperty: (event) => c.inspectorController.updateSelectedProperty(event),
        deleteSelectedTimelineItem: (event) => c.timelineDeleteController.deleteSelectedTimelineItem(event),
        // The shortcuts edit through the studio command table, like the buttons.
        duplicateSelectedTimelineClip: () => void getStudioCommands().duplicateSelectedTimelineClip(),
        splitSelectedTimelineClip: () => void getStudioCommands().splitSelectedTimelineClip(),
        undoTimelineEdit: ops.undoTimelineEdit,
        redoTimelineEdit: ops.redoTimelineEdit,
        importAssetFilesFromInput: (event) => c.assetMediaController.importAssetFilesFromInput(event),
        recordAudio: () => c.assetMediaController.toggleAudioRecording(),
        openExport: () => c.exportSettingsController.openExport(),
        requestExport: () => void ops.requestExport(),
        cancelExport: () => void ops.cancelExport(),
        revealExportPath: () => void ops.revealExportPath(),
        syncProjectControls: ops.syncProjectControls,
        setPanelOpen: ops.setPanelOpen,
        setStatus: ops.setStatus,
        doc,
      }),
  };
}
