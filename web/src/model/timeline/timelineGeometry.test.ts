import { describe, expect, it } from 'vitest';
import {
  buildTimelineTicks,
  canSplitAt,
  collectSnapTargets,
  firstFreeStartAfter,
  fitsOnTrack,
  majorTickStep,
  minorTickStep,
  nearestGapStart,
  pointerToTime,
  snapClipEndTrim,
  snapClipMoveStart,
  snapClipStartTrim,
  snapToNearestTarget,
  timelineContext,
  trackWidth,
  type TimelineContext,
} from './timelineGeometry';
import { createTimelineModel, type TimelineClip, type TimelineTrack } from './timelineModel';

const clip = (id: string, start: number, duration: number, trackId = 'overlay-1'): TimelineClip => ({
  id,
  trackId,
  name: id,
  start,
  duration,
  visible: true,
});
const track = (id: string, clips: TimelineClip[]): TimelineTrack => ({ id, name: id, visible: true, locked: false, clips });

function context(overlayClips: TimelineClip[], playhead = 0, more: Partial<TimelineContext> = {}): TimelineContext {
  return timelineContext(
    { overlayTracks: [track('overlay-1', overlayClips)], screenTracks: [], effectTracks: [], audioTracks: [], ...more },
    playhead,
  );
}

describe('scale and ticks', () => {
  it('maps widths and pointers onto time', () => {
    expect(trackWidth(500, 2)).toBe(1280);
    expect(trackWidth(980, 1)).toBe(980);
    const rect = { left: 100, width: 1300 };
    expect(pointerToTime(750, rect, 13, 10)).toBeCloseTo(6.5);
    expect(pointerToTime(1390, rect, 13, 10)).toBe(10);
    expect(pointerToTime(0, rect, 13, 10)).toBe(0);
  });

  it.each([
    [0.5, 0.25],
    [1, 0.25],
    [2, 0.5],
    [5, 1],
    [10, 5],
    [15, 5],
    [30, 10],
    [60, 10],
    [120, 60],
    [300, 60],
    [600, 120],
    [900, 180],
    [1800, 360],
  ])('a major interval of %s s has minor ticks every %s s', (major, minor) => {
    expect(minorTickStep(major)).toBe(minor);
  });

  it('ticks a 10 s project in a 980 px viewport every 2 s (minor 0.5 s) up to 13 s', () => {
    expect(majorTickStep(13, 980)).toBe(2);
    const ticks = buildTimelineTicks(980, 13);
    expect(ticks).toHaveLength(27);
    expect(ticks[0]).toEqual({ time: 0, left: 0, isMajor: true });
    expect(ticks.at(-1)).toEqual({ time: 13, left: 100, isMajor: false });
    expect(ticks.filter((t) => t.isMajor).map((t) => t.time)).toEqual([0, 2, 4, 6, 8, 10, 12]);
  });

  it('ticks long projects with the largest steps', () => {
    expect(majorTickStep(3003, 640)).toBe(600);
    expect(minorTickStep(600)).toBe(120);
    expect(majorTickStep(20003, 640)).toBe(1800);
  });
});

