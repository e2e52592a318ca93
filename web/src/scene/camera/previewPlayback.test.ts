// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { CameraKeyframe, CameraPose } from '../../model/keyframes';
import { previewPlayback } from './previewPlayback';

function key(time: number, lon: number): CameraKeyframe {
  return { id: `k${time}`, time, name: `Shot ${time}`, lon, lat: 0, height: 1000, heading: 0, pitch: -30, roll: 0, easing: 'linear', hold: 0, transition: 'flyTo' };
}

/** Animation frames that fire only when the test says so, with a fake page clock. */
function fakeFrames() {
  let clock = 1000;
  let queue: ((t: number) => void)[] = [];
  return {
    now: () => clock,
    requestAnimationFrame: (cb: (t: number) => void) => void queue.push(cb),
    async advance(ms: number) {
      clock += ms;
      const due = queue;
      queue = [];
      for (const cb of due) cb(clock);
      // Let awaited continuations run.
      for (let i = 0; i < 5; i += 1) await Promise.resolve();
    },
    pending: () => queue.length,
  };
}

function setup(keys: CameraKeyframe[], options: { duration?: number; playhead?: number; tilesPendingFrames?: number } = {}) {
  const frames = fakeFrames();
  const state = { playhead: options.playhead ?? 0, previewing: false };
  const statuses: string[] = [];
  const poses: CameraPose[] = [];
  const events: string[] = [];
  const duration = options.duration ?? 10;
  const preview = previewPlayback({
    keyframes: keys,
    getCurrentTimelineTime: () => state.playhead,
    setCurrentTimelineTime: (t) => (state.playhead = t),
    getTimelineDuration: () => duration,
    sortKeyframes: () => keys.sort((a, b) => a.time - b.time),
    setCameraView: (pose) => poses.push({ ...pose }),
    updateTimelinePlayhead: (t) => {
      state.playhead = t;
      events.push(`playhead ${t}`);
    },
    waitForGlobeTilesToSettle: async () => {
      events.push('settle');
    },
    updateOverlayVisibility: () => events.push('overlays'),
    updateSceneEffects: () => events.push('effects'),
    resetAllWeatherParticleSystems: () => events.push('reset weather'),
    hasOverlayContent: () => false,
    hasSceneEffectContent: () => true,
    syncPreviewAudioAtTime: () => {},
    pauseAllPreviewAudio: () => events.push('pause audio'),
    setStatus: (text) => statuses.push(text),
    requestRender: () => {},
    setPreviewing: (flag) => (state.previewing = flag),
    requestAnimationFrame: frames.requestAnimationFrame,
    now: frames.now,
  });
  return { preview, frames, state, statuses, poses, events };
}

describe('preview playback', () => {
  it('runs from the playhead to exactly the end, in real time', async () => {
    const { preview, frames, state, statuses, poses } = setup([key(0, 0), key(10, 10)], { playhead: 4 });
    const started = preview.previewCameraPath();
    await frames.advance(16); // settle frame
    await started;
    expect(statuses).toEqual(['Preparing preview', 'Playing 00:04']);
    expect(state.previewing).toBe(true);
    await frames.advance(1000);
    expect(state.playhead).toBeCloseTo(5, 9);
    expect(poses.at(-1)!.lon).toBeCloseTo(5, 9);
    await frames.advance(10_000);
    expect(state.playhead).toBe(10);
    expect(statuses.at(-1)).toBe('Preview complete');
    expect(state.previewing).toBe(false);
    expect(preview.isPreviewing()).toBe(false);
    expect(frames.pending()).toBe(0);
  });

  it.each([
    ['at the end', 10],
    ['within 0.03 s of the end', 9.98],
  ])('starts from 0 when the playhead is %s', async (_label, playhead) => {
    const { preview, frames, statuses } = setup([key(0, 0), key(10, 10)], { playhead });
    const started = preview.previewCameraPath();
    await frames.advance(16);
    await started;
    expect(statuses.at(-1)).toBe('Playing 00:00');
  });

  it('a second press while preparing pauses without showing a frame', async () => {
    const { preview, frames, statuses, poses, state } = setup([key(0, 0), key(10, 10)], { playhead: 2 });
    const first = preview.previewCameraPath();
    await preview.previewCameraPath();
    await frames.advance(16);
    await first;
    expect(statuses).toEqual(['Preparing preview', 'Preview paused']);
    // Only the settle pose was set, no frame step ran.
    expect(poses).toHaveLength(1);
    expect(state.previewing).toBe(false);
    await frames.advance(1000);
    expect(state.playhead).toBe(2);
  });

  it('pausing keeps the playhead where the run left it', async () => {
    const { preview, frames, state, statuses, events } = setup([key(0, 0), key(10, 10)]);
    const started = preview.previewCameraPath();
    await frames.advance(16);
    await started;
    await frames.advance(2500);
    await preview.previewCameraPath();
    expect(statuses.at(-1)).toBe('Preview paused');
    expect(state.playhead).toBeCloseTo(2.5, 9);
    expect(events.filter((e) => e === 'pause audio')).toHaveLength(1);
    await frames.advance(1000);
    expect(state.playhead).toBeCloseTo(2.5, 9);
    preview.stopPreview();
    expect(statuses.at(-1)).toBe('Preview paused');
  });

  it('skips the tile wait with fewer than 2 keys and keeps the camera on a single key', async () => {
    const { preview, frames, events, poses } = setup([key(3, 7)]);
    await preview.previewCameraPath();
    expect(events).not.toContain('settle');
    await frames.advance(5000);
    expect(poses.every((p) => p.lon === 7)).toBe(true);
  });

  it('moves nothing without keys, and a zero duration completes on the first frame', async () => {
    const { preview, frames, poses, statuses, events } = setup([], { duration: 0 });
    await preview.previewCameraPath();
    await frames.advance(16);
    expect(poses).toHaveLength(0);
    expect(statuses.at(-1)).toBe('Preview complete');
    expect(events).toContain('effects');
    expect(events.filter((e) => e === 'reset weather')).toHaveLength(2);
  });

  it('plays the path as it was when the run started', async () => {
    const keys = [key(0, 0), key(10, 10)];
    const { preview, frames, poses } = setup(keys);
    const started = preview.previewCameraPath();
    await frames.advance(16);
    await started;
    keys[1].lon = 100;
    await frames.advance(5000);
    expect(poses.at(-1)!.lon).toBeCloseTo(5, 9);
  });
});
