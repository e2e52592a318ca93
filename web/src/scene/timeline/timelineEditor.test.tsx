// The timeline editor drawn by the render controller over live lists, and the
// pointer controller routing presses, moves and clicks on it (jsdom).
import type * as CesiumTypes from 'cesium';
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../../i18n';
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { ScreenClip } from '../../model/screen/screenElements';
import type { CameraKeyframe } from '../../model/keyframes';
import { timelineInteractions } from './timelineInteractions';
import { createTimelineModel, isCameraTrackSelected, isSelected, type EffectClip, type OverlayClip, type SelectedItem, type TimelineTrack } from '../../model/timeline/timelineModel';
import { timelineIslandMounts } from './timelineIslands';
import { lateBoundPointerHandlers, timelineRender } from './timelineRender';
import { playheadSource } from '../testing/timelinePage';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const track = <C,>(id: string, name: string, clips: C[] = [], more: Partial<TimelineTrack> = {}) =>
  ({ id, name, visible: true, locked: false, clips, ...more }) as TimelineTrack & { clips: C[] };
const overlay = (id: string, trackId: string, start: number, duration: number, more: Partial<OverlayClip> = {}): OverlayClip => ({
  id,
  assetId: 'route',
  trackId,
  name: id,
  start,
  duration,
  visible: true,
  ...more,
});
const keyframe = (id: string, time: number, hold = 0) => ({ id, name: id, time, hold }) as CameraKeyframe;

const hosts: HTMLElement[] = [];
afterEach(() => {
  for (const host of hosts.splice(0)) host.remove();
  document.body.className = '';
});

