// The assistant's controllers (camera tools, actions, the editor command
// registry and its command sets, the assistant and its pane) and the
// dependency object of each. The composition root calls these steps in its
// fixed order, mixed with the other subsystems' steps. Each step hands its
// controller the dependency object written next to it, which the compiler
// checks against the factory's type.
import type * as CesiumTypes from 'cesium';
import type { ControllersOf, StepsOf } from '../../kit/lateRecord';
import type { MediaControllers } from '../../media/assembly/mediaAssembly';
import type { SceneControllers } from '../../scene/assembly/sceneAssembly';
import { sanitizeAssetFileName } from '../../media/assets/assetFiles';
import { fetchDataVGeoJson } from '../../media/geodata/geodataDownloads';
import { readCameraPose } from '../../scene/camera/cameraView';
import type { AssistantOperations, AssistantRuntime, AssistantVariables } from './assistantNeeds';
import type { StudioLists } from '../../kit/studioLists';
import { actionExecutor } from '../actions/actionExecutor';
import { actionToolAdapter, canFinishProduction } from '../actions/actionToolAdapter';
import { assistantToolMessage, extractToolCalls, toolCallArguments, toolCallName } from '../actions/toolCalls';
import { aiAssistantController } from '../agent/aiAssistantController';
import { aiPanelController } from '../agent/aiPanelController';
import { cloudChat } from '../agent/cloudChat';
import { createAiProcessLog } from '../processLog/processLog';
import { selectAiCapabilities } from '../prompts/capabilitySelection';
import { aiProjectContext } from '../prompts/projectContext';
import { studioProjectContextDeps } from '../prompts/studioProjectContext';
import { agentSystemPrompt, designSystemPrompt } from '../prompts/systemPrompts';
import { toolExecutor } from '../agent/toolExecution';
import { requiresProductionWorkflow, turnTools } from '../agent/workflowTools';
import { mountAiChatPanel } from '../chat/AiChatPanel';
import { pageCloudBase } from '../../media/account/cloudService';
import { cloudText } from '../../media/account/cloudTexts';
import { getSurfaceSlot } from '../../kit/surface-slots';
import { resolveAiAssetId } from '../assetResolution';
import { registerCameraShotCommands } from '../camera/cameraShotCommands';
import { cameraTools } from '../camera/cameraTools';
import { lookAtSolver } from '../camera/lookAtSolver';
import type { SceneSettings } from '../editing/editingContext';
import { registerEditingCommands } from '../editing/editingCommands';
import type { SceneSettingSetters } from '../editing/studioEditingContext';
import { editorCommandRegistry } from '../registry/editorCommandRegistry';
import { reopenCompletedProduction } from '../registry/productionReopening';
import { registerProductionCommands } from '../production/productionCommands';
import { registerStoryboardCompiler } from '../production/storyboardCompile';
import { resolveCanvasAspect } from '../../kit/canvasAspects';

/** The assistant's factories, in the order in which the root creates them. */
export const ASSISTANT_FACTORIES = {
  cameraTools,
  actionExecutor,
  editorCommandRegistry,
  productionCommandSets: registerProductionCommands,
  editorCommandSets: registerCameraShotCommands,
  editingCommandSets: registerEditingCommands,
  storyboardCompiler: registerStoryboardCompiler,
  aiAssistantController,
  aiPanelController,
};

export type AssistantFactories = typeof ASSISTANT_FACTORIES;
export type AssistantControllerName = keyof AssistantFactories;
export type AssistantControllers = ControllersOf<AssistantFactories>;

export type AssistantNeighbours = Pick<
  SceneControllers,
  | 'editHistory'
  | 'cameraView'
  | 'timelineModel'
  | 'timelineTrackController'
  | 'timelineInteractions'
  | 'timelineDeleteController'
  | 'keyframeController'
  | 'overlayRenderer'
  | 'sceneRuntime'
  | 'timelineRender'
  | 'inspectorController'
  | 'followPathCamera'
> &
  Pick<MediaControllers, 'authController' | 'audioRuntime' | 'assetOperations' | 'subtitleNarration' | 'onlineAudioController'> &
  ShellNeighbours;

/** What the assistant reaches of the shell's own controllers; the composition root hands them over. */
export interface ShellNeighbours {
  previewCanvasController: { applyCanvasAspect(id: string, announce?: boolean): void };
  projectSettingsController: { applyProjectDurationSeconds(seconds: unknown): number };
}

