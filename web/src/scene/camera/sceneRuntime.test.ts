// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeCesium } from '../testing/fakeCesium';
import type { EffectClip, OverlayClip, TimelineTrack } from '../../model/timeline/timelineModel';
import { createAnimationClock, installOverlayAnimationEnvironment, overlayAnimationEnvironment } from './animationClock';
import { cameraView, formatCameraReadout, readCameraPose } from './cameraView';
import type { CameraKeyframe, CameraPose } from '../../model/keyframes';
import { sceneRuntime } from './sceneRuntime';

beforeEach(() => vi.stubGlobal('Cesium', createFakeCesium().cesium));
afterEach(() => vi.unstubAllGlobals());

function key(time: number, lon: number): CameraKeyframe {
  return { id: `k${time}`, time, name: 'k', lon, lat: 0, height: 100, heading: 0, pitch: 0, roll: 0, easing: 'linear', hold: 0, transition: 'flyTo' };
}

function fakeCamera() {
  return {
    views: [] as { destination: Record<string, number>; orientation: Record<string, number> }[],
    flights: [] as Record<string, unknown>[],
    positionCartographic: { longitude: (-98 * Math.PI) / 180, latitude: (39 * Math.PI) / 180, height: 18_000_000 },
    heading: Math.PI / 2,
    pitch: -Math.PI / 4,
    roll: (-0.0004 * Math.PI) / 180,
    setView(view: { destination: Record<string, number>; orientation: Record<string, number> }) {
      this.views.push({ destination: { ...view.destination }, orientation: { ...view.orientation } });
    },
    // The flight under way, ended as CesiumJS ends it: a new flight or a
    // cancel calls its cancel callback, landing calls its complete callback.
    flying: null as FlightEnds | null,
    flyTo(options: Record<string, unknown> & FlightEnds) {
      this.cancelFlight();
      this.flights.push(options);
      this.flying = options;
    },
    cancelFlight() {
      const flight = this.flying;
      this.flying = null;
      flight?.cancel?.();
    },
    land() {
      const flight = this.flying;
      this.flying = null;
      flight?.complete?.();
    },
  };
}

interface FlightEnds {
  complete?(): void;
  cancel?(): void;
}

function setup(keys: CameraKeyframe[], duration = 10) {
  const camera = fakeCamera();
  const state = { playhead: 0, clock: 0, pending: 0, language: 'en', readout: '' };
  const log: string[] = [];
  const viewer = {
    camera,
    clock: { currentTime: { seconds: 123 } },
    scene: { requestRender: () => log.push('render') },
  };
  const view = cameraView({
    viewer: viewer as never,
    getTimelineDuration: () => duration,
    setCurrentTimelineTime: (t) => (state.playhead = t),
    updateOverlayVisibility: (t) => log.push(`overlays ${t}`),
    updateSceneEffects: (t) => log.push(`effects ${t}`),
    syncPreviewAudioAtTime: (t) => log.push(`audio ${t}`),
    setSelectedItem: (item) => log.push(`select ${item?.id}`),
    getActiveLanguage: () => state.language,
    cancelSceneDrawing: () => log.push('cancel drawing'),
    stopPreview: () => log.push('stop preview'),
    resetAllWeatherParticleSystems: () => log.push('reset weather'),
    setStatus: (text) => log.push(`status ${text}`),
    setCameraReadout: (text) => (state.readout = text),
    now: () => state.clock,
    locale: 'en-US',
  });
  const frames: ((t: number) => void)[] = [];
  const runtime = sceneRuntime({
    keyframes: keys,
    overlayTracks: [] as TimelineTrack<OverlayClip>[],
    effectTracks: [{ id: 'effect-1', name: 'e', visible: true, locked: false, clips: [{} as EffectClip] }],
    cameraView: view,
    sceneEffects: {
      update: (t) => log.push(`effects ${t}`),
      updateRenderLoop: () => {},
      resetAllWeather: () => {},
      hasActiveWeatherEffect: () => false,
    },
    getCurrentTimelineTime: () => state.playhead,
    setCurrentTimelineTime: (t) => (state.playhead = t),
    getTimelineDuration: () => duration,
    sortKeyframes: () => log.push('sort'),
    getPendingGlobeTileLoads: () => state.pending,
    updateOverlayVisibility: (t) => log.push(`overlays ${t}`),
    hasVisiblePointParticleSystems: () => false,
    syncPreviewAudioAtTime: (t) => log.push(`audio ${t}`),
    viewer: viewer as never,
    requestAnimationFrame: (cb) => frames.push(cb),
    now: () => state.clock,
  });
  return { view, runtime, camera, state, log, frames, viewer };
}

