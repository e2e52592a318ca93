import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeCesium } from '../testing/fakeCesium';
import { createTimelineModel, isSelected, type SelectedItem } from '../../model/timeline/timelineModel';
import { attachCameraAutoSync, keyframeController, poseChanged, suppressedFlightMs } from './keyframeController';
import type { CameraKeyframe, CameraPose } from '../../model/keyframes';

const POSE: CameraPose = { lon: 10, lat: 20, height: 3000, heading: 90, pitch: -45, roll: 0 };

function key(time: number, name = `Shot ${time}`): CameraKeyframe {
  return { id: `k${time}`, time, name, ...POSE, easing: 'linear', hold: 1, transition: 'flyTo' };
}

beforeEach(() => {
  const fake = createFakeCesium();
  vi.stubGlobal('Cesium', {
    ...fake.cesium,
    PolylineGlowMaterialProperty: class {
      constructor(public options: unknown) {}
    },
    Color: { fromCssColorString: (css: string) => ({ css, withAlpha: (a: number) => ({ css, alpha: a }) }) },
  });
});
afterEach(() => vi.unstubAllGlobals());

function setup(keys: CameraKeyframe[] = [], options: { duration?: number; playhead?: number } = {}) {
  const state = {
    keys,
    playhead: options.playhead ?? 0,
    selected: null as SelectedItem | null,
    pose: { ...POSE },
    clock: 10_000,
    previewing: false,
    exporting: false,
    applying: false,
    pathVisible: false,
  };
  const statuses: string[] = [];
  const marks: string[] = [];
  const calls: string[] = [];
  const entities: { name: string; point?: { pixelSize: number } }[] = [];
  const model = createTimelineModel({
    keyframes: keys,
    overlayTracks: [],
    screenTracks: [],
    effectTracks: [],
    audioTracks: [],
    getBaseProjectDuration: () => options.duration ?? 10,
    getCurrentTimelineTime: () => state.playhead,
    getSelectedItem: () => state.selected,
  });
  let ids = 0;
  const controller = keyframeController({
    keyframes: keys,
    getCurrentTimelineTime: () => state.playhead,
    setCurrentTimelineTime: (t) => (state.playhead = t),
    getTimelineDuration: model.getTimelineDuration,
    resolveKeyframeTime: model.resolveKeyframeTime,
    getSelectedKeyframe: () => {
      const s = model.getSelection();
      return s?.kind === 'camera' ? s.item : null;
    },
    setSelectedItem: (item) => (state.selected = item),
    isCameraTrackSelected: () => state.selected?.type === 'camera-track',
    isSelected: (type, id) => isSelected(state.selected, type, id),
    sortKeyframes: () => keys.sort((a, b) => a.time - b.time),
    renderTimeline: () => calls.push('timeline'),
    renderInspector: () => calls.push('inspector'),
    refreshExportSummary: () => calls.push('summary'),
    updateTimelinePlayhead: (t) => {
      state.playhead = t;
      calls.push(`playhead ${t}`);
    },
    setCameraAtTime: (t) => calls.push(`camera at ${t}`),
    setStatus: (text) => statuses.push(text),
    markProjectChanged: (label) => marks.push(label),
    readCameraPose: () => ({ ...state.pose }),
    getSelectedEasing: () => 'easeInOutCubic',
    isPreviewing: () => state.previewing,
    isApplyingProject: () => state.applying,
    isExporting: () => state.exporting,
    setCameraPathVisible: (v) => (state.pathVisible = v),
    viewer: {
      entities: {
        add: (e: { name: string }) => (entities.push(e), e),
        remove: (e: { name: string }) => entities.splice(entities.indexOf(e), 1).length > 0,
      },
      scene: { requestRender: () => {} },
    } as never,
    createId: () => `new-${++ids}`,
    now: () => state.clock,
  });
  return { controller, state, statuses, marks, calls, entities, keys };
}

function space(target: unknown = null, extra: Partial<KeyboardEvent> = {}) {
  let prevented = false;
  const event = { key: ' ', code: 'Space', target, preventDefault: () => (prevented = true), ...extra } as unknown as KeyboardEvent;
  return { event, prevented: () => prevented };
}

describe('capture', () => {
  it('steps past nearby keys, selects the new key and marks the change', () => {
    const { controller, state, statuses, marks, keys } = setup([key(2.0), key(2.1)], { playhead: 2.03 });
    const captured = controller.captureCurrentCamera();
    expect(captured).toMatchObject({ id: 'new-1', time: 2.2, name: 'Shot 3', ...POSE, easing: 'easeInOutCubic', hold: 0, transition: 'smooth' });
    expect(keys.map((k) => k.time)).toEqual([2.0, 2.1, 2.2]);
    expect(state.selected).toEqual({ type: 'camera-keyframe', id: 'new-1' });
    expect(state.playhead).toBe(2.2);
    expect(statuses).toEqual(['Keyframe captured at 2.2s']);
    expect(marks).toEqual(['Captured Shot 3']);
  });

  it('adds a second key at the end when stepping reaches the duration', () => {
    const { controller, keys, statuses } = setup([key(10)], { playhead: 10 });
    controller.captureCurrentCamera();
    expect(keys.map((k) => k.time)).toEqual([10, 10]);
    expect(statuses).toEqual(['Keyframe captured at 10s']);
  });

  it('names by count, so a name can repeat after a delete', () => {
    const { controller, state, keys } = setup([key(1, 'Shot 1'), key(2, 'Shot 2'), key(3, 'Shot 3')], { playhead: 5 });
    state.selected = { type: 'camera-keyframe', id: 'k2' };
    controller.deleteSelectedKeyframe();
    expect(controller.captureCurrentCamera().name).toBe('Shot 3');
    expect(keys.map((k) => k.name)).toEqual(['Shot 1', 'Shot 3', 'Shot 3']);
  });
});

