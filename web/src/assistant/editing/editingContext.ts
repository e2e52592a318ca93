// What the editing commands work on: the project's live lists and the
// operations of the timeline, the scene and the export settings, handed in by
// the assistant's assembly. Also the lookups, timing rules and argument
// readers the commands share.
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { ScreenClip } from '../../model/screen/screenElements';
import type { SubtitleCue } from '../../model/screen/subtitleCues';
import type { CameraKeyframe } from '../../model/keyframes';
import { clamp, roundToTenth } from '../../model/numeric';
import type { EffectClip, OverlayClip, SelectedItem, TimelineTrack } from '../../model/timeline/timelineModel';
import type { TrackKind } from '../../scene/timeline/trackKinds';
import type { CameraShot, ProjectAsset } from '../../model/project/projectTypes';
import type { ExportSettings } from '../../kit/store';
import type { ProductionState } from '../production/productionState';
import type { CommandParams } from '../registry/editorCommand';
import { isRecord } from '../../json/records';

export type { TrackKind };

/** Options of one narration run; speed, volume and pitch default to 1. */
export interface NarrationRequest {
  clipId: string;
  provider?: string;
  voice?: string;
  speed?: number;
  volume?: number;
  pitch?: number;
  scope: 'clip' | 'all';
}

export interface NarrationOutcome {
  generated: number;
  failed: number;
  firstError?: string;
  /** When the narration re-timed the storyboard: each shot's new start and duration. */
  shotTimings?: { shotId: string; start: number; duration: number }[];
  /** When the narration re-timed the storyboard: the new timeline duration. */
  timelineDuration?: number;
  [field: string]: unknown;
}

export interface OnlineAudioPage {
  resultCount?: number;
  pageCount?: number;
  page?: number;
  items: unknown[];
  [field: string]: unknown;
}

export const SCENE_SETTING_KEYS = [
  'imagerySource',
  'imagerySaturation',
  'mapStyle',
  'terrainEnabled',
  'terrainSource',
  'terrainExaggeration',
  'placeLabelsEnabled',
  'placeLabelsSource',
  'atmosphereEnabled',
  'vectorPlaceLabelsEnabled',
  'vectorPlaceLabelSize',
] as const;

export type SceneSettingKey = (typeof SCENE_SETTING_KEYS)[number];

export type SceneSettings = Record<SceneSettingKey, unknown>;

export interface EditingCommandContext {
  assets: ProjectAsset[];
  audioTracks: TimelineTrack<AudioClip>[];
  cameraShots: CameraShot[];
  effectTracks: TimelineTrack<EffectClip>[];
  keyframes: CameraKeyframe[];
  overlayTracks: TimelineTrack<OverlayClip>[];
  screenTracks: TimelineTrack<ScreenClip>[];
  getCurrentTime(): number;
  getDuration(): number;
  setCurrentTime(time: number): void;
  setSelection(item: SelectedItem | null): void;
  getSelection(): SelectedItem | null;
  addSubtitleClips(cues: SubtitleCue[]): ScreenClip[];
  addScreenTextClip(): ScreenClip;
  addScreenTableClip(): ScreenClip;
  addScreenChartClip(): ScreenClip;
  addScreenImageClip(assetId: string): ScreenClip | null;
  duplicateSelectedClip(): Promise<unknown> | unknown;
  splitSelectedClip(): Promise<unknown> | unknown;
  deleteClip(kind: TrackKind, id: string): Promise<unknown> | unknown;
  /** A new empty track of the kind; records no history step (the command does). */
  createTrack(kind: TrackKind): TimelineTrack;
  renameTrack(kind: TrackKind, id: string, name: string): void;
  toggleTrackVisibility(kind: TrackKind, id: string): void;
  toggleTrackLock(kind: TrackKind, id: string): void;
  deleteAsset(id: string): Promise<unknown> | unknown;
  renameAsset(id: string, name: string): Promise<unknown> | unknown;
  smoothCameraPath(): void;
  /** Mirrors the lists into the views and the scene, then records one history step with the label. */
  commitDirectChange(label: string): void;
  syncOverlayClip(clip: OverlayClip): Promise<unknown> | unknown;
  applySceneSetting(key: SceneSettingKey, value: unknown): Promise<unknown> | unknown;
  getSceneSettings(): SceneSettings;
  getExportSettings(): ExportSettings;
  /** The open project's file path; none while it is unsaved. */
  getProjectPath(): string | null;
  setExportSettings(patch: Partial<ExportSettings>): void;
  generateNarration(options: NarrationRequest): Promise<NarrationOutcome>;
  searchOnlineAudio(query: string, category: string): Promise<OnlineAudioPage>;
  importOnlineAudio(query: string, category: string, addToTrack: boolean, providerId?: string): Promise<ProjectAsset>;
  getProduction(): unknown;
  /** Replaces the production and mirrors it into the studio store. */
  setProduction(state: ProductionState): void;
  /** Pushes the timeline lists and the assets into the store and redraws the asset library and the timeline. */
  syncProductionMediaState(): void;
}

