// The timeline's pure geometry: the time scale of the track area, the ruler's
// ticks, snap targets and snapping, the nearest free gap on a clip's track,
// placement tests, the first free place after a time and the split test.
// Nothing here keeps state or changes a record.
import { clamp, roundToTenth } from '../numeric';
import type { TimelineClip, TimelineTrack } from './timelineModel';

/** The shortest a clip can be trimmed to, in seconds. */
export const MIN_CLIP_DURATION = 0.5;
/** How close to a boundary a move or trim snaps to it, in seconds. */
export const CLIP_SNAP_SECONDS = 0.25;

/** Row heights of the timeline grid, in pixels. */
export const TIMELINE_ROW_HEIGHTS = {
  ruler: 22,
  camera: 28,
  overlay: 28,
  screen: 34,
  effect: 28,
  audio: 42,
} as const;

/** The narrowest track area, and the viewport width assumed before the first measurement. */
export const MIN_TRACK_VIEWPORT_WIDTH = 640;
export const INITIAL_TRACK_VIEWPORT_WIDTH = 980;
/** The span in pixels that one major tick interval should at least cover. */
export const MAJOR_TICK_SPACING_PX = 78;
export const MAJOR_TICK_STEPS = [0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800] as const;

/** Comparisons of times on the 0.1 s grid allow for binary rounding (0.6 - 0.1 is 0.49999…). */
const TIME_EPSILON = 1e-6;

export interface TimelineContext {
  overlayTracks: readonly TimelineTrack[];
  screenTracks: readonly TimelineTrack[];
  effectTracks: readonly TimelineTrack[];
  audioTracks: readonly TimelineTrack[];
  /** The playhead time. */
  currentTime: number;
  clipSnapSeconds: number;
  minClipDuration: number;
}

export interface TimelineTick {
  time: number;
  left: number;
  isMajor: boolean;
}

type ClipRef = Pick<TimelineClip, 'id' | 'trackId' | 'start' | 'duration'>;
type Interval = Pick<TimelineClip, 'start' | 'duration'>;

/** Width of the track area in pixels. */
export function trackWidth(viewportWidth: number, zoom: number): number {
  return Math.max(MIN_TRACK_VIEWPORT_WIDTH, viewportWidth) * zoom;
}

/** Position of a time as a percentage of the track area's width (V the visual duration). */
export function timeToPercent(time: number, visualDuration: number): number {
  return (time / visualDuration) * 100;
}

/** The time under a pointer over the track area, never beyond the project duration. */
export function pointerToTime(
  x: number,
  rect: { left: number; width: number },
  visualDuration: number,
  duration: number,
): number {
  const fraction = clamp((x - rect.left) / rect.width, 0, 1);
  return Math.min(duration, fraction * visualDuration);
}

export function majorTickStep(visualDuration: number, width: number): number {
  const span = (Math.max(0.001, visualDuration) / Math.max(1, width)) * MAJOR_TICK_SPACING_PX;
  return MAJOR_TICK_STEPS.find((step) => step >= span) ?? 1800;
}

export function minorTickStep(major: number): number {
  if (major <= 1) return 0.25;
  if (major <= 2) return 0.5;
  if (major <= 5) return 1;
  if (major <= 15) return 5;
  if (major <= 60) return 10;
  if (major <= 300) return 60;
  return major / 5;
}

/** The ruler's ticks over the whole visual duration, the margin after the end included. */
export function buildTimelineTicks(width: number, visualDuration: number): TimelineTick[] {
  const r = Math.max(0.001, visualDuration);
  const major = majorTickStep(r, width);
  const minor = minorTickStep(major);
  const ticks: TimelineTick[] = [];
  for (let o = 0; o <= r + 0.001; o += minor) {
    const time = Math.min(r, Math.round(o * 100) / 100);
    const ratio = time / major;
    const isMajor = time === 0 || Math.abs(ratio - Math.round(ratio)) < 0.001;
    ticks.push({ time, left: (time / r) * 100, isMajor });
  }
  return ticks;
}

function allTracks(context: TimelineContext): readonly TimelineTrack[][] {
  return [context.overlayTracks, context.screenTracks, context.effectTracks, context.audioTracks] as TimelineTrack[][];
}

/** 0, the project duration, the playhead, then both ends of every other clip on every track. */
export function collectSnapTargets(clip: Pick<TimelineClip, 'id'> | null, duration: number, context: TimelineContext): number[] {
  const targets = [0, duration, context.currentTime];
  for (const tracks of allTracks(context)) {
    for (const track of tracks) {
      for (const other of track.clips) {
        if (clip && other.id === clip.id) continue;
        targets.push(other.start, other.start + other.duration);
      }
    }
  }
  return targets;
}

/** The nearest target within the distance (the first of equals), else the value itself. */
export function snapToNearestTarget(value: number, targets: readonly number[], distance: number): number {
  let best = value;
  let bestDistance = Infinity;
  for (const target of targets) {
    const gap = Math.abs(target - value);
    if (gap <= distance && gap < bestDistance) {
      best = target;
      bestDistance = gap;
    }
  }
  return best;
}

/** The clip list of the clip's own track (audio, effect, screen, overlay searched in that order). */
export function trackClipsOf(clip: Pick<TimelineClip, 'trackId'>, context: TimelineContext): readonly TimelineClip[] {
  for (const tracks of [context.audioTracks, context.effectTracks, context.screenTracks, context.overlayTracks]) {
    const track = tracks.find((candidate) => candidate.id === clip.trackId);
    if (track) return track.clips;
  }
  return [];
}