function setup() {
  const t = (key: string) => translate(key, 'en');
  const playhead = playheadSource();
  const state = {
    selection: null as SelectedItem | null,
    zoom: 1,
    get playhead() {
      return playhead.getTime();
    },
    set playhead(time: number) {
      playhead.set(time);
    },
  };
  const lists = {
    keyframes: [keyframe('k1', 2, 2), keyframe('k2', 3), keyframe('k3', 6.5)],
    overlayTracks: [
      track('overlay-1', 'Overlay 1', [overlay('a', 'overlay-1', 0, 2), overlay('b', 'overlay-1', 4, 2, { animation: { preset: 'flow', speed: 1, intensity: 1 } })]),
      track('overlay-2', 'overlay 7', [overlay('c', 'overlay-2', 6, 1, { assetId: 'lost' })]),
      track('overlay-3', 'Roads', [], { locked: true }),
    ] as TimelineTrack<OverlayClip>[],
    screenTracks: [
      track('screen-1', 'Screen 1', [{ id: 's1', trackId: 'screen-1', name: 'Cue', start: 1, duration: 2, visible: false, type: 'text', role: 'subtitle' }]),
    ] as unknown as TimelineTrack<ScreenClip>[],
    effectTracks: [track('effect-1', 'Effects 1', [{ id: 'e1', trackId: 'effect-1', name: 'rain', start: 0, duration: 3, visible: true, effect: 'rain', intensity: 0.7 }], { visible: false })] as TimelineTrack<EffectClip>[],
    audioTracks: [
      track('audio-1', 'Audio 1', [
        { id: 'au1', trackId: 'audio-1', assetId: 'song', name: 'song', start: 0, duration: 4, visible: true, offset: 0, volume: 1, fadeIn: 0, fadeOut: 0 },
        { id: 'au2', trackId: 'audio-1', assetId: 'gone', name: 'gone', start: 5, duration: 2, visible: true, offset: 0, volume: 1, fadeIn: 0, fadeOut: 0 },
      ]),
    ] as TimelineTrack<AudioClip>[],
  };
  const assets = [
    { id: 'song', kind: 'audio', duration: 8 },
    { id: 'gone', kind: 'audio', duration: 2 },
    { id: 'lost', kind: 'geojson' },
    { id: 'route', kind: 'geojson' },
  ];
  const model = createTimelineModel({
    ...lists,
    getBaseProjectDuration: () => 10,
    getCurrentTimelineTime: () => state.playhead,
    getSelectedItem: () => state.selection,
  });
  const calls: string[] = [];
  const log = (name: string) => (...args: unknown[]) => void calls.push([name, ...args.map((arg) => (typeof arg === 'object' ? '' : String(arg)))].join(' ').trim());
  const frames: (() => void)[] = [];
  const host = document.createElement('div');
  const zoomHost = document.createElement('div');
  document.body.append(host, zoomHost);
  hosts.push(host, zoomHost);
  const warmed: string[] = [];
  let interactions!: ReturnType<typeof timelineInteractions>;
  const render = timelineRender({
    ...lists,
    assets,
    getSurfaceSlot: (name) => (name === 'timeline' ? host : name === 'timelineZoomControls' ? zoomHost : null),
    sortKeyframes: () => void lists.keyframes.sort((a, b) => a.time - b.time),
    getTimelineDuration: model.getTimelineDuration,
    getTimelineZoom: () => state.zoom,
    t,
    getSelectedItem: () => state.selection,
    isSelected: (type, id) => isSelected(state.selection, type, id),
    isCameraTrackSelected: () => isCameraTrackSelected(state.selection),
    isAssetSourceMissing: (asset) => asset.id === 'gone',
    isClipAssetSourceMissing: (clip) => clip.assetId === 'lost',
    getAudioWaveform: (id) => (id === 'song' ? { duration: 8, peaks: Array.from({ length: 1800 }, () => 0.5) } : undefined),
    warmAudioWaveform: (asset) => void warmed.push(asset.id),
    renameTrack: (...args) => interactions.renameTrack(...args),
    toggleTrackLock: (...args) => interactions.toggleTrackLock(...args),
    toggleTrackVisibility: (...args) => interactions.toggleTrackVisibility(...args),
    pointer: lateBoundPointerHandlers(() => interactions),
    playhead,
    zoomIn: () => calls.push('zoomIn'),
    zoomOut: () => calls.push('zoomOut'),
    syncCameraPathPreview: () => undefined,
    ...timelineIslandMounts(),
  });
  interactions = timelineInteractions({
    ...lists,
    getSelectedItem: () => state.selection,
    setSelectedItem: (item) => void (state.selection = item),
    getCurrentTimelineTime: () => state.playhead,
    getTimelineDuration: model.getTimelineDuration,
    sortKeyframes: () => void lists.keyframes.sort((a, b) => a.time - b.time),
    snapClipMoveStart: model.snapClipMoveStart,
    snapClipStartTrim: model.snapClipStartTrim,
    snapClipEndTrim: model.snapClipEndTrim,
    applyCameraKeyframe: (key, seconds) => calls.push(`applyCameraKeyframe ${key.id} ${seconds}`),
    updateTimelinePlayhead: playhead.set,
    setCameraAtTime: log('setCameraAtTime'),
    selectOverlayClipIdFromScenePosition: () => 'c',
    refreshExportSummary: log('refreshExportSummary'),
    renderTimeline: () => render.renderTimeline(),
    renderInspector: () => undefined,
    updateOverlayVisibility: () => undefined,
    updateSceneEffects: () => undefined,
    syncPreviewAudioAtTime: () => undefined,
    markProjectChanged: log('markProjectChanged'),
    setStatus: log('status'),
    requestAnimationFrame: (callback) => frames.push(callback),
  });
  act(() => render.renderTimeline());
  const $ = (selector: string) => host.querySelector(selector) as HTMLElement;
  const $$ = (selector: string) => [...host.querySelectorAll(selector)] as HTMLElement[];
  const runFrames = () => {
    for (const frame of frames.splice(0)) frame();
  };
  return { lists, state, render, interactions, calls, host, zoomHost, $, $$, warmed, runFrames };
}

/** Gives the track area 1,300 px on screen from x = 100 and stacks the lanes 30 px apart from y = 100. */
function stubLayout(env: ReturnType<typeof setup>) {
  const rect = (left: number, top: number, width: number, height: number) => () =>
    ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON: () => ({}) }) as DOMRect;
  for (const area of env.$$('.track-area')) {
    area.getBoundingClientRect = rect(100, 0, 1300, 50);
    Object.defineProperty(area, 'scrollWidth', { value: 1300, configurable: true });
  }
  env.$$('.track-lane:not(.camera-lane)').forEach((lane, index) => {
    lane.getBoundingClientRect = rect(100, 100 + index * 30, 1300, 28);
  });
}