describe('the Space toggle', () => {
  it('adds then removes a key at the playhead without selecting it', () => {
    const { controller, state, keys, statuses, marks } = setup([], { playhead: 65.94, duration: 100 });
    state.selected = { type: 'camera-track', id: 'camera' };
    const first = space();
    controller.toggleCameraKeyframeAtPlayhead(first.event);
    expect(first.prevented()).toBe(true);
    expect(keys.map((k) => k.time)).toEqual([65.9]);
    expect(state.selected).toEqual({ type: 'camera-track', id: 'camera' });
    controller.toggleCameraKeyframeAtPlayhead(space(null, { key: 'x', code: 'KeyX' }).event);
    controller.toggleCameraKeyframeAtPlayhead(space().event);
    expect(keys).toEqual([]);
    expect(statuses).toEqual(['Added keyframe at 01:05', 'Removed keyframe at 01:05']);
    expect(marks).toEqual(['Captured Shot 1', 'Removed Shot 1']);
  });

  it.each([
    ['a keyframe is selected', { type: 'camera-keyframe', id: 'k1' } as SelectedItem, null],
    ['typing in a text field', { type: 'camera-track', id: 'camera' } as SelectedItem, { closest: (s: string) => (s.includes('input') ? {} : null) }],
    ['another key', { type: 'camera-track', id: 'camera' } as SelectedItem, 'other-key'],
  ])('does nothing when %s', (_label, selected, target) => {
    const { controller, state, keys } = setup([key(1)]);
    state.selected = selected;
    const press = target === 'other-key' ? space(null, { key: 'Enter', code: 'Enter' }) : space(target);
    controller.toggleCameraKeyframeAtPlayhead(press.event);
    expect(press.prevented()).toBe(false);
    expect(keys).toHaveLength(1);
  });

});

describe('delete and re-time', () => {
  it('refuses without a selected keyframe', () => {
    const { controller, statuses, keys } = setup([key(1)]);
    controller.deleteSelectedKeyframe();
    expect(statuses).toEqual(['Select a camera keyframe first']);
    expect(keys).toHaveLength(1);
  });

  it('selects the key before when the last is deleted, and moves the scene there', () => {
    const { controller, state, calls, marks } = setup([key(1), key(4)]);
    state.selected = { type: 'camera-keyframe', id: 'k4' };
    controller.deleteSelectedKeyframe();
    expect(state.selected).toEqual({ type: 'camera-keyframe', id: 'k1' });
    expect(calls).toContain('camera at 1');
    expect(marks).toEqual(['Deleted Shot 4']);
  });

  it('leaves no selection and no camera move when the only key goes', () => {
    const { controller, state, calls } = setup([key(1)]);
    state.selected = { type: 'camera-keyframe', id: 'k1' };
    controller.deleteSelectedKeyframe();
    expect(state.selected).toBeNull();
    expect(calls.some((c) => c.startsWith('camera at'))).toBe(false);
  });

  it.each([
    [[0, 1, 9], 10, [0, 5, 10]],
    [[0, 1, 2, 3], 10, [0, 3.3, 6.7, 10]],
    [[0, 14], 10, [0, 14]],
    [[0, 0.2], 0, [0, 1]],
  ])('spreads %j evenly over a %s s base', (times, duration, want) => {
    const { controller, keys, statuses } = setup(times.map((t) => key(t)), { duration });
    controller.smoothCameraPathTiming();
    expect(keys.map((k) => k.time)).toEqual(want);
    expect(keys.every((k) => k.easing === 'easeInOutCubic' && k.transition === 'smooth' && k.hold === 1)).toBe(true);
    expect(statuses).toEqual(['Camera timing smoothed']);
  });

  it('refuses to re-time fewer than 2 keys', () => {
    const { controller, statuses } = setup([key(3)]);
    controller.smoothCameraPathTiming();
    expect(statuses).toEqual(['Add at least 2 camera keyframes first']);
  });
});