// --- Argument readers (the checker has already let the shapes through) -------

export const textArg = (params: CommandParams, key: string): string | undefined =>
  typeof params[key] === 'string' ? (params[key] as string) : undefined;

export const numberArg = (params: CommandParams, key: string): number | undefined => {
  const value = params[key];
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
};

export const booleanArg = (params: CommandParams, key: string): boolean | undefined =>
  typeof params[key] === 'boolean' ? (params[key] as boolean) : undefined;

export function recordArg(params: CommandParams, key: string): Record<string, unknown> | undefined {
  const value = params[key];
  return isRecord(value) ? value : undefined;
}

/** A non-blank text, trimmed. */
export function nonBlankArg(params: CommandParams, key: string): string | undefined {
  const value = textArg(params, key)?.trim();
  return value ? value : undefined;
}

// --- Clips and tracks --------------------------------------------------------

export interface ClipOfKindMap {
  overlay: OverlayClip;
  screen: ScreenClip;
  effect: EffectClip;
  audio: AudioClip;
}

export type ClipLocation = {
  [K in TrackKind]: { kind: K; clip: ClipOfKindMap[K]; track: TimelineTrack<ClipOfKindMap[K]> };
}[TrackKind];

type TrackLists = Pick<EditingCommandContext, 'overlayTracks' | 'screenTracks' | 'effectTracks' | 'audioTracks'>;

function findIn<K extends TrackKind>(kind: K, tracks: TimelineTrack<ClipOfKindMap[K]>[], clipId: string) {
  for (const track of tracks) {
    const clip = track.clips.find((candidate) => candidate.id === clipId);
    if (clip) return { kind, clip, track };
  }
  return undefined;
}

/** The clip with the id: overlay tracks first, then screen, effect and audio tracks. */
export function locateClip(lists: TrackLists, clipId: string): ClipLocation | undefined {
  return (
    findIn('overlay', lists.overlayTracks, clipId) ??
    findIn('screen', lists.screenTracks, clipId) ??
    findIn('effect', lists.effectTracks, clipId) ??
    findIn('audio', lists.audioTracks, clipId)
  );
}

/** The list of tracks of a kind; any kind but overlay, screen and effect means audio. */
export function tracksOfKind(lists: TrackLists, kind: string): TimelineTrack[] {
  if (kind === 'overlay') return lists.overlayTracks;
  if (kind === 'screen') return lists.screenTracks;
  if (kind === 'effect') return lists.effectTracks;
  return lists.audioTracks;
}

export function findTrackOfKind(lists: TrackLists, kind: string, trackId: string): TimelineTrack | undefined {
  return tracksOfKind(lists, kind).find((track) => track.id === trackId);
}

export function selectionTypeForClipKind(kind: string): SelectedItem['type'] {
  if (kind === 'screen') return 'screen-clip';
  if (kind === 'effect') return 'effect-clip';
  if (kind === 'audio') return 'audio-clip';
  return 'overlay-clip';
}

/** Whether the span overlaps a clip of the list other than the own one; touching clips do not. */
export function overlapsOtherClip(
  clips: readonly { id: string; start: number; duration: number }[],
  start: number,
  duration: number,
  ownId: string,
): boolean {
  return clips.some((clip) => clip.id !== ownId && start + duration > clip.start && start < clip.start + clip.duration);
}

export interface ClipTiming {
  start: number;
  duration: number;
}

/** The start and duration a command asks for, inside the timeline and on the 0.1 s grid. */
export function resolveClipTiming(clip: ClipTiming, params: CommandParams, timelineDuration: number): ClipTiming {
  const givenStart = numberArg(params, 'start');
  const start = givenStart !== undefined ? clamp(givenStart, 0, timelineDuration) : clip.start;
  const givenDuration = numberArg(params, 'duration');
  const duration = givenDuration !== undefined ? clamp(givenDuration, 0.1, Math.max(0.1, timelineDuration - start)) : clip.duration;
  return { start: roundToTenth(start), duration: roundToTenth(duration) };
}

export function applyClipTiming(clip: ClipTiming, timing: ClipTiming): void {
  clip.start = timing.start;
  clip.duration = timing.duration;
}

export const lockedMessage = (track: { name: string }) => `${track.name} 已锁定`;
export const missingClipMessage = (clipId: string) => `片段不存在：${clipId}`;
export const collisionMessage = (track: { name: string }) => `${track.name} 在目标时间已有片段`;
