// The project context over the running studio: its live lists, the root's
// values, the viewer's camera and the editor command registry.
import type * as CesiumTypes from 'cesium';
import { readCameraPose } from '../../scene/camera/cameraView';
import type { AssistantOperations, AssistantRuntime, AssistantVariables } from '../assembly/assistantNeeds';
import type { StudioLists } from '../../kit/studioLists';
import type { EditorCommandRegistry } from '../registry/editorCommandRegistry';
import type { AiProjectContextDeps } from './projectContext';

export interface StudioContextSources {
  viewer: Pick<CesiumTypes.Viewer, 'camera'>;
  lists: StudioLists;
  vars: AssistantVariables;
  runtime: AssistantRuntime;
  ops: Pick<AssistantOperations, 'getTimelineDuration' | 'getProduction'>;
  /** The registry, looked up when a context is built. */
  registry(): Pick<EditorCommandRegistry, 'describeCapabilities'>;
}

/** The dependency object of `aiProjectContext` in the studio. */
export function studioProjectContextDeps(s: StudioContextSources): AiProjectContextDeps {
  const { vars } = s;
  return {
    lists: s.lists,
    getProjectName: () => vars.currentProjectName,
    getProjectPath: () => vars.currentProjectPath,
    getTimelineTime: () => vars.currentTimelineTime,
    getBaseDuration: () => vars.baseProjectDuration,
    getTimelineDuration: s.ops.getTimelineDuration,
    getCanvasAspect: () => s.runtime.activeCanvasAspectId,
    getCurrentCamera: () => readCameraPose(s.viewer),
    getProduction: s.ops.getProduction,
    describeCapabilities: () => s.registry().describeCapabilities(),
    getSceneSettings: () => ({
      imagerySource: vars.activeImagerySource,
      imagerySaturation: vars.imagerySaturation,
      mapStyle: vars.mapStyle,
      terrainEnabled: vars.terrainEnabled,
      terrainExaggeration: vars.terrainExaggeration,
      placeLabelsEnabled: vars.placeLabelsEnabled,
      placeLabelsSource: vars.placeLabelsSource,
      atmosphereEnabled: vars.atmosphereEnabled,
      vectorPlaceLabelsEnabled: vars.vectorPlaceLabelsEnabled,
      vectorPlaceLabelSize: vars.vectorPlaceLabelSize,
    }),
  };
}