export interface AssistantWiring {
  viewer: CesiumTypes.Viewer;
  lists: StudioLists;
  vars: AssistantVariables;
  runtime: AssistantRuntime;
  ops: AssistantOperations;
  /** The studio's direct setter of each globe setting, behind scene_update_settings. */
  sceneSetters: SceneSettingSetters;
  /** The terrain source currently chosen. */
  getTerrainSource(): string;
  /** Stores the project's base duration (no history entry, no status). */
  setBaseProjectDuration(seconds: number): void;
  /** Every controller of the studio, looked up when a closure runs (see the scene's wiring). */
  controllers: AssistantControllers & AssistantNeighbours;
}

/** One step per assistant controller: each creates its controller from its dependency object. */
export function assistantSteps(
  w: AssistantWiring,
  f: AssistantFactories = ASSISTANT_FACTORIES,
): StepsOf<AssistantFactories> {
  const { viewer, lists, vars, runtime, ops } = w;
  const c = w.controllers;
  const sceneSettings = (): SceneSettings => ({
    imagerySource: vars.activeImagerySource,
    imagerySaturation: Math.round(vars.imagerySaturation * 100),
    mapStyle: vars.mapStyle,
    terrainEnabled: vars.terrainEnabled,
    terrainSource: w.getTerrainSource(),
    terrainExaggeration: vars.terrainExaggeration,
    placeLabelsEnabled: vars.placeLabelsEnabled,
    placeLabelsSource: vars.placeLabelsSource,
    atmosphereEnabled: vars.atmosphereEnabled,
    vectorPlaceLabelsEnabled: vars.vectorPlaceLabelsEnabled,
    vectorPlaceLabelSize: vars.vectorPlaceLabelSize,
  });
  return {
    cameraTools: () =>
      f.cameraTools({
        assets: lists.assets,
        keyframes: lists.keyframes,
        overlayTracks: lists.overlayTracks,
        getCurrentTimelineTime: () => vars.currentTimelineTime,
        getSelectedOverlayAssetId: () => {
          const item = vars.selectedItem;
          if (item?.type !== 'overlay-clip') return undefined;
          const clip = lists.overlayTracks.flatMap((track) => track.clips).find((candidate) => candidate.id === item.id);
          return clip ? clip.assetId : null;
        },
        getTimelineDuration: ops.getTimelineDuration,
        getCurrentCameraSnapshot: () => readCameraPose(viewer),
        resolveAiAssetId: (assetId, assetName, kind) => resolveAiAssetId(lists.assets, assetId, assetName, kind),
        resolveKeyframeTime: (time) => c.timelineModel.resolveKeyframeTime(time),
        solveLookAtCameraFrame: lookAtSolver({ viewer, setCameraView: (pose) => c.cameraView.setCameraView(pose) }),
      }),
    actionExecutor: () =>
      f.actionExecutor({
        assets: lists.assets,
        keyframes: lists.keyframes,
        currentTimelineTime: () => vars.currentTimelineTime,
        getTimelineDuration: ops.getTimelineDuration,
        setBaseProjectDuration: w.setBaseProjectDuration,
        setCurrentTimelineTime: ops.setCurrentTimelineTime,
        updateTimelinePlayhead: (time) => c.sceneRuntime.updateTimelinePlayhead(time),
        syncProjectControls: ops.syncProjectControls,
        refreshDurationReadouts: () => c.timelineRender.refreshDurationReadouts(),
        clearSelectedItem: () => ops.setSelectedItem(null),
        setSelectedItem: ops.setSelectedItem,
        getSelectedOverlayClip: () => (vars.selectedItem?.type === 'overlay-clip' ? c.timelineModel.findOverlayClip(vars.selectedItem.id) : null),
        sortKeyframes: ops.sortKeyframes,
        createAiCameraKeyframe: (action, session) => c.cameraTools.createAiCameraKeyframe(action, session),
        createLookAtTargetKeyframe: (action, session) => c.cameraTools.createLookAtTargetKeyframe(action, session),
        createAiCameraMove: (action, session) => c.cameraTools.createAiCameraMove(action, session),
        createAiProjectContext: () => c.aiPanelController.createAiProjectContext(),
        addAssetToOverlayWithOptions: (assetId, options) => c.timelineTrackController.addAssetToOverlayWithOptions(assetId, options),
        addAssetToAudioWithOptions: (assetId, options) => c.timelineTrackController.addAssetToAudioWithOptions(assetId, options),
        addSceneEffectClipWithOptions: (options) => c.timelineTrackController.addSceneEffectClipWithOptions(options),
        findOverlayClip: (id) => c.timelineModel.findOverlayClip(id),
        overlayClips: () => lists.overlayTracks.flatMap((track) => track.clips),
        refreshOverlayClipEntities: (clip) => c.inspectorController.refreshOverlayClipEntities(clip),
        syncOverlayClipStyle: (clip) => c.overlayRenderer.syncOverlayClipStyle(clip),
        isRouteClip: (clip) => c.followPathCamera.isRouteClip(clip),
        generateFollowPathCamera: (clip) => c.followPathCamera.generateFollowPathCamera(clip),
        normalizeActionFallbackShouldClearCamera: () => lists.keyframes.length === 0,
        sanitizeAssetFileName,
        addCloudGeoJsonAsset: (request) => c.assetOperations.addCloudGeoJsonAsset(request),
        fetchDataVGeoJson: (adcode) => fetchDataVGeoJson(adcode),
      }),
    editorCommandRegistry: () => {
      const registry = f.editorCommandRegistry({
        begin: (label, _source, id) => c.editHistory.beginTransaction(label, id),
        commit: (label, id) => {
          if (c.editHistory.commitTransaction(id, label)) ops.markProjectChangedWithoutHistory(label);
        },
        rollback: (label, id) => c.editHistory.rollbackTransaction(id, `${label} rolled back`),
        afterExecute: reopenCompletedProduction({ getProduction: ops.getProduction, setProduction: ops.setProduction }),
      });
      // The action tools come first among the registry's commands.
      registry.registerMany(actionToolAdapter(c.actionExecutor, { canFinish: (required) => canFinishProduction(ops.getProduction(), required) }));
      return registry;
    },
    productionCommandSets: () =>
      f.productionCommandSets({
        registry: c.editorCommandRegistry,
        ...lists,
        getDuration: ops.getTimelineDuration,
        getProduction: ops.getProduction,
        setProduction: ops.setProduction,
        applyBriefSettings: (brief) => {
          c.projectSettingsController.applyProjectDurationSeconds(brief.duration);
          c.previewCanvasController.applyCanvasAspect(resolveCanvasAspect(brief.aspectRatio).id, false);
        },
      }),
    editorCommandSets: () =>
      f.editorCommandSets({
        registry: c.editorCommandRegistry,
        assets: lists.assets,
        cameraShots: lists.cameraShots,
        keyframes: lists.keyframes,
        getAspectRatio: () => runtime.activeCanvasAspectId,
        getTimelineDuration: ops.getTimelineDuration,
        solveLookAtCameraFrame: (...pose) => c.cameraTools.solveLookAtCameraFrame(...pose),
        sortKeyframes: ops.sortKeyframes,
        commitDirectChange: (label) => {
          ops.renderTimeline();
          ops.renderInspector();
          ops.refreshExportSummary();
          ops.markProjectChanged(label);
        },
      }),
    editingCommandSets: () => {
      return f.editingCommandSets({
        registry: c.editorCommandRegistry,
        lists,
        tracks: c.timelineTrackController,
        trackState: c.timelineInteractions,
        deleting: c.timelineDeleteController,
        getCurrentTime: () => vars.currentTimelineTime,
        getDuration: ops.getTimelineDuration,
        updateTimelinePlayhead: (time) => c.sceneRuntime.updateTimelinePlayhead(time),
        getSelection: () => vars.selectedItem,
        setSelection: ops.setSelectedItem,
        smoothCameraPath: () => c.keyframeController.smoothCameraPathTiming(),
        renderTimeline: ops.renderTimeline,
        renderInspector: ops.renderInspector,
        refreshExportSummary: ops.refreshExportSummary,
        syncSceneAt: (time) => {
          c.overlayRenderer.updateOverlayVisibility(time);
          c.sceneRuntime.updateSceneEffects(time);
          c.audioRuntime.syncPreviewAtTime(time);
        },
        markProjectChanged: ops.markProjectChanged,
        syncOverlayClip: (clip) => c.overlayRenderer.syncOverlayClipStyle(clip),
        sceneSetters: w.sceneSetters,
        getSceneSettings: sceneSettings,
        getExportSettings: ops.getExportSettings,
        getProjectPath: () => vars.currentProjectPath,
        setExportSettings: ops.setExportSettings,
        deleteAsset: (id) => c.assetOperations.deleteAsset(id),
        renameAsset: (id, name) => c.assetOperations.renameAsset(id, name),
        generateNarration: async (request) => ({ ...(await c.subtitleNarration.generateNarration(request)) }),
        searchOnlineAudio: async (query, category) => ({ ...(await c.onlineAudioController.search(query, category)) }),
        importOnlineAudio: (query, category, addToTrack, providerId) => c.onlineAudioController.importFirstMatch(query, category, addToTrack, providerId),
        getProduction: ops.getProduction,
        setProduction: ops.setProduction,
        syncProductionMediaState: () => {
          ops.renderAssetLibrary();
          ops.renderTimeline();
        },
      });
    },
    storyboardCompiler: () =>
      f.storyboardCompiler({
        registry: c.editorCommandRegistry,
        overlayTracks: lists.overlayTracks,
        getProduction: ops.getProduction,
        setProduction: ops.setProduction,
      }),
    aiAssistantController: () => {
      const registry = () => c.editorCommandRegistry;
      const getCommand = (id: string) => registry().get(id);
      const chat = cloudChat({
        cloudBase: () => pageCloudBase(),
        withAuthRetry: (request) => c.authController.withAuthRetry(request),
        text: (key) => cloudText(ops.t, ops.getLanguage(), key),
      });
      const playhead = () => vars.currentTimelineTime;
      return f.aiAssistantController({
        chat: chat.request,
        chatUnavailableReason: chat.unavailableReason,
        createProcessLog: (mode) => createAiProcessLog(() => vars.currentProjectPath, mode),
        createProjectContext: () => c.aiPanelController.createAiProjectContext(),
        agentSystemPrompt,
        designSystemPrompt,
        extractToolCalls,
        assistantToolMessage,
        toolCallName,
        historySettled: () => c.editHistory.whenRestored(),
        beginEditTransaction: (label) => c.editHistory.beginTransaction(label),
        commitEditTransaction: (id, label) => {
          if (c.editHistory.commitTransaction(id, label)) ops.markProjectChangedWithoutHistory(label);
        },
        rollbackEditTransaction: (id, message) => c.editHistory.rollbackTransaction(id, message),
        createTools: turnTools({
          createAiTools: (capabilities) => registry().createAiTools(capabilities),
          selectAiCapabilities,
          getProduction: ops.getProduction,
          getCommand,
        }),
        executeToolCall: toolExecutor({
          execute: (request, context) => registry().execute(request, context),
          getCommand,
          toolCallName,
          toolCallArguments,
        }),
        isRegisteredTool: (name) => getCommand(name) !== undefined,
        requiresProductionWorkflow: (request) => requiresProductionWorkflow(ops.getProduction(), request),
        hasCameraKeyframes: () => lists.keyframes.length > 0,
        isPanelOpen: ops.isPanelOpen,
        setPanelOpen: ops.setPanelOpen,
        renderTimeline: ops.renderTimeline,
        renderInspector: ops.renderInspector,
        refreshExportSummary: ops.refreshExportSummary,
        syncOverlayVisibility: () => c.overlayRenderer.updateOverlayVisibility(playhead()),
        syncSceneEffects: () => c.sceneRuntime.updateSceneEffects(playhead()),
        setCameraAtCurrentTime: () => c.sceneRuntime.setCameraAtTime(playhead(), true),
        setStatus: ops.setStatus,
        t: ops.t,
        getLanguage: ops.getLanguage,
        getPanelHost: () => getSurfaceSlot('aiAssistantModal'),
        mountPanel: mountAiChatPanel,
      });
    },
    aiPanelController: () =>
      f.aiPanelController({
        assistant: c.aiAssistantController,
        cameraTools: c.cameraTools,
        resolveAsset: (assetId, assetName, kind) => resolveAiAssetId(lists.assets, assetId, assetName, kind),
        createProjectContext: aiProjectContext(
          studioProjectContextDeps({ viewer, lists, vars, runtime, ops, registry: () => c.editorCommandRegistry }),
        ).createAiProjectContext,
      }),
  };
}