describe('auto-sync', () => {
  function selectedSetup() {
    const s = setup([key(1)]);
    s.state.selected = { type: 'camera-keyframe', id: 'k1' };
    return s;
  }

  it('rewrites the selected key after a gesture and records one change', () => {
    const { controller, state, keys, statuses, marks } = selectedSetup();
    controller.markSelectedKeyframeCameraEditIntent();
    state.pose.height += 50;
    controller.syncSelectedKeyframeFromCurrentCamera();
    expect(keys[0].height).toBe(3050);
    expect(statuses).toEqual(['Updated Shot 1']);
    expect(marks).toEqual(['Adjusted Shot 1']);
    // The intent is spent: a second move end changes nothing.
    state.pose.height += 50;
    controller.syncSelectedKeyframeFromCurrentCamera();
    expect(keys[0].height).toBe(3050);
  });

  it.each([
    ['height', 0.05, false],
    ['height', 0.2, true],
    ['lon', 0.0000005, false],
    ['lon', 0.000002, true],
    ['heading', 0.009, false],
    ['roll', 0.011, true],
  ] as const)('a change of %s by %s counts: %s', (field, delta, changed) => {
    expect(poseChanged(POSE, { ...POSE, [field]: POSE[field] + delta })).toBe(changed);
  });

  it('is blocked by suppression windows, preview, export and project loading', () => {
    const { controller, state, marks } = selectedSetup();
    const attempt = () => {
      controller.markSelectedKeyframeCameraEditIntent();
      state.pose.lon += 1;
      controller.syncSelectedKeyframeFromCurrentCamera();
    };
    controller.suppressSelectedKeyframeCameraSync(suppressedFlightMs(1.2));
    state.clock += 1449;
    attempt();
    expect(marks).toEqual([]);
    // A shorter suppression never moves the deadline earlier.
    controller.suppressSelectedKeyframeCameraSync(300);
    attempt();
    expect(marks).toEqual([]);
    for (const flag of ['previewing', 'exporting', 'applying'] as const) {
      state.clock += 2000;
      state[flag] = true;
      attempt();
      state[flag] = false;
    }
    expect(marks).toEqual([]);
    state.clock += 2000;
    attempt();
    expect(marks).toEqual(['Adjusted Shot 1']);
  });

  it('is driven by canvas gestures and camera move ends until detached', () => {
    const { controller, state, marks } = selectedSetup();
    const canvas = new EventTarget();
    const listenerOptions: Record<string, unknown> = {};
    const add = canvas.addEventListener.bind(canvas);
    canvas.addEventListener = (type, listener, options) => {
      listenerOptions[type] = options;
      add(type, listener, options);
    };
    const moveEndListeners = new Set<() => void>();
    const updateListeners = new Set<() => void>();
    const vector = () => ({ x: 0, y: 0, z: 1 });
    const camera = {
      positionWC: vector(),
      directionWC: vector(),
      upWC: vector(),
      moveEnd: { addEventListener: (l: () => void) => (moveEndListeners.add(l), () => void moveEndListeners.delete(l)) },
    };
    const scene = {
      cameraEventWaitTime: 500,
      postUpdate: { addEventListener: (l: () => void) => (updateListeners.add(l), () => void updateListeners.delete(l)) },
    };
    const detach = attachCameraAutoSync({ canvas, camera, scene }, controller);
    expect(listenerOptions.wheel).toEqual({ passive: true });
    const moveCamera = () => {
      state.pose.lon += 1;
      for (const listener of moveEndListeners) listener();
    };
    moveCamera();
    expect(marks).toEqual([]);
    for (const gesture of ['pointerdown', 'wheel']) {
      canvas.dispatchEvent(new Event(gesture));
      moveCamera();
    }
    expect(marks).toEqual(['Adjusted Shot 1', 'Adjusted Shot 1']);
    detach();
    canvas.dispatchEvent(new Event('pointerdown'));
    moveCamera();
    expect(marks).toHaveLength(2);
    expect(moveEndListeners.size + updateListeners.size).toBe(0);
  });

  it('needs a selected keyframe for the intent', () => {
    const { controller, state, marks } = setup([key(1)]);
    state.selected = { type: 'camera-track', id: 'camera' };
    controller.markSelectedKeyframeCameraEditIntent();
    state.selected = { type: 'camera-keyframe', id: 'k1' };
    state.pose.lon += 1;
    controller.syncSelectedKeyframeFromCurrentCamera();
    expect(marks).toEqual([]);
    expect(suppressedFlightMs(0)).toBe(450);
  });
});

describe('the camera path display', () => {
  it('draws nothing for one key and a line with numbered points for two', () => {
    const { controller, state, entities, keys, statuses } = setup([key(1)]);
    controller.toggleCameraPathPreview();
    expect(state.pathVisible).toBe(true);
    expect(entities).toEqual([]);
    keys.push(key(5));
    state.selected = { type: 'camera-keyframe', id: 'k5' };
    controller.syncCameraPathPreview();
    expect(entities.map((e) => e.name)).toEqual(['Camera path', 'Camera key 1', 'Camera key 2']);
    expect(entities.map((e) => e.point?.pixelSize)).toEqual([undefined, 8, 11]);
    controller.toggleCameraPathPreview();
    expect(entities).toEqual([]);
    expect(statuses).toEqual(['Camera path shown', 'Camera path hidden']);
  });
});
