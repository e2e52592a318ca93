// Placeholder scene runtime: moves the playhead only; the camera does not follow yet.
import { inactiveOperations } from './standIn';

export function sceneRuntime(deps: { setCurrentTimelineTime(seconds: number): void }) {
  return {
    ...inactiveOperations('setCameraView', 'setExportClockTime', 'setExportSceneAtTime', 'updateSceneEffectRenderLoop', 'updateSceneEffects', 'updateTimelinePlayhead'),
    setCameraAtTime: (seconds: number) => deps.setCurrentTimelineTime(seconds),
    renderFrame: async () => undefined,
    waitForGlobeTilesToSettle: async () => undefined,
  };
}