const pointer = (type: string, x: number, y = 0) => new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y });
function press(element: Element, x: number, y = 0) {
  act(() => void element.dispatchEvent(pointer('pointerdown', x, y)));
}
function moveWindow(x: number, y = 0) {
  act(() => void window.dispatchEvent(pointer('pointermove', x, y)));
}
function release(element: Element | null, x = 0) {
  act(() => {
    window.dispatchEvent(pointer('pointerup', x));
    element?.dispatchEvent(pointer('click', x));
  });
}

describe('timeline editor rendering', () => {
  it('draws the ruler, the camera lane with keyframes and holds, and the lanes of every kind in order', () => {
    const { $, $$, zoomHost, warmed } = setup();
    expect($('#timelineEditor').classList.contains('timeline-editor')).toBe(true);
    expect($('.camera-track-label').textContent).toBe('Camera3 keys');
    // 10 s project: V = 13 s; a keyframe at 6.5 s sits at 50 %.
    expect($('[data-keyframe-id="k3"]').style.left).toBe('50%');
    expect($('[data-keyframe-id="k3"]').title).toBe('k3 - 6.5s');
    // The hold of k1 is cut at k2, one second later.
    const holds = $$('.camera-hold-segment');
    expect(holds).toHaveLength(1);
    expect(holds[0].style.width).toContain(`${(1 / 13) * 100}%`);
    // jsdom measures a 0 px scroller, so the track area takes the least width, 640 px:
    // major ticks every 2 s over the whole 13 s, minor every 0.5 s.
    expect($$('.time-tick.major em').map((label) => label.textContent)).toEqual(['00:00', '00:02', '00:04', '00:06', '00:08', '00:10', '00:12']);
    expect($$('.time-tick')).toHaveLength(27);
    expect($$('.timeline-grid-line')).toHaveLength(27);
    expect($('.timeline-fixed-track-area').style.width).toBe('640px');
    expect($$('.track-lane:not(.camera-lane)').map((lane) => lane.className)).toEqual([
      'track-lane overlay-lane',
      'track-lane overlay-lane',
      'track-lane overlay-lane is-locked',
      'track-lane screen-lane',
      'track-lane effect-lane is-hidden',
      'track-lane audio-lane',
    ]);
    expect($('.timeline-body-track-area').style.gridTemplateRows).toBe('28px 28px 28px 34px 28px 42px');
    expect(zoomHost.querySelector('.timeline-zoom-controls [aria-live]')?.textContent).toBe('100%');
    expect(new Set(warmed)).toEqual(new Set(['song', 'gone']));
  });

  it('labels tracks by position unless the user named them', () => {
    const { $$ } = setup();
    const names = $$('.track-label:not(.camera-track-label) .track-name').map((name) => [...name.children].map((child) => child.textContent));
    expect(names).toEqual([['Overlay 1'], ['Overlay 2'], ['Roads', 'Overlay 3'], ['Screen 1'], ['Effects 1'], ['Audio 1']]);
    const roads = $$('.overlay-track-label')[2];
    expect(roads.className).toBe('track-label overlay-track-label is-locked');
    expect(roads.querySelector('[data-track-lock="overlay-3"]')?.getAttribute('title')).toBe('Unlocked');
  });

  it('marks clips by kind: missing sources, animations, subtitles, locks, and audio waveforms', () => {
    const { $ } = setup();
    expect($('[data-clip-id="b"]').className).toBe('clip-block overlay-clip is-animated');
    const missing = $('[data-clip-id="c"]');
    expect(missing.className).toBe('clip-block overlay-clip is-missing-source');
    expect(missing.title).toBe('c - Missing source file');
    expect(missing.querySelector('.clip-warning')).not.toBeNull();
    const cue = $('[data-screen-clip-id="s1"]');
    expect(cue.className).toBe('clip-block screen-clip subtitle-clip');
    expect(cue.style.getPropertyValue('--clip-opacity')).toBe('0.34');
    expect($('[data-audio-clip-id="au1"] .audio-waveform').getAttribute('class')).toBe('audio-waveform');
    const gone = $('[data-audio-clip-id="au2"] .audio-waveform');
    expect(gone.getAttribute('class')).toBe('audio-waveform is-missing');
    expect(gone.querySelector('.audio-waveform-bar')).toBeNull();
    expect($('[data-clip-id="a"] [data-resize="start"]')).not.toBeNull();
  });

  it('renames a track through its field: Enter commits, Escape and the shown name change nothing', () => {
    const { $$, lists, calls } = setup();
    const rename = (index: number, text: string, key: string) => {
      act(() => $$('.track-rename-control')[index].click());
      const input = $$('.track-name-input')[0] as HTMLInputElement;
      expect(document.activeElement).toBe(input);
      act(() => {
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
        setter.call(input, text);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
      act(() => void input.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })));
    };
    rename(1, 'Overlay 2', 'Enter');
    expect(lists.overlayTracks[1].name).toBe('overlay 7');
    rename(1, 'Rivers', 'Escape');
    expect(lists.overlayTracks[1].name).toBe('overlay 7');
    rename(1, '  Rivers ', 'Enter');
    expect(lists.overlayTracks[1].name).toBe('Rivers');
    expect(calls).toContain('markProjectChanged Renamed overlay 7');
    expect($$('.overlay-track-label')[1].querySelector('.track-name')?.textContent).toBe('RiversOverlay 2');
  });
});

