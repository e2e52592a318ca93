// The factory of every controller the composition root creates, in the order in
// which it creates them. A subsystem that lands replaces its placeholder here;
// the root's order and wiring stay as they are.
import { actionExecutor } from '../../assistant/actionExecutor';
import { aiAssistantController } from '../../assistant/aiAssistantController';
import { aiPanelController } from '../../assistant/aiPanelController';
import { cameraTools } from '../../assistant/cameraTools';
import { editorCommandRegistry } from '../../assistant/editorCommandRegistry';
import { audioRuntime } from '../../media/audio/audioRuntime';
import { exportOrchestrator } from '../../media/export/exportOrchestrator';
import { exportSettingsController, renderProgressController } from '../../media/export/exportSettings';
import { cameraView } from '../../scene/camera/cameraView';
import { keyframeController } from '../../scene/camera/keyframeController';
import { previewPlayback } from '../../scene/camera/previewPlayback';
import { sceneRuntime } from '../../scene/camera/sceneRuntime';
import { editHistory } from '../../scene/history/editHistory';
import { createOverlayRenderer } from '../../scene/overlays/overlayRenderer';
import { createTimelineModel } from '../../scene/timeline/timelineModel';
import { timelineDeleteController } from '../../scene/timeline/timelineDeleteController';
import { timelineTrackController } from '../../scene/timeline/timelineTrackController';
import { trackStateOperations } from '../../scene/timeline/trackStateOperations';
import { appearanceController } from '../input/appearanceController';
import { dialogController } from '../input/dialogController';
import { globalInputController } from '../input/globalInputController';
import { appMenuController } from '../menu/appMenuController';
import { previewCanvasController } from '../preview/previewCanvasController';
import { projectController } from '../project/projectController';
import { projectHeaderController } from '../project/projectHeader';
import { projectSettingsController } from '../settings/projectSettingsController';
import { assetImporter } from './pending/assetImporter';
import { assetLibraryController } from './pending/assetLibraryController';
import { assetMediaController } from './pending/assetMediaController';
import { assetOperations } from './pending/assetOperations';
import { audioRecorder } from './pending/audioRecorder';
import { authController } from './pending/authController';
import { authSurface } from './pending/authSurface';
import { cloudAssetController } from './pending/cloudAssetController';
import { inspectorController } from './pending/inspectorController';
import { labelPackController } from '../../scene/labels/labelPackController';
import { motionControlsController } from '../../scene/camera/motionSettings';
import { onlineAudioController } from './pending/onlineAudioController';
import { sceneDrawingController } from './pending/sceneDrawingController';
import { sceneEffects } from './pending/sceneEffects';
import { sceneSourcesController } from '../../scene/globe/sceneSources';
import { sceneToolsController } from './pending/sceneToolsController';
import { timelineRender } from './pending/timelineRender';
import { timelineViewController } from './pending/timelineViewController';
import { vectorPlaceLabelController } from '../../scene/labels/vectorPlaceLabelController';
import { vectorPlaceLabelRuntime } from '../../scene/labels/vectorPlaceLabelRuntime';

// Factories take different dependency records; the root builds each record.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyFactory = (deps: any) => any;

/** Registering command sets is a step of its own, with no controller of its own yet. */
const noCommandSets: AnyFactory = () => ({});

export const CONTROLLER_FACTORIES = {
  projectHeaderController,
  overlayRenderer: createOverlayRenderer,
  audioRuntime,
  sceneEffects,
  authController,
  authSurface,
  assetOperations,
  assetLibraryController,
  assetImporter,
  audioRecorder,
  assetMediaController,
  sceneDrawingController,
  sceneToolsController,
  dialogController,
  previewCanvasController,
  motionControlsController,
  cameraView,
  timelineTrackController,
  timelineViewController,
  vectorPlaceLabelRuntime,
  labelPackController,
  vectorPlaceLabelController,
  projectSettingsController,
  sceneSourcesController,
  cloudAssetController,
  onlineAudioController,
  projectController,
  editHistory,
  appMenuController,
  cameraTools,
  actionExecutor,
  editorCommandRegistry,
  editorCommandSets: noCommandSets,
  inspectorController,
  timelineModel: createTimelineModel,
  timelineRender,
  exportSettingsController,
  // Renaming, hiding and locking tracks, until pointer editing joins them.
  timelineInteractions: trackStateOperations,
  keyframeController,
  timelineDeleteController,
  previewPlayback,
  sceneRuntime,
  renderProgressController,
  exportOrchestrator,
  editingCommandSets: noCommandSets,
  aiAssistantController,
  aiPanelController,
  appearanceController,
  globalInputController,
} satisfies Record<string, AnyFactory>;

export type ControllerName = keyof typeof CONTROLLER_FACTORIES;
export type ControllerFactories = Record<ControllerName, AnyFactory>;

/** The fixed construction order: the table's own order. */
export const CONTROLLER_ORDER = Object.keys(CONTROLLER_FACTORIES) as ControllerName[];