describe('snapping', () => {
  it('collects 0, D, the playhead and both ends of every other clip on every track', () => {
    const ctx = context([clip('a', 1, 2), clip('b', 4, 1)], 3, {
      audioTracks: [track('audio-1', [clip('c', 6, 2, 'audio-1')])],
    });
    expect(collectSnapTargets(clip('a', 1, 2), 10, ctx)).toEqual([0, 10, 3, 4, 5, 6, 8]);
  });

  it.each([
    ['the nearest within reach', 2.15, [0, 2, 2.2], 2.2],
    ['the first of two at equal distance', 5, [4.8, 5.2], 4.8],
    ['the value when nothing is close', 3, [0, 10], 3],
    ['a target exactly at the distance', 3.25, [3], 3],
  ])('gives %s', (_name, value, targets, expected) => {
    expect(snapToNearestTarget(value, targets, 0.25)).toBe(expected);
  });

  it('puts a dragged start on the playhead, or the end on another clip start', () => {
    const ctx = context([clip('a', 0, 2), clip('b', 8, 1)], 4);
    expect(snapClipMoveStart(clip('a', 0, 2), 3.8, 2, 10, ctx)).toBe(4);
    // Start 5.1 is far from every target; the end 7.1 is not near 8 either: no snap.
    expect(snapClipMoveStart(clip('a', 0, 2), 5.1, 2, 10, ctx)).toBeCloseTo(5.1);
    // End 7.8 is within 0.25 of the other clip's start 8.
    expect(snapClipMoveStart(clip('a', 0, 2), 5.8, 2, 10, ctx)).toBe(6);
  });

  it('keeps a moved clip inside the project: 5 s dragged to 9 s in a 10 s project lands at 5 s', () => {
    const ctx = context([clip('a', 0, 5)]);
    expect(snapClipMoveStart(clip('a', 0, 5), 9, 5, 10, ctx)).toBe(5);
  });

  it('moves a clip dropped onto another to the side of the nearer gap, or keeps its start without room', () => {
    const clips = [clip('a', 0, 2), clip('b', 4, 4)];
    expect(snapClipMoveStart(clips[0], 6.5, 2, 20, context(clips))).toBe(8);
    expect(snapClipMoveStart(clips[0], 4.2, 2, 20, context(clips))).toBe(2);
    const full = [clip('a', 0, 3), clip('b', 3, 7)];
    expect(snapClipMoveStart(full[0], 5, 3, 10, context(full))).toBe(0);
  });

  it('finds the nearest gap, the earlier on a tie, none when no gap is long enough', () => {
    const clips = [clip('x', 2, 2), clip('y', 6, 2)];
    expect(nearestGapStart(clips, 'z', 4.5, 1, 10)).toBe(4.5);
    expect(nearestGapStart(clips, 'z', 4.5, 2, 10)).toBe(4);
    expect(nearestGapStart(clips, 'z', 3, 2, 10)).toBe(4);
    expect(nearestGapStart([clip('x', 2, 2)], 'z', 2.5, 1, 10)).toBe(1);
    expect(nearestGapStart(clips, 'z', 5, 3, 11)).toBe(8);
    expect(nearestGapStart(clips, 'z', 5, 3, 10)).toBeNull();
    expect(nearestGapStart([clip('x', 0, 3), clip('y', 2, 4)], 'z', 2.5, 1, 6)).toBeNull();
  });

  it('trims a start down to the previous clip end and up to 0.5 s before the end', () => {
    const clips = [clip('a', 0, 3), clip('b', 4, 4)];
    const ctx = context(clips);
    expect(snapClipStartTrim(clips[1], 1, 8, 20, ctx)).toBe(3);
    expect(snapClipStartTrim(clips[1], 7.9, 8, 20, ctx)).toBe(7.5);
  });

  it('trims an end up to the next clip start or the project end, and never within 0.5 s of the start', () => {
    const clips = [clip('a', 0, 3), clip('b', 5, 2)];
    const ctx = context(clips);
    expect(snapClipEndTrim(clips[0], 9, 20, ctx)).toBe(5);
    expect(snapClipEndTrim(clips[1], 30, 12, ctx)).toBe(12);
    expect(snapClipEndTrim(clips[0], 0.1, 20, ctx)).toBe(0.5);
  });

  it('is offered by the timeline model with the live lists and playhead', () => {
    const overlayTracks = [{ ...track('overlay-1', []), clips: [{ ...clip('a', 0, 2), assetId: 'asset-1' }] }];
    let playhead = 4;
    const model = createTimelineModel({
      keyframes: [],
      overlayTracks,
      screenTracks: [],
      effectTracks: [],
      audioTracks: [],
      getBaseProjectDuration: () => 10,
      getCurrentTimelineTime: () => playhead,
      getSelectedItem: () => null,
    });
    expect(model.snapClipMoveStart(overlayTracks[0].clips[0], 3.9, 2, 10)).toBe(4);
    playhead = 8;
    expect(model.snapClipMoveStart(overlayTracks[0].clips[0], 3.9, 2, 10)).toBeCloseTo(3.9);
  });
});

describe('placement and splitting', () => {
  it('fits intervals that touch but do not overlap, ignoring the given clip', () => {
    const t = track('overlay-1', [clip('a', 2, 3)]);
    expect(fitsOnTrack(t, 0, 2)).toBe(true);
    expect(fitsOnTrack(t, 5, 1)).toBe(true);
    expect(fitsOnTrack(t, 4.9, 1)).toBe(false);
    expect(fitsOnTrack(t, 3, 1, 'a')).toBe(true);
  });

  it.each([
    ['after two touching clips', [clip('a', 0, 5), clip('b', 5, 3)], 5, 5, 8],
    ['into a gap long enough', [clip('a', 0, 2), clip('b', 6, 2)], 1, 3, 2],
    ['past a gap too short', [clip('a', 0, 2), clip('b', 3, 2)], 1, 3, 5],
    ['from a negative time', [], -3, 2, 0],
    ['a duplicate of [2, 5] beside [5, 7]', [clip('a', 2, 3), clip('b', 5, 2)], 5, 3, 7],
  ])('finds the first free start %s', (_name, clips, from, duration, expected) => {
    expect(firstFreeStartAfter(clips, from, duration)).toBe(expected);
  });

  it.each([
    [2, 3, 2.5, true],
    [2, 3, 2.4, false],
    [0.1, 5, 0.6, true],
    [0, 10, 9.6, false],
  ])('splits a clip [%s + %s] at %s: %s', (start, duration, t, expected) => {
    expect(canSplitAt({ start, duration }, t)).toBe(expected);
  });
});
