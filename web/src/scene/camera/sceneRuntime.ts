// Puts the whole globe scene into the state of one timeline time: playhead,
// overlay visibility, scene effects and camera. The timeline, the transport
// and the export frame loop move the scene only through these operations.
import type * as CesiumTypes from 'cesium';
import { clamp } from '../../model/numeric';
import type { EffectClip, OverlayClip, TimelineTrack } from '../../model/timeline/timelineModel';
import { sampleCameraPath } from './cameraPathSampler';
import type { CameraKeyframe, CameraPose } from '../../model/keyframes';

export const SETTLED_TILE_COUNT = 2;

export interface SceneEffects {
  update(t: number): void;
  updateRenderLoop(): void;
  resetAllWeather(): void;
  hasActiveWeatherEffect(t: number): boolean;
}

export interface SceneRuntimeDeps {
  keyframes: CameraKeyframe[];
  overlayTracks: TimelineTrack<OverlayClip>[];
  effectTracks: TimelineTrack<EffectClip>[];
  cameraView: { setCameraView(pose: CameraPose): void; updateTimelinePlayhead(t: number): void };
  sceneEffects: SceneEffects;
  getCurrentTimelineTime(): number;
  setCurrentTimelineTime(t: number): void;
  getTimelineDuration(): number;
  sortKeyframes(): void;
  getPendingGlobeTileLoads(): number;
  updateOverlayVisibility(t: number): void;
  hasVisiblePointParticleSystems(): boolean;
  syncPreviewAudioAtTime(t: number): void;
  viewer: Pick<CesiumTypes.Viewer, 'scene' | 'clock'>;
  /** Animation-frame scheduler and page clock, replaceable in tests. */
  requestAnimationFrame?(callback: (timestamp: number) => void): unknown;
  now?(): number;
}

export interface ExportSceneState {
  exportStartTime: CesiumTypes.JulianDate;
}

export function sceneRuntime(deps: SceneRuntimeDeps) {
  const raf = deps.requestAnimationFrame ?? ((cb: (timestamp: number) => void) => requestAnimationFrame(cb));
  const now = deps.now ?? (() => performance.now());
  const nextFrame = () => new Promise<number>((resolve) => raf(resolve));
  const hasClips = (tracks: readonly TimelineTrack[]) => tracks.some((track) => track.clips.length > 0);

  const setCameraFromPath = (t: number) => {
    const sample = sampleCameraPath(t, deps.keyframes);
    if (sample) deps.cameraView.setCameraView(sample);
  };

  return {
    setCameraAtTime(t: number, sort = true): void {
      if (sort) deps.sortKeyframes();
      deps.cameraView.updateTimelinePlayhead(t);
      // The unlimited time: before the first key or after the last one.
      setCameraFromPath(t);
      deps.syncPreviewAudioAtTime(deps.getCurrentTimelineTime());
    },

    setExportClockTime(state: ExportSceneState, t: number): void {
      const clock = deps.viewer.clock;
      Cesium.JulianDate.addSeconds(state.exportStartTime, t, clock.currentTime);
    },

    setExportSceneAtTime(t: number): void {
      const f = clamp(t, 0, deps.getTimelineDuration());
      deps.setCurrentTimelineTime(f);
      deps.updateOverlayVisibility(f);
      deps.sceneEffects.update(f);
      setCameraFromPath(f);
    },

    async renderFrame(): Promise<void> {
      deps.viewer.scene.requestRender();
      await nextFrame();
    },

    async waitForGlobeTilesToSettle(limitMs: number): Promise<void> {
      const start = now();
      while (deps.getPendingGlobeTileLoads() > SETTLED_TILE_COUNT && now() - start < limitMs) {
        await nextFrame();
      }
    },

    updateTimelinePlayhead: (t: number) => deps.cameraView.updateTimelinePlayhead(t),
    setCameraView: (pose: CameraPose) => deps.cameraView.setCameraView(pose),
    updateSceneEffects: (t: number) => deps.sceneEffects.update(t),
    updateSceneEffectRenderLoop: () => deps.sceneEffects.updateRenderLoop(),
    hasActiveWeatherEffect: (t: number) => deps.sceneEffects.hasActiveWeatherEffect(t),
    resetAllWeatherParticleSystems: () => deps.sceneEffects.resetAllWeather(),
    hasOverlayContent: () => hasClips(deps.overlayTracks),
    hasSceneEffectContent: () => hasClips(deps.effectTracks),
    hasVisiblePointParticleSystems: () => deps.hasVisiblePointParticleSystems(),
  };
}

export type SceneRuntime = ReturnType<typeof sceneRuntime>;
