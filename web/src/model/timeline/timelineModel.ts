// The timeline's records and the stateless model over the editor's live
// lists: lookups, the project duration, the content end and the selection.
import { clamp, roundToTenth } from '../numeric';
import type { CameraKeyframe } from '../keyframes';
import type { OverlayClipStyleFields } from './overlayCatalogue';
import {
  CLIP_SNAP_SECONDS,
  MIN_CLIP_DURATION,
  constrainClipStartToTrackGaps,
  getNextClipBoundary,
  snapClipEndTrim,
  snapClipMoveStart,
  snapClipStartTrim,
  type TimelineContext,
} from './timelineGeometry';

export const DEFAULT_CLIP_DURATION = 5;
export const TIMELINE_ZOOM_MIN = 1;
export const TIMELINE_ZOOM_MAX = 8;
export const TIMELINE_ZOOM_STEP = 1.12;
export const TIMELINE_VISUAL_MARGIN = 3;
export const TIMELINE_HEIGHT_STORAGE_KEY = 'vistaroam.timelineHeight';

/** Fields that every clip kind shares with the timeline. */
export interface TimelineClip {
  id: string;
  trackId: string;
  name: string;
  start: number;
  duration: number;
  visible: boolean;
}

export interface OverlayClip extends TimelineClip, OverlayClipStyleFields {
  assetId: string;
  [styleField: string]: unknown;
}

export type SceneEffectKind = 'rain' | 'snow' | 'night';

export interface EffectClip extends TimelineClip {
  effect: SceneEffectKind;
  intensity: number;
}

export interface TimelineTrack<C extends TimelineClip = TimelineClip> {
  id: string;
  name: string;
  visible: boolean;
  locked: boolean;
  clips: C[];
}

export type SelectedItemType =
  | 'camera-keyframe'
  | 'camera-track'
  | 'overlay-clip'
  | 'screen-clip'
  | 'effect-clip'
  | 'audio-clip';

export interface SelectedItem {
  type: SelectedItemType;
  id: string;
}

export type ResolvedSelection<S extends TimelineClip = TimelineClip, A extends TimelineClip = TimelineClip> =
  | { kind: 'camera'; item: CameraKeyframe }
  | { kind: 'clip'; item: OverlayClip }
  | { kind: 'screen'; item: S }
  | { kind: 'effect'; item: EffectClip }
  | { kind: 'audio'; item: A };

export interface TimelineModelDeps<S extends TimelineClip = TimelineClip, A extends TimelineClip = TimelineClip> {
  keyframes: CameraKeyframe[];
  overlayTracks: TimelineTrack<OverlayClip>[];
  screenTracks: TimelineTrack<S>[];
  effectTracks: TimelineTrack<EffectClip>[];
  audioTracks: TimelineTrack<A>[];
  getBaseProjectDuration(): number;
  getCurrentTimelineTime(): number;
  getSelectedItem(): SelectedItem | null;
  getClipSnapSeconds?(): number;
  getMinClipDuration?(): number;
}

function findClip<C extends TimelineClip>(tracks: readonly TimelineTrack<C>[], id: string): C | undefined {
  for (const track of tracks) {
    const clip = track.clips.find((c) => c.id === id);
    if (clip) return clip;
  }
  return undefined;
}

function findTrack<C extends TimelineClip>(tracks: readonly TimelineTrack<C>[], id: string): TimelineTrack<C> | undefined {
  return tracks.find((t) => t.id === id);
}