/** The start nearest to `desired` at which the clip fits between the others and `limit`; null when no gap is long enough. */
export function nearestGapStart(
  clips: readonly ClipRef[],
  excludedId: string,
  desired: number,
  duration: number,
  limit: number,
): number | null {
  const others = clips.filter((clip) => clip.id !== excludedId).sort((a, b) => a.start - b.start);
  const gaps: [number, number][] = [];
  let cursor = 0;
  for (const clip of others) {
    gaps.push([cursor, clip.start]);
    cursor = Math.max(cursor, clip.start + clip.duration);
  }
  gaps.push([cursor, limit]);
  let best: number | null = null;
  let bestDistance = Infinity;
  for (const [start, end] of gaps) {
    if (end - start < duration - TIME_EPSILON) continue;
    const candidate = clamp(desired, start, end - duration);
    const distance = Math.abs(desired - candidate);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

/** The nearest fitting start on the clip's own track, or the clip's current start. */
export function constrainClipStartToTrackGaps(
  clip: ClipRef,
  start: number,
  duration: number,
  projectDuration: number,
  context: TimelineContext,
): number {
  return nearestGapStart(trackClipsOf(clip, context), clip.id, start, duration, projectDuration) ?? clip.start;
}

/** The start of a dragged clip: its start snaps, else its end, and it fits into the nearest gap. */
export function snapClipMoveStart(
  clip: ClipRef,
  proposed: number,
  duration: number,
  projectDuration: number,
  context: TimelineContext,
): number {
  const targets = collectSnapTargets(clip, projectDuration, context);
  const distance = context.clipSnapSeconds;
  let candidate = proposed;
  const start = snapToNearestTarget(proposed, targets, distance);
  if (start !== proposed) candidate = start;
  else {
    const end = snapToNearestTarget(proposed + duration, targets, distance);
    if (end !== proposed + duration) candidate = end - duration;
  }
  return constrainClipStartToTrackGaps(clip, candidate, duration, projectDuration, context);
}

/** min(limit, start of every other clip of the clip's track that starts after `from`). */
export function getNextClipBoundary(clip: ClipRef, from: number, limit: number, context: TimelineContext): number {
  let boundary = limit;
  for (const other of trackClipsOf(clip, context)) {
    if (other.id !== clip.id && other.start > from) boundary = Math.min(boundary, other.start);
  }
  return boundary;
}

/** max(0, end of every other clip of the clip's track that starts before `end`). */
export function previousClipEnd(clip: ClipRef, end: number, context: TimelineContext): number {
  let boundary = 0;
  for (const other of trackClipsOf(clip, context)) {
    if (other.id !== clip.id && other.start < end) boundary = Math.max(boundary, other.start + other.duration);
  }
  return boundary;
}

/** The new start of a clip whose left edge is dragged towards `proposed`, its end fixed. */
export function snapClipStartTrim(
  clip: ClipRef,
  proposed: number,
  end: number,
  projectDuration: number,
  context: TimelineContext,
): number {
  const snapped = snapToNearestTarget(proposed, collectSnapTargets(clip, projectDuration, context), context.clipSnapSeconds);
  return clamp(snapped, previousClipEnd(clip, end, context), end - context.minClipDuration);
}

/** The new end of a clip whose right edge is dragged towards `proposed`. */
export function snapClipEndTrim(clip: ClipRef, proposed: number, projectDuration: number, context: TimelineContext): number {
  const snapped = snapToNearestTarget(proposed, collectSnapTargets(clip, projectDuration, context), context.clipSnapSeconds);
  return clamp(snapped, clip.start + context.minClipDuration, getNextClipBoundary(clip, clip.start, projectDuration, context));
}

/** Whether [start, start + duration] overlaps no clip of the track but the ignored one; touching ends fit. */
export function fitsOnTrack(track: Pick<TimelineTrack, 'clips'>, start: number, duration: number, ignoreId?: string): boolean {
  return track.clips.every(
    (clip) =>
      clip.id === ignoreId ||
      start + duration <= clip.start + TIME_EPSILON ||
      start >= clip.start + clip.duration - TIME_EPSILON,
  );
}

/** The first start at or after `from` at which the interval overlaps no clip, on the 0.1 s grid. */
export function firstFreeStartAfter(clips: readonly Interval[], from: number, duration: number): number {
  let i = Math.max(0, from);
  for (const clip of [...clips].sort((a, b) => a.start - b.start)) {
    if (i + duration <= clip.start + TIME_EPSILON) break;
    if (i < clip.start + clip.duration - TIME_EPSILON && i + duration > clip.start + TIME_EPSILON) i = clip.start + clip.duration;
  }
  return roundToTenth(i);
}

/** Whether t lies at least the minimum clip duration inside both ends of the clip. */
export function canSplitAt(clip: Interval, t: number): boolean {
  return t - clip.start >= MIN_CLIP_DURATION - TIME_EPSILON && clip.start + clip.duration - t >= MIN_CLIP_DURATION - TIME_EPSILON;
}

/** A context with the timeline's default snap distance and minimum clip duration. */
export function timelineContext(
  tracks: Pick<TimelineContext, 'overlayTracks' | 'screenTracks' | 'effectTracks' | 'audioTracks'>,
  currentTime: number,
  clipSnapSeconds: number = CLIP_SNAP_SECONDS,
  minClipDuration: number = MIN_CLIP_DURATION,
): TimelineContext {
  return { ...tracks, currentTime, clipSnapSeconds, minClipDuration };
}