describe('scene runtime', () => {
  it.each([
    [-1, 0, 0],
    [4, 4, 4],
    [15, 10, 10],
  ])('setExportSceneAtTime(%s) puts the scene at %s', (t, at, lon) => {
    const { runtime, state, log, camera } = setup([key(0, 0), key(10, 10)]);
    runtime.setExportSceneAtTime(t);
    expect(state.playhead).toBe(at);
    expect(log).toEqual([`overlays ${at}`, `effects ${at}`]);
    expect(camera.views.at(-1)!.destination.lon).toBeCloseTo(lon, 9);
  });

  it('setCameraAtTime beyond the end: playhead at the duration, camera on the last key', () => {
    const { runtime, state, log, camera } = setup([key(0, 0), key(10, 10)]);
    runtime.setCameraAtTime(25);
    expect(state.playhead).toBe(10);
    expect(log).toEqual(['sort', 'overlays 10', 'effects 10', 'audio 10', 'audio 10']);
    expect(camera.views.at(-1)!.destination.lon).toBe(10);
  });

  it('setCameraAtTime without keys moves everything but the camera', () => {
    const { runtime, log, camera } = setup([]);
    runtime.setCameraAtTime(3, false);
    expect(log).toEqual(['overlays 3', 'effects 3', 'audio 3', 'audio 3']);
    expect(camera.views).toEqual([]);
  });

  it('sets the export clock relative to the export start, whatever it was', () => {
    const { runtime, viewer } = setup([]);
    const before = viewer.clock.currentTime;
    runtime.setExportClockTime({ exportStartTime: { seconds: 1000 } as never }, 2.5);
    expect(viewer.clock.currentTime).toBe(before);
    expect(viewer.clock.currentTime.seconds).toBe(1002.5);
  });

  it('waits for tiles at most the limit, and not at all when 2 or fewer are pending', async () => {
    const { runtime, state, frames } = setup([]);
    state.pending = 2;
    await runtime.waitForGlobeTilesToSettle(180);
    expect(frames).toHaveLength(0);
    state.pending = 50;
    let settled = false;
    const waiting = runtime.waitForGlobeTilesToSettle(180).then(() => (settled = true));
    let fired = 0;
    while (!settled && fired < 10) {
      for (let i = 0; i < 5; i += 1) await Promise.resolve();
      const frame = frames.shift();
      if (!frame) continue;
      state.clock += 60;
      fired += 1;
      frame(state.clock);
    }
    await waiting;
    expect(fired).toBe(3);
    expect(state.clock).toBe(180);
  });

  it('renderFrame requests a render and resolves at the next frame', async () => {
    const { runtime, log, frames } = setup([]);
    let done = false;
    const rendering = runtime.renderFrame().then(() => (done = true));
    expect(log).toEqual(['render']);
    await Promise.resolve();
    expect(done).toBe(false);
    frames.shift()!(16);
    await rendering;
    expect(runtime.hasSceneEffectContent()).toBe(true);
    expect(runtime.hasOverlayContent()).toBe(false);
  });
});

