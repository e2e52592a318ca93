// The four clip-track kinds as the track operations see them: which list holds
// them, how their selection is named, and the small rules shared by the
// operations that add, copy and remove clips.
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { ScreenClip } from '../../model/screen/screenElements';
import type { EffectClip, OverlayClip, SelectedItemType, TimelineClip, TimelineTrack, TrackKind } from '../../model/timeline/timelineModel';

export type { TrackKind } from '../../model/timeline/timelineModel';

/** The clip record of each kind. */
export interface ClipOfKind {
  overlay: OverlayClip;
  screen: ScreenClip;
  effect: EffectClip;
  audio: AudioClip;
}

/** The four live track lists. */
export interface TrackLists {
  overlayTracks: TimelineTrack<OverlayClip>[];
  screenTracks: TimelineTrack<ScreenClip>[];
  effectTracks: TimelineTrack<EffectClip>[];
  audioTracks: TimelineTrack<AudioClip>[];
}

export const TRACK_KINDS: readonly TrackKind[] = ['overlay', 'screen', 'effect', 'audio'];

export const SELECTION_TYPE_OF: Record<TrackKind, SelectedItemType> = {
  overlay: 'overlay-clip',
  screen: 'screen-clip',
  effect: 'effect-clip',
  audio: 'audio-clip',
};

/** The kind a selection names, when it names a clip. */
export function kindOfSelection(type: SelectedItemType | undefined): TrackKind | null {
  return TRACK_KINDS.find((kind) => SELECTION_TYPE_OF[kind] === type) ?? null;
}

/** The same lists keyed by kind. */
export type TracksByKind = { [K in TrackKind]: TimelineTrack<ClipOfKind[K]>[] };

export function tracksByKind(lists: TrackLists): TracksByKind {
  return { overlay: lists.overlayTracks, screen: lists.screenTracks, effect: lists.effectTracks, audio: lists.audioTracks };
}

/** The track of the kind that holds the clip with that id. */
export function trackHoldingClip<K extends TrackKind>(
  tracks: TracksByKind,
  kind: K,
  clipId: string,
): TimelineTrack<ClipOfKind[K]> | undefined {
  const list: TimelineTrack<ClipOfKind[K]>[] = tracks[kind];
  return list.find((track) => track.clips.some((clip) => clip.id === clipId));
}

/** Sorts a track's clips by start, in place. */
export function sortClipsByStart(clips: TimelineClip[]): void {
  clips.sort((a, b) => a.start - b.start);
}

/** A name with text, trimmed; null for blanks and non-texts. */
export function nonBlankText(value: unknown): string | null {
  return typeof value === 'string' && value.trim() ? value.trim() : null;
}

/** A file name without its last extension. */
export function withoutExtension(name: unknown): string {
  const text = typeof name === 'string' ? name : '';
  return text.replace(/\.[^./\\]+$/, '') || text;
}

