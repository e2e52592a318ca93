// Plays the project in the editor's scene in real time from the playhead to
// the end of the timeline. One toggle starts and pauses a run; a run token is
// the only cancellation, checked after every wait.
import { clamp, formatTimecode } from '../../model/numeric';
import { createCameraTimelineSampler, sampleCameraPath, type CameraPathSampler } from './cameraPathSampler';
import type { CameraKeyframe, CameraPose } from '../../model/keyframes';

/** A playhead this close to the end starts the run from 0. */
export const RESTART_MARGIN_SECONDS = 0.03;
export const PREVIEW_TILE_SETTLE_MS = 180;

export interface PreviewPlaybackDeps {
  keyframes: CameraKeyframe[];
  getCurrentTimelineTime(): number;
  setCurrentTimelineTime(t: number): void;
  getTimelineDuration(): number;
  sortKeyframes(): void;
  setCameraView(pose: CameraPose): void;
  updateTimelinePlayhead(t: number): void;
  waitForGlobeTilesToSettle(limitMs: number): Promise<void>;
  updateOverlayVisibility(t: number): void;
  updateSceneEffects(t: number): void;
  resetAllWeatherParticleSystems(): void;
  hasOverlayContent(): boolean;
  hasSceneEffectContent(): boolean;
  syncPreviewAudioAtTime(t: number): void;
  pauseAllPreviewAudio(): void;
  setStatus(text: string): void;
  requestRender(): void;
  setPreviewing(flag: boolean): void;
  /** Animation-frame scheduler and high-resolution page clock, replaceable in tests. */
  requestAnimationFrame?(callback: (timestamp: number) => void): unknown;
  now?(): number;
}

export function previewPlayback(deps: PreviewPlaybackDeps) {
  const raf = deps.requestAnimationFrame ?? ((cb: (timestamp: number) => void) => requestAnimationFrame(cb));
  const now = deps.now ?? (() => performance.now());
  let playing = false;
  let runToken = 0;
  let sampler: CameraPathSampler | null = null;

  function applyCameraAtTime(t: number, withSampler?: CameraPathSampler | null): void {
    const sample = sampleCameraPath(t, deps.keyframes, withSampler);
    if (sample) deps.setCameraView(sample);
  }

  function showFrame(t: number, duration: number, runSampler: CameraPathSampler): void {
    const time = clamp(t, 0, duration);
    deps.setCurrentTimelineTime(time);
    if (deps.hasOverlayContent()) deps.updateOverlayVisibility(time);
    if (deps.hasSceneEffectContent()) deps.updateSceneEffects(time);
    deps.syncPreviewAudioAtTime(time);
    applyCameraAtTime(time, runSampler);
    deps.requestRender();
  }

  function endRun(status: string | null): void {
    runToken += 1;
    sampler = null;
    deps.resetAllWeatherParticleSystems();
    deps.pauseAllPreviewAudio();
    playing = false;
    deps.setPreviewing(false);
    if (status) deps.setStatus(status);
  }

  function complete(finalTime: number): void {
    deps.updateTimelinePlayhead(finalTime);
    playing = false;
    deps.setPreviewing(false);
    sampler = null;
    deps.resetAllWeatherParticleSystems();
    deps.pauseAllPreviewAudio();
    deps.setStatus('Preview complete');
  }

  async function start(): Promise<void> {
    const token = ++runToken;
    const duration = deps.getTimelineDuration();
    const playhead = deps.getCurrentTimelineTime();
    const startTime = playhead >= duration - RESTART_MARGIN_SECONDS ? 0 : playhead;
    deps.sortKeyframes();
    const runSampler = createCameraTimelineSampler(deps.keyframes);
    sampler = runSampler;
    deps.resetAllWeatherParticleSystems();
    playing = true;
    deps.setPreviewing(true);
    deps.setStatus('Preparing preview');

    if (runSampler.frames.length >= 2) {
      deps.setCurrentTimelineTime(startTime);
      applyCameraAtTime(startTime, runSampler);
      deps.requestRender();
      await new Promise((resolve) => raf(resolve));
      if (token === runToken) await deps.waitForGlobeTilesToSettle(PREVIEW_TILE_SETTLE_MS);
    }
    if (token !== runToken) return;

    showFrame(startTime, duration, runSampler);
    const wallStart = now();
    deps.setStatus(`Playing ${formatTimecode(startTime)}`);

    const step = (timestamp: number) => {
      if (token !== runToken) return;
      // A frame stamped just before the start must not step back in time.
      const elapsed = Math.max(0, (timestamp - wallStart) / 1000);
      const time = Math.min(duration, startTime + elapsed);
      showFrame(time, duration, runSampler);
      if (time >= duration) {
        runToken += 1;
        complete(time);
      } else {
        raf(step);
      }
    };
    raf(step);
  }

  return {
    async previewCameraPath(): Promise<void> {
      if (playing) {
        endRun('Preview paused');
        return;
      }
      await start();
    },
    stopPreview(): void {
      if (playing) endRun(null);
    },
    isPreviewing: () => playing,
    applyCameraAtTime,
    createCameraTimelineSampler: () => createCameraTimelineSampler(deps.keyframes),
    /** The sampler of the running preview, for inspection. */
    getRunSampler: () => sampler,
  };
}

export type PreviewPlayback = ReturnType<typeof previewPlayback>;