describe('camera view', () => {
  it('jumps with degrees turned into radians, reusing its records', () => {
    const { view, camera } = setup([]);
    const pose: CameraPose = { lon: 1, lat: 2, height: 3, heading: 180, pitch: -90, roll: 45 };
    view.setCameraView(pose);
    expect(camera.views[0].destination).toEqual({ lon: 1, lat: 2, height: 3 });
    expect(camera.views[0].orientation.heading).toBeCloseTo(Math.PI, 12);
    expect(camera.views[0].orientation.pitch).toBeCloseTo(-Math.PI / 2, 12);
    expect(camera.views[0].orientation.roll).toBeCloseTo(Math.PI / 4, 12);
  });

  it('flies to a keyframe with its easing after selecting it and moving the playhead', () => {
    const { view, camera, log, state } = setup([]);
    view.applyCameraKeyframe({ ...key(4, 7), easing: 'linear' }, 1.2);
    expect(log).toEqual(['select k4', 'overlays 4', 'effects 4', 'audio 4']);
    expect(state.playhead).toBe(4);
    const flight = camera.flights[0] as { duration: number; easingFunction: (u: number) => number };
    expect(flight.duration).toBe(1.2);
    expect(flight.easingFunction(0.25)).toBe(0.25);
    view.applyCameraKeyframe({ ...key(4, 7), easing: 'easeInOutCubic' }, 0);
    expect((camera.flights[1] as { easingFunction: (u: number) => number }).easingFunction(0.25)).toBeCloseTo(0.0625, 12);
  });

  it.each([
    ['en', -98, 39],
    ['zh-CN', 104, 35],
    ['zh-TW', 104, 35],
  ])('the global view for %s centres on %s, %s', (language, lon, lat) => {
    const { view, camera, log, state } = setup([]);
    state.language = language;
    view.resetToGlobalView();
    expect(log).toEqual(['cancel drawing', 'stop preview', 'reset weather', 'status Global view']);
    expect(camera.flights[0]).toMatchObject({ destination: { lon, lat, height: 18_000_000 }, duration: 1.1, orientation: { heading: 0, roll: 0 } });
  });

  type Camera = ReturnType<typeof setup>['camera'];
  type View = ReturnType<typeof setup>['view'];
  const GLOBAL_VIEW = { destination: { lon: -98, lat: 39, height: 18_000_000 }, orientation: { heading: 0, pitch: -Math.PI / 2, roll: 0 } };
  it.each<[string, (view: View, camera: Camera) => void, (typeof GLOBAL_VIEW)[]]>([
    ['under way lands at the global view', () => {}, [GLOBAL_VIEW]],
    ['that already landed leaves the camera where it is', (_, camera) => camera.land(), []],
    ['cut short by a keyframe flight leaves the camera where that stopped', (view) => view.applyCameraKeyframe(key(4, 7), 1), []],
    ['settled once is not settled again', (view) => view.settleFlight(), []],
  ])('settling a flight to the global view %s', (_, between, views) => {
    const { view, camera } = setup([]);
    view.resetToGlobalView();
    between(view, camera);
    camera.views.length = 0;
    view.settleFlight();
    expect(camera.flying).toBeNull();
    expect(camera.views).toEqual(views);
  });

  it('throttles the readout to one update per 180 ms', () => {
    const { view, state } = setup([]);
    state.clock = 100;
    view.updateCameraReadout();
    expect(state.readout).toBe('');
    state.clock = 200;
    view.updateCameraReadout();
    expect(state.readout).toBe('39.000 lat / -98.000 lon / 18,000,000 m');
    state.readout = '';
    state.clock = 379;
    view.updateCameraReadout();
    expect(state.readout).toBe('');
    expect(formatCameraReadout(1.23456, -2, 999.6, 'en-US')).toBe('1.235 lat / -2.000 lon / 1,000 m');
  });

  it('reads the pose in degrees with a tiny roll reported as 0', () => {
    const { camera } = setup([]);
    const pose = readCameraPose({ camera } as never);
    expect(pose.lon).toBeCloseTo(-98, 9);
    expect(pose.heading).toBeCloseTo(90, 9);
    expect(pose.pitch).toBeCloseTo(-45, 9);
    expect(pose.roll).toBe(0);
  });
});

describe('animation clock', () => {
  it('reads the playhead during preview or export and the wall clock otherwise', () => {
    const state = { previewing: false, exporting: false };
    const clock = createAnimationClock({
      isPreviewing: () => state.previewing,
      isExporting: () => state.exporting,
      getCurrentTimelineTime: () => 7.5,
      wallClockSeconds: () => 1234,
    });
    expect(clock()).toBe(1234);
    state.previewing = true;
    expect(clock()).toBe(7.5);
    state.previewing = false;
    state.exporting = true;
    expect(clock()).toBe(7.5);
    installOverlayAnimationEnvironment({ getAnimationClockSeconds: clock });
    expect(overlayAnimationEnvironment.getAnimationClockSeconds()).toBe(7.5);
  });
});
