// The assistant's controllers (camera tools, actions, the editor command
// registry and its command sets, the assistant and its pane) and the
// dependency object of each. The composition root calls these steps in its
// fixed order, mixed with the other subsystems' steps.
//
// Plugging in a real controller: replace its factory below (the placeholders
// live beside the real modules' names in this folder's parent). Its step then
// hands it the dependency object written next to it, and the compiler checks
// that object against the real factory's type.
import type * as CesiumTypes from 'cesium';
import type { ControllersOf, StepsOf } from '../../scene/assembly/lateRecord';
import type { MediaControllers } from '../../media/assembly/mediaAssembly';
import type { SceneControllers } from '../../scene/assembly/sceneAssembly';
import type { CameraKeyframe } from '../../scene/camera/keyframes';
import type { OverlayClip, TimelineTrack } from '../../scene/timeline/timelineModel';
import { actionExecutor } from '../actionExecutor';
import { aiAssistantController } from '../aiAssistantController';
import { aiPanelController } from '../aiPanelController';
import { cameraTools } from '../cameraTools';
import { editorCommandRegistry } from '../editorCommandRegistry';

/** Registering command sets is a step of its own, with no controller of its own yet. */
const noCommandSets = (_deps: { registry: ReturnType<typeof editorCommandRegistry> }) => ({});

/** The assistant's factories, in the order in which the root creates them. */
export const ASSISTANT_FACTORIES = {
  cameraTools,
  actionExecutor,
  editorCommandRegistry,
  editorCommandSets: noCommandSets,
  editingCommandSets: noCommandSets,
  aiAssistantController,
  aiPanelController,
};

export type AssistantFactories = typeof ASSISTANT_FACTORIES;
export type AssistantControllerName = keyof AssistantFactories;
export type AssistantControllers = ControllersOf<AssistantFactories>;

export interface AssistantLists {
  keyframes: CameraKeyframe[];
  assets: { id: string }[];
  overlayTracks: TimelineTrack<OverlayClip>[];
}

export interface AssistantVariables {
  readonly currentProjectPath: string | null;
}

/** What the assistant asks of the rest of the studio. */
export interface AssistantOperations {
  setStatus(text: string): void;
  setPanelOpen(name: string, open: boolean): void;
  isPanelOpen(name: string): boolean;
  /** The project's change mark without an undo entry (a committed transaction already made one). */
  markProjectChangedWithoutHistory(label: string): void;
}

export type AssistantNeighbours = Pick<SceneControllers, 'editHistory'> & Pick<MediaControllers, 'authController'>;

export interface AssistantWiring {
  viewer: CesiumTypes.Viewer;
  lists: AssistantLists;
  vars: AssistantVariables;
  ops: AssistantOperations;
  /** Every controller of the studio, looked up when a closure runs (see the scene's wiring). */
  controllers: AssistantControllers & AssistantNeighbours;
}

/** One step per assistant controller: each creates its controller from its dependency object. */
export function assistantSteps(
  w: AssistantWiring,
  f: AssistantFactories = ASSISTANT_FACTORIES,
): StepsOf<AssistantFactories> {
  const { viewer, lists, vars, ops } = w;
  const c = w.controllers;
  return {
    cameraTools: () => f.cameraTools({ assets: lists.assets, keyframes: lists.keyframes, overlayTracks: lists.overlayTracks, viewer }),
    actionExecutor: () => f.actionExecutor({ assets: lists.assets, keyframes: lists.keyframes }),
    editorCommandRegistry: () =>
      f.editorCommandRegistry({
        begin: (label, _source, id) => c.editHistory.beginTransaction(label, id),
        commit: (label, id) => {
          if (c.editHistory.commitTransaction(id, label)) ops.markProjectChangedWithoutHistory(label);
        },
        rollback: (label, id) => c.editHistory.rollbackTransaction(id, `${label} rolled back`),
      }),
    editorCommandSets: () => f.editorCommandSets({ registry: c.editorCommandRegistry }),
    editingCommandSets: () => f.editingCommandSets({ registry: c.editorCommandRegistry }),
    aiAssistantController: () =>
      f.aiAssistantController({
        authController: c.authController,
        getProjectPath: () => vars.currentProjectPath,
        isPanelOpen: ops.isPanelOpen,
        setPanelOpen: ops.setPanelOpen,
        setStatus: ops.setStatus,
      }),
    aiPanelController: () => f.aiPanelController({ ...lists, assistant: c.aiAssistantController, cameraTools: c.cameraTools, setPanelOpen: ops.setPanelOpen }),
  };
}