export function createTimelineModel<S extends TimelineClip = TimelineClip, A extends TimelineClip = TimelineClip>(
  deps: TimelineModelDeps<S, A>,
) {
  const { keyframes, overlayTracks, screenTracks, effectTracks, audioTracks } = deps;

  const getContentEndTime = (): number => {
    let end = 0;
    for (const k of keyframes) end = Math.max(end, k.time);
    for (const tracks of [overlayTracks, screenTracks, effectTracks, audioTracks] as TimelineTrack[][]) {
      for (const track of tracks) for (const clip of track.clips) end = Math.max(end, clip.start + clip.duration);
    }
    return end;
  };

  const getTimelineDuration = (): number => Math.max(deps.getBaseProjectDuration(), getContentEndTime());

  // The snapping functions see the lists and the playhead of the moment of each call.
  const context = (): TimelineContext => ({
    overlayTracks,
    screenTracks,
    effectTracks,
    audioTracks,
    currentTime: deps.getCurrentTimelineTime(),
    clipSnapSeconds: deps.getClipSnapSeconds?.() ?? CLIP_SNAP_SECONDS,
    minClipDuration: deps.getMinClipDuration?.() ?? MIN_CLIP_DURATION,
  });

  const model = {
    findOverlayClip: (id: string) => findClip(overlayTracks, id),
    findScreenClip: (id: string) => findClip(screenTracks, id),
    findEffectClip: (id: string) => findClip(effectTracks, id),
    findAudioClip: (id: string) => findClip(audioTracks, id),
    findOverlayTrack: (id: string) => findTrack(overlayTracks, id),
    findScreenTrack: (id: string) => findTrack(screenTracks, id),
    findEffectTrack: (id: string) => findTrack(effectTracks, id),
    findAudioTrack: (id: string) => findTrack(audioTracks, id),
    getContentEndTime,
    getTimelineDuration,
    /** The drawn span of the timeline: the duration (the project's by default) plus the margin. */
    getTimelineVisualDuration: (duration: number = getTimelineDuration()): number => duration + TIMELINE_VISUAL_MARGIN,

    /** The start of a dragged clip (D: the project duration when the drag began). */
    snapClipMoveStart: (clip: TimelineClip, proposed: number, duration: number, projectDuration: number) =>
      snapClipMoveStart(clip, proposed, duration, projectDuration, context()),
    snapClipStartTrim: (clip: TimelineClip, proposed: number, end: number, projectDuration: number) =>
      snapClipStartTrim(clip, proposed, end, projectDuration, context()),
    snapClipEndTrim: (clip: TimelineClip, proposed: number, projectDuration: number) =>
      snapClipEndTrim(clip, proposed, projectDuration, context()),
    constrainClipStartToTrackGaps: (clip: TimelineClip, start: number, duration: number, projectDuration: number) =>
      constrainClipStartToTrackGaps(clip, start, duration, projectDuration, context()),
    getNextClipBoundary: (clip: TimelineClip, from: number, limit: number) => getNextClipBoundary(clip, from, limit, context()),

    getShotDuration(): number {
      return keyframes.reduce((end, k) => Math.max(end, k.time), 0);
    },

    getSelection(): ResolvedSelection<S, A> | null {
      const selected = deps.getSelectedItem();
      if (!selected) return null;
      const wrap = <R extends ResolvedSelection<S, A>>(kind: R['kind'], item: R['item'] | undefined) =>
        item ? ({ kind, item } as R) : null;
      switch (selected.type) {
        case 'camera-keyframe':
          return wrap('camera', keyframes.find((k) => k.id === selected.id));
        case 'effect-clip':
          return wrap('effect', model.findEffectClip(selected.id));
        case 'audio-clip':
          return wrap('audio', model.findAudioClip(selected.id));
        case 'screen-clip':
          return wrap('screen', model.findScreenClip(selected.id));
        default:
          return wrap('clip', model.findOverlayClip(selected.id));
      }
    },

    /** A time near t on the 0.1 s grid that no keyframe occupies (may coincide at the project end). */
    resolveKeyframeTime(t: number): number {
      const duration = getTimelineDuration();
      let r = roundToTenth(clamp(t, 0, duration));
      while (r < duration && keyframes.some((k) => Math.abs(k.time - r) < 0.05)) {
        r = Math.min(duration, roundToTenth(r + 0.1));
      }
      return r;
    },
  };
  return model;
}

export type TimelineModel = ReturnType<typeof createTimelineModel>;

/** The factory under the name the composition root uses. */
export const timelineModel = createTimelineModel;

export type TrackKind = 'overlay' | 'screen' | 'effect' | 'audio';

/** Id prefixes of tracks and clips per kind. */
export const TRACK_ID_PREFIX: Record<TrackKind, string> = { overlay: 'overlay', screen: 'screen', effect: 'effect', audio: 'audio' };
export const CLIP_ID_PREFIX: Record<TrackKind, string> = { overlay: 'clip', screen: 'screen-clip', effect: 'effect-clip', audio: 'audio-clip' };

/** One more than the largest n among ids of the form prefix-n (decimal digits only); at least 1. */
export function getNextSequence(ids: Iterable<string>, prefix: string): number {
  let largest = 0;
  const head = `${prefix}-`;
  for (const id of ids) {
    if (typeof id !== 'string' || !id.startsWith(head)) continue;
    const digits = id.slice(head.length);
    if (/^\d+$/.test(digits)) largest = Math.max(largest, Number(digits));
  }
  return largest + 1;
}

/**
 * The default name of a new track: overlay and audio names are always English,
 * screen and effect names use the text of the language active at creation.
 */
export function defaultTrackName(kind: TrackKind, n: number, t: (key: string) => string): string {
  switch (kind) {
    case 'overlay':
      return `Overlay ${n}`;
    case 'audio':
      return `Audio ${n}`;
    case 'screen':
      return `${t('screenOverlay')} ${n}`;
    default:
      return `${t('effects')} ${n}`;
  }
}

/** The editor's conveniences over a selection getter and the keyframe list. */
export function isSelected(selected: SelectedItem | null, type: SelectedItemType, id: string): boolean {
  return selected !== null && selected.type === type && selected.id === id;
}

export function isCameraTrackSelected(selected: SelectedItem | null): boolean {
  return selected?.type === 'camera-track';
}

/** Stable in-place sort of the keyframe list by ascending time. */
export function sortKeyframesInPlace(keyframes: CameraKeyframe[]): void {
  keyframes.sort((a, b) => a.time - b.time);
}

export function getTimelineVisualDuration(duration: number): number {
  return duration + TIMELINE_VISUAL_MARGIN;
}

export interface AudioClipOptions {
  start?: number;
  duration?: number;
  trackId?: string;
  name?: string;
  offset?: number;
  volume?: number;
  fadeIn?: number;
  fadeOut?: number;
}

export interface AudioClipFlags {
  /** Select the new clip (default true). */
  select?: boolean;
  /** Status text and history step (default true); callers that record the change themselves turn it off. */
  announce?: boolean;
}
