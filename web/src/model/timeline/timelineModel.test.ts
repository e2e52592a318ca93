// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { CameraKeyframe } from '../keyframes';
import {
  CLIP_ID_PREFIX,
  createTimelineModel,
  defaultTrackName,
  getNextSequence,
  isCameraTrackSelected,
  sortKeyframesInPlace,
  type EffectClip,
  type OverlayClip,
  type SelectedItem,
  type TimelineClip,
  type TimelineTrack,
} from './timelineModel';

function keyAt(time: number, id = `k${time}`): CameraKeyframe {
  return { id, time, name: id, lon: 0, lat: 0, height: 0, heading: 0, pitch: 0, roll: 0, easing: 'linear', hold: 0, transition: 'smooth' };
}

function track<C extends TimelineClip>(id: string, clips: C[] = [], visible = true): TimelineTrack<C> {
  return { id, name: id, visible, locked: false, clips };
}

function clip<C extends TimelineClip>(id: string, start: number, duration: number, extra: Partial<C> = {}): C {
  return { id, trackId: 't', name: id, start, duration, visible: true, ...extra } as C;
}

function setup(base = 10) {
  const state = {
    keyframes: [] as CameraKeyframe[],
    overlayTracks: [track<OverlayClip>('overlay-1')],
    screenTracks: [] as TimelineTrack[],
    effectTracks: [] as TimelineTrack<EffectClip>[],
    audioTracks: [track('audio-1')],
    selected: null as SelectedItem | null,
  };
  const model = createTimelineModel({
    ...state,
    getBaseProjectDuration: () => base,
    getCurrentTimelineTime: () => 0,
    getSelectedItem: () => state.selected,
  });
  return { state, model };
}

describe('duration and content end', () => {
  it('is the base duration for an empty project', () => {
    const { model } = setup();
    expect(model.getTimelineDuration()).toBe(10);
    expect(model.getContentEndTime()).toBe(0);
    expect(model.getShotDuration()).toBe(0);
  });

  it('grows with content on hidden tracks and invisible clips, and never falls below the base', () => {
    const { state, model } = setup();
    state.effectTracks.push(track('effect-1', [clip<EffectClip>('effect-clip-1', 25, 5, { visible: false })], false));
    expect(model.getTimelineDuration()).toBe(30);
    state.effectTracks[0].clips.length = 0;
    state.keyframes.push(keyAt(12.5));
    expect(model.getContentEndTime()).toBe(12.5);
    expect(model.getShotDuration()).toBe(12.5);
    state.keyframes[0].time = 3;
    expect(model.getTimelineDuration()).toBe(10);
  });

  it('draws the timeline 3 s past a given duration, the project duration by default', () => {
    const { state, model } = setup();
    expect(model.getTimelineVisualDuration()).toBe(13);
    state.audioTracks[0].clips.push(clip('audio-clip-1', 20, 5));
    expect(model.getTimelineVisualDuration()).toBe(28);
    expect(model.getTimelineVisualDuration(4)).toBe(7);
  });

  it('reads the live lists, which are edited in place', () => {
    const { state, model } = setup();
    state.audioTracks[0].clips.push(clip('audio-clip-1', 9, 4));
    expect(model.getTimelineDuration()).toBe(13);
    expect(model.findAudioClip('audio-clip-1')?.start).toBe(9);
    expect(model.findAudioTrack('audio-1')).toBe(state.audioTracks[0]);
    expect(model.findOverlayClip('nope')).toBeUndefined();
  });
});

describe('resolveKeyframeTime', () => {
  it.each([
    ['steps past keys within 0.05 s', [2.0, 2.1], 2.04, 2.2],
    ['stops at the project end even on a key', [10], 12, 10],
    ['starts from 0 for a negative time', [], -3, 0],
    ['rounds to the 0.1 s grid', [], 4.46, 4.5],
    ['a key 0.06 s away does not block', [3.06], 3.0, 3.0],
    ['non-finite times start from 0', [], NaN, 0],
  ])('%s', (_label, times, t, want) => {
    const { state, model } = setup();
    state.keyframes.push(...times.map((x) => keyAt(x)));
    expect(model.resolveKeyframeTime(t)).toBeCloseTo(want, 9);
  });
});