describe('timeline pointer routing', () => {
  it('selects by click, flies to a clicked keyframe, and moves the active mark without a full render', () => {
    const env = setup();
    act(() => env.$('[data-clip-id="a"]').click());
    expect(env.state.selection).toEqual({ type: 'overlay-clip', id: 'a' });
    expect(env.$('[data-clip-id="a"]').classList.contains('active')).toBe(true);
    act(() => env.$('.camera-lane').click());
    expect(env.state.selection).toEqual({ type: 'camera-track', id: 'camera' });
    expect(env.$('[data-clip-id="a"]').classList.contains('active')).toBe(false);
    expect(env.$('.camera-track-label').classList.contains('active')).toBe(true);
    act(() => env.$('[data-keyframe-id="k2"]').click());
    expect(env.calls).toContain('applyCameraKeyframe k2 1.2');
    // The full render that follows takes the marks a click had moved.
    expect(env.$$('.active').map((element) => element.getAttribute('data-keyframe-id'))).toEqual(['k2']);
    // A track button is no selection.
    act(() => env.$('[data-track-lock="overlay-1"]').click());
    expect(env.state.selection).toEqual({ type: 'camera-keyframe', id: 'k2' });
  });

  it('drags an overlay clip onto another lane and onto the playhead, as one history step', async () => {
    const env = setup();
    stubLayout(env);
    env.state.playhead = 7.5;
    const block = env.$('[data-clip-id="a"]');
    // 1,300 px for V = 13 s: 100 px a second. Start 0 + 7.4 s snaps to the playhead at 7.5; lane 2 (y 145) has room there.
    press(block, 200, 110);
    moveWindow(940, 145);
    moveWindow(940, 145);
    release(block, 940);
    const moved = env.lists.overlayTracks[1].clips.find((clip) => clip.id === 'a');
    expect(moved).toMatchObject({ trackId: 'overlay-2', start: 7.5, duration: 2 });
    expect(env.lists.overlayTracks[1].clips.map((clip) => clip.id)).toEqual(['c', 'a']);
    expect(env.calls.filter((call) => call.startsWith('markProjectChanged'))).toEqual(['markProjectChanged Clip timing changed']);
    expect(env.$('[data-track-id="overlay-2"] [data-clip-id="a"]')).not.toBeNull();
    // The block moved to another lane, so the click of the release never reached the
    // editor; once the release has passed, the next click counts all the same.
    await new Promise((resolve) => setTimeout(resolve, 0));
    act(() => env.$('.camera-lane').click());
    expect(env.state.selection).toEqual({ type: 'camera-track', id: 'camera' });
  });

  it('keeps a clip on its lane when the target lane is locked, and refuses presses on a locked track', () => {
    const env = setup();
    stubLayout(env);
    const block = env.$('[data-clip-id="c"]');
    press(block, 700, 140);
    moveWindow(700, 165); // over the locked third lane
    release(block);
    expect(env.lists.overlayTracks[1].clips).toMatchObject([{ id: 'c', start: 6 }]);

    env.lists.overlayTracks[0].locked = true;
    press(env.$('[data-clip-id="a"]'), 150, 110);
    moveWindow(600, 110);
    release(null);
    expect(env.lists.overlayTracks[0].clips[0].start).toBe(0);
    expect(env.calls).toContain('status Overlay 1 is locked');
    expect(env.state.selection).toEqual({ type: 'overlay-clip', id: 'a' });
  });

  it('trims either end within the neighbours and the 0.5 s minimum', () => {
    const env = setup();
    stubLayout(env);
    const b = () => env.lists.overlayTracks[0].clips[1];
    // Trim the start of b [4, 6] far left: it stops at the end of a (2 s).
    press(env.$('[data-clip-id="b"] [data-resize="start"]'), 500);
    moveWindow(120);
    release(null);
    expect([b().start, b().duration]).toEqual([2, 4]);
    // Trim its end towards its start: 0.5 s is the least.
    press(env.$('[data-clip-id="b"] [data-resize="end"]'), 700);
    moveWindow(150);
    release(null);
    expect([b().start, b().duration]).toEqual([2, 0.5]);
    // Trim its end past the project end: it stops at 10 s.
    press(env.$('[data-clip-id="b"] [data-resize="end"]'), 350);
    moveWindow(1390);
    release(null);
    expect([b().start, b().duration]).toEqual([2, 8]);
  });

  it('scrubs into the margin up to the project end, the camera once per frame; a keyframe drag stops at the end', () => {
    const env = setup();
    stubLayout(env);
    press(env.$('.time-ruler'), 300);
    moveWindow(1000);
    moveWindow(1350); // 12.5 s is in the margin
    expect(env.state.playhead).toBe(10);
    expect(env.$('#timelinePlayhead').getAttribute('aria-valuenow')).toBe('10');
    env.runFrames();
    expect(env.calls.filter((call) => call.startsWith('setCameraAtTime'))).toEqual(['setCameraAtTime 10 false']);
    expect(env.calls).toContain('status Previewing 00:10');
    release(null);
    moveWindow(200);
    expect(env.state.playhead).toBe(10);

    const key = env.$('[data-keyframe-id="k1"]');
    press(key, 300);
    moveWindow(1390);
    release(key);
    expect(env.lists.keyframes.map((k) => [k.id, k.time])).toEqual([['k2', 3], ['k3', 6.5], ['k1', 10]]);
    expect(env.calls.filter((call) => call.startsWith('markProjectChanged'))).toEqual(['markProjectChanged Keyframe timing changed']);
    expect(env.calls).not.toContain('applyCameraKeyframe k1 1.2');
  });

  it('starts nothing on a press while exporting, but a click still selects', () => {
    const env = setup();
    stubLayout(env);
    document.body.classList.add('is-exporting');
    const block = env.$('[data-clip-id="a"]');
    press(block, 150);
    moveWindow(600);
    release(block);
    expect(env.lists.overlayTracks[0].clips[0].start).toBe(0);
    expect(env.state.selection).toEqual({ type: 'overlay-clip', id: 'a' });
    expect(env.state.playhead).toBe(0);
  });

  it('selects an overlay clip picked on the globe and scrolls its block into view', () => {
    const env = setup();
    const block = env.$('[data-clip-id="c"]');
    block.scrollIntoView = vi.fn();
    const position: CesiumTypes.Cartesian2 = { x: 1, y: 2, clone: () => position, equals: () => false, equalsEpsilon: () => false };
    env.interactions.selectOverlayClipFromScene(position);
    env.runFrames();
    expect(env.state.selection).toEqual({ type: 'overlay-clip', id: 'c' });
    expect(block.classList.contains('active')).toBe(true);
    expect(block.scrollIntoView).toHaveBeenCalledWith({ block: 'nearest', inline: 'nearest' });
    expect(env.calls).toContain('status Selected c');
  });
});