describe('selection', () => {
  it('resolves each type to its kind and record', () => {
    const { state, model } = setup();
    state.keyframes.push(keyAt(1, 'kf'));
    state.overlayTracks[0].clips.push(clip<OverlayClip>('clip-1', 0, 5, { assetId: 'asset-1' }));
    state.screenTracks.push(track('screen-1', [clip('screen-clip-1', 0, 5)]));
    state.effectTracks.push(track('effect-1', [clip<EffectClip>('effect-clip-1', 0, 5)]));
    state.audioTracks[0].clips.push(clip('audio-clip-1', 0, 5));
    const cases: [SelectedItem, string, string][] = [
      [{ type: 'camera-keyframe', id: 'kf' }, 'camera', 'kf'],
      [{ type: 'overlay-clip', id: 'clip-1' }, 'clip', 'clip-1'],
      [{ type: 'screen-clip', id: 'screen-clip-1' }, 'screen', 'screen-clip-1'],
      [{ type: 'effect-clip', id: 'effect-clip-1' }, 'effect', 'effect-clip-1'],
      [{ type: 'audio-clip', id: 'audio-clip-1' }, 'audio', 'audio-clip-1'],
    ];
    for (const [selected, kind, id] of cases) {
      state.selected = selected;
      const resolved = model.getSelection();
      expect(resolved?.kind).toBe(kind);
      expect(resolved?.item.id).toBe(id);
    }
  });

  it('gives null for the camera track, a gone record and no selection, without changing it', () => {
    const { state, model } = setup();
    state.selected = { type: 'camera-track', id: 'camera' };
    expect(model.getSelection()).toBeNull();
    expect(isCameraTrackSelected(state.selected)).toBe(true);

    state.overlayTracks[0].clips.push(clip<OverlayClip>('clip-1', 0, 5));
    state.selected = { type: 'overlay-clip', id: 'clip-1' };
    expect(model.getSelection()?.kind).toBe('clip');
    state.overlayTracks[0].clips.length = 0;
    expect(model.getSelection()).toBeNull();
    expect(state.selected).toEqual({ type: 'overlay-clip', id: 'clip-1' });

    state.selected = null;
    expect(model.getSelection()).toBeNull();
  });
});

it('sorts keyframes stably by time', () => {
  const list = [keyAt(5, 'a'), keyAt(1, 'b'), keyAt(5, 'c'), keyAt(0, 'd')];
  sortKeyframesInPlace(list);
  expect(list.map((k) => k.id)).toEqual(['d', 'b', 'a', 'c']);
});

describe('ids and default names', () => {
  it.each([
    [['clip-1', 'clip-7', 'clip-3'], 'clip', 8],
    [['screen-clip-4', 'clip-9'], 'screen-clip', 5],
    [['clip-x', 'clip-2a', 'clip--3', 'clip-'], 'clip', 1],
    [['effect-clip-12', 'clip-40'], 'clip', 41],
    [[], 'audio', 1],
  ])('getNextSequence(%j, %s) = %s', (ids, prefix, want) => {
    expect(getNextSequence(ids, prefix)).toBe(want);
  });

  it('names overlay and audio tracks in English and the others in the active language', () => {
    const zh: Record<string, string> = { screenOverlay: '屏幕', effects: '特效' };
    expect(defaultTrackName('overlay', 2, (k) => zh[k])).toBe('Overlay 2');
    expect(defaultTrackName('audio', 1, (k) => zh[k])).toBe('Audio 1');
    expect(defaultTrackName('screen', 2, (k) => zh[k])).toBe('屏幕 2');
    expect(defaultTrackName('effect', 1, (k) => zh[k])).toBe('特效 1');
    expect(CLIP_ID_PREFIX.overlay).toBe('clip');
  });
});
