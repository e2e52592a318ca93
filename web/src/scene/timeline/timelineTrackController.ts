// Changes to the structure of the timeline: new tracks; clips added at the
// playhead (overlays from assets, audio, on-screen text, tables, charts,
// images and subtitles, weather effects); duplicating and splitting the
// selected clip; and the placement tests the rest of the interface asks.
// Every completed operation re-renders, tells the scene, sets the status and
// records one history step through markProjectChanged.
import type { AudioClip } from '../../kit/audio/audioRuntime';
import {
  defaultChartStyle,
  defaultScreenTextStyle,
  defaultScreenTransforms,
  defaultTableStyle,
  defaultTextAnimation,
  sampleChartData,
  sampleTableData,
  subtitleTransform,
  type ScreenClip,
} from '../../model/screen/screenElements';
import type { SubtitleCue } from '../../model/screen/subtitleCues';
import { mergeOverlayAnimation, mergeOverlayStyle } from '../../model/overlayPatches';
import type { OverlayAnimation, OverlayStyle } from '../../model/timeline/overlayCatalogue';
import { clamp, finiteOr, roundToTenth } from '../../model/numeric';
import { canSplitAt, firstFreeStartAfter, fitsOnTrack, MIN_CLIP_DURATION } from '../../model/timeline/timelineGeometry';
import {
  DEFAULT_CLIP_DURATION,
  type EffectClip,
  type OverlayClip,
  type AudioClipFlags,
  type AudioClipOptions,
  type SceneEffectKind,
  type SelectedItem,
  type TimelineTrack,
} from '../../model/timeline/timelineModel';
import {
  kindOfSelection,
  nonBlankText,
  SELECTION_TYPE_OF,
  sortClipsByStart,
  trackHoldingClip,
  tracksByKind,
  withoutExtension,
  type ClipOfKind,
  type TrackKind,
  type TrackLists,
} from './trackKinds';

/** The longest clip the add operations make, in seconds. */
export const MAX_ADDED_CLIP_DURATION = 3600;
export const DEFAULT_EFFECT_INTENSITY = 0.7;
export const SUBTITLE_CUE_DURATION = 3;
const SUBTITLE_NAME_LENGTH = 24;
const SCENE_EFFECTS: readonly SceneEffectKind[] = ['rain', 'snow', 'night'];

/** What the operations read of a project asset. */
export interface TimelineAsset {
  id: string;
  kind?: unknown;
  name?: unknown;
  duration?: unknown;
  sourcePath?: unknown;
}

export interface NewTrackId {
  id: string;
  name: string;
}

export interface OverlayClipOptions {
  start?: number;
  duration?: number;
  trackId?: string;
  name?: string;
  labelField?: string;
  labelMode?: unknown;
  labelText?: unknown;
  style?: unknown;
  animation?: unknown;
}

export interface EffectClipOptions {
  start?: number;
  duration?: number;
  name?: string;
  effect?: unknown;
  intensity?: number;
}

/** The overlay catalogue's defaults for a new overlay clip, under which the given style and animation are merged. */
export interface OverlayClipDefaults {
  /** The default style for the asset's kind and geometry. */
  style(asset: TimelineAsset): OverlayStyle;
  animation(): OverlayAnimation;
}

export interface TimelineTrackDeps extends TrackLists {
  assets: readonly TimelineAsset[];
  createOverlayClipId(): string;
  createScreenClipId(): string;
  createEffectClipId(): string;
  createAudioClipId(): string;
  createOverlayTrackId(): NewTrackId;
  createScreenTrackId(): NewTrackId;
  createEffectTrackId(): NewTrackId;
  createAudioTrackId(): NewTrackId;
  getCurrentTimelineTime(): number;
  getTimelineDuration(): number;
  getSelectedItem(): SelectedItem | null;
  setSelectedItem(item: SelectedItem | null): void;
  renderTimeline(): void;
  renderInspector(): void;
  createOverlayEntitiesForClip(clip: OverlayClip): Promise<unknown> | unknown;
  removeOverlayEntities(clipId: string): void;
  updateOverlayVisibility(time: number): void;
  focusOverlayClipEntities(clip: OverlayClip): Promise<unknown> | unknown;
  defaultOverlayLabelStyle(): unknown;
  overlayDefaults: OverlayClipDefaults;
  updateSceneEffects(time: number): void;
  refreshExportSummary(): void;
  warmAudioWaveform(asset: TimelineAsset): void;
  /** Splits cues into single-line cues sorted by start. */
  splitSubtitleCues(cues: readonly SubtitleCue[]): SubtitleCue[];
  markProjectChanged(label: string): void;
  setStatus(text: string): void;
  t(key: string): string;
}

type NewClip<K extends TrackKind> = Omit<ClipOfKind[K], 'id' | 'trackId'>;

export function timelineTrackController(deps: TimelineTrackDeps) {
  const tracks = tracksByKind(deps);
  const { t } = deps;
  const createTrackId: Record<TrackKind, () => NewTrackId> = {
    overlay: () => deps.createOverlayTrackId(),
    screen: () => deps.createScreenTrackId(),
    effect: () => deps.createEffectTrackId(),
    audio: () => deps.createAudioTrackId(),
  };
  const createClipId: Record<TrackKind, () => string> = {
    overlay: () => deps.createOverlayClipId(),
    screen: () => deps.createScreenClipId(),
    effect: () => deps.createEffectClipId(),
    audio: () => deps.createAudioClipId(),
  };
  const findAsset = (id: string) => deps.assets.find((asset) => asset.id === id);
  const playhead = () => deps.getCurrentTimelineTime();
  const select = (kind: TrackKind, id: string) => deps.setSelectedItem({ type: SELECTION_TYPE_OF[kind], id });
  const finish = (status: string, label: string = status) => {
    deps.setStatus(status);
    deps.markProjectChanged(label);
  };

  function createTrack<K extends TrackKind>(kind: K, markChanged = true): TimelineTrack<ClipOfKind[K]> {
    const { id, name } = createTrackId[kind]();
    const track: TimelineTrack<ClipOfKind[K]> = { id, name, visible: true, locked: false, clips: [] };
    const list: TimelineTrack<ClipOfKind[K]>[] = tracks[kind];
    list.push(track);
    deps.renderTimeline();
    deps.setStatus(`Created ${name}`);
    if (markChanged) deps.markProjectChanged(`Created ${name}`);
    return track;
  }

  function findAvailableTrack<K extends TrackKind>(kind: K, start: number, duration: number) {
    const list: TimelineTrack<ClipOfKind[K]>[] = tracks[kind];
    return list.find((track) => !track.locked && fitsOnTrack(track, start, duration)) ?? null;
  }

  /** The named track when it takes the interval, else the first free one, else a new one. */
  function chooseTrack<K extends TrackKind>(kind: K, start: number, duration: number, trackId?: string) {
    if (trackId) {
      const list: TimelineTrack<ClipOfKind[K]>[] = tracks[kind];
      const named = list.find((track) => track.id === trackId);
      if (named && !named.locked && fitsOnTrack(named, start, duration)) return named;
    }
    return findAvailableTrack(kind, start, duration) ?? createTrack(kind, false);
  }

  /** Start and duration of an added clip: at the playhead inside the project, 5 s by default, on the 0.1 s grid. */
  function timing(given: { start?: unknown; duration?: unknown }) {
    const projectDuration = deps.getTimelineDuration();
    const start = roundToTenth(clamp(finiteOr(given.start ?? playhead(), 0), 0, projectDuration));
    const duration = clamp(roundToTenth(finiteOr(given.duration ?? DEFAULT_CLIP_DURATION, MIN_CLIP_DURATION)), MIN_CLIP_DURATION, MAX_ADDED_CLIP_DURATION);
    return { start, duration };
  }

  /** Appends a new clip to the chosen track of its kind and selects it. */
  function place<K extends TrackKind>(
    kind: K,
    record: NewClip<K>,
    trackId?: string,
    selectIt = true,
  ): { clip: ClipOfKind[K]; track: TimelineTrack<ClipOfKind[K]> } {
    const track = chooseTrack(kind, record.start, record.duration, trackId);
    const clip = { ...record, id: createClipId[kind](), trackId: track.id } as ClipOfKind[K];
    track.clips.push(clip);
    if (selectIt) select(kind, clip.id);
    return { clip, track };
  }

  async function addAssetToOverlayWithOptions(assetId: string, options: OverlayClipOptions = {}): Promise<OverlayClip | null> {
    const asset = findAsset(assetId);
    if (!asset || asset.kind === 'audio') return null;
    const { start, duration } = timing(options);
    const record: NewClip<'overlay'> = {
      assetId,
      name: nonBlankText(options.name) ?? withoutExtension(asset.name),
      start,
      duration,
      visible: true,
      labelField: typeof options.labelField === 'string' ? options.labelField : '',
      ...(options.labelMode !== undefined ? { labelMode: options.labelMode } : {}),
      ...(options.labelText !== undefined ? { labelText: options.labelText } : {}),
      labelStyle: deps.defaultOverlayLabelStyle(),
      style: mergeOverlayStyle(options.style, deps.overlayDefaults.style(asset)),
      animation: mergeOverlayAnimation(options.animation, deps.overlayDefaults.animation()),
    };
    const { clip, track } = place('overlay', record, options.trackId);
    deps.renderTimeline();
    deps.renderInspector();
    await deps.createOverlayEntitiesForClip(clip);
    deps.updateOverlayVisibility(playhead());
    void Promise.resolve(deps.focusOverlayClipEntities(clip)).catch(() => undefined);
    finish(`Added ${clip.name} to ${track.name}`, `Added ${clip.name}`);
    return clip;
  }

  function addAssetToAudioWithOptions(assetId: string, options: AudioClipOptions = {}, flags: AudioClipFlags = {}): AudioClip | null {
    const asset = findAsset(assetId);
    if (!asset || asset.kind !== 'audio') return null;
    const selectIt = flags.select ?? true;
    const announce = flags.announce ?? true;
    const source = Math.max(MIN_CLIP_DURATION, roundToTenth(finiteOr(asset.duration, DEFAULT_CLIP_DURATION)));
    const { start, duration: given } = timing(options);
    const duration = options.duration === undefined ? source : clamp(given, MIN_CLIP_DURATION, Math.max(MIN_CLIP_DURATION, source));
    const record: NewClip<'audio'> = {
      assetId,
      name: nonBlankText(options.name) ?? withoutExtension(asset.name),
      start,
      duration,
      visible: true,
      offset: clamp(finiteOr(options.offset, 0), 0, Math.max(0, source - MIN_CLIP_DURATION)),
      volume: clamp(finiteOr(options.volume, 1), 0, 2),
      fadeIn: clamp(finiteOr(options.fadeIn, 0), 0, duration),
      fadeOut: clamp(finiteOr(options.fadeOut, 0), 0, duration),
    };
    const { clip, track } = place('audio', record, options.trackId, selectIt);
    deps.renderTimeline();
    if (selectIt) deps.renderInspector();
    deps.refreshExportSummary();
    deps.warmAudioWaveform(asset);
    if (announce) finish(`Added ${clip.name} to ${track.name}`, `Added audio ${clip.name}`);
    return clip;
  }

  function addSceneEffectClipWithOptions(options: EffectClipOptions = {}): EffectClip {
    const effect = SCENE_EFFECTS.find((kind) => kind === options.effect) ?? 'rain';
    const record: NewClip<'effect'> = {
      ...timing(options),
      name: nonBlankText(options.name) ?? t(effect),
      visible: true,
      effect,
      intensity: clamp(finiteOr(options.intensity, DEFAULT_EFFECT_INTENSITY), 0.05, 1),
    };
    const { clip } = place('effect', record);
    deps.renderTimeline();
    deps.renderInspector();
    deps.updateSceneEffects(playhead());
    finish(`Added ${clip.name} effect`);
    return clip;
  }

  /** An on-screen element at the playhead, 5 s long. */
  function addScreenClip(record: Omit<NewClip<'screen'>, 'start' | 'duration' | 'visible'>): ScreenClip {
    const { clip } = place('screen', { ...timing({}), visible: true, ...record });
    deps.renderTimeline();
    deps.renderInspector();
    deps.refreshExportSummary();
    finish(`Added ${clip.name}`);
    return clip;
  }

  function addScreenTextClip(): ScreenClip {
    const name = t('screenText');
    return addScreenClip({
      type: 'text',
      name,
      transform: defaultScreenTransforms.text(),
      textStyle: { ...defaultScreenTextStyle(), text: name },
      textAnimation: defaultTextAnimation(),
    });
  }

  function addScreenTableClip(): ScreenClip {
    return addScreenClip({
      type: 'table',
      name: t('screenTable'),
      transform: defaultScreenTransforms.table(),
      tableData: sampleTableData(),
      tableStyle: defaultTableStyle(),
    });
  }

  function addScreenChartClip(): ScreenClip {
    const name = t('screenChart');
    return addScreenClip({
      type: 'chart',
      name,
      transform: defaultScreenTransforms.chart(),
      chartData: sampleChartData(),
      chartStyle: { ...defaultChartStyle(), title: name },
    });
  }

  function addAssetToScreenImage(assetId: string): ScreenClip | null {
    const asset = findAsset(assetId);
    if (!asset || asset.kind !== 'image') return null;
    return addScreenClip({
      type: 'image',
      name: withoutExtension(asset.name),
      transform: defaultScreenTransforms.image(),
      imageStyle: { assetId },
    });
  }

  function subtitleTrack(): TimelineTrack<ScreenClip> {
    const name = t('subtitleTrack');
    const existing = tracks.screen.find((track) => track.name === name && !track.locked);
    if (existing) return existing;
    const created = createTrack('screen', false);
    created.name = name;
    return created;
  }

  function addSubtitleClips(cues: readonly SubtitleCue[]): ScreenClip[] {
    const lines = cues.length > 0 ? deps.splitSubtitleCues(cues) : [];
    const created: ScreenClip[] = [];
    if (lines.length > 0) {
      const projectDuration = deps.getTimelineDuration();
      const track = subtitleTrack();
      for (const cue of lines) {
        const start = roundToTenth(clamp(finiteOr(cue.start, 0), 0, projectDuration));
        const next = track.clips.reduce((earliest, clip) => (clip.start > start ? Math.min(earliest, clip.start) : earliest), projectDuration);
        const room = Math.max(MIN_CLIP_DURATION, Math.min(projectDuration, next) - start);
        const text = nonBlankText(cue.narrationText) ?? (typeof cue.text === 'string' ? cue.text.trim() : '');
        const clip: ScreenClip = {
          id: deps.createScreenClipId(),
          trackId: track.id,
          type: 'text',
          role: 'subtitle',
          narrationText: text,
          name: Array.from(text.replace(/\s+/g, ' ')).slice(0, SUBTITLE_NAME_LENGTH).join(''),
          start,
          duration: clamp(roundToTenth(finiteOr(cue.duration, MIN_CLIP_DURATION)), MIN_CLIP_DURATION, room),
          visible: true,
          transform: subtitleTransform(),
          textStyle: {
            ...defaultScreenTextStyle(),
            text,
            fontSize: 36,
            fontWeight: 700,
            showBackground: false,
            backgroundOpacity: 0,
            outlineWidth: 2,
          },
          textAnimation: defaultTextAnimation(),
        };
        track.clips.push(clip);
        sortClipsByStart(track.clips);
        created.push(clip);
      }
      select('screen', created[0].id);
      deps.renderTimeline();
      deps.renderInspector();
      deps.refreshExportSummary();
    }
    const status = created.length === 1 ? t('subtitleAdded') : `${t('subtitlesImported')} ${created.length}`;
    deps.setStatus(status);
    if (created.length > 0) deps.markProjectChanged(status);
    return created;
  }

  function addSubtitleClip(cue: Partial<SubtitleCue> = {}): ScreenClip | null {
    return (
      addSubtitleClips([
        {
          start: cue.start ?? playhead(),
          duration: cue.duration ?? SUBTITLE_CUE_DURATION,
          text: cue.text ?? t('subtitlePlaceholder'),
        },
      ])[0] ?? null
    );
  }

  /** The selected clip with its kind and track; null without one. */
  function selectedClip() {
    const selection = deps.getSelectedItem();
    const kind = kindOfSelection(selection?.type);
    if (!selection || !kind) return null;
    const track = trackHoldingClip(tracks, kind, selection.id);
    const clip = track?.clips.find((candidate) => candidate.id === selection.id);
    return { kind, track, clip };
  }

  async function duplicateSelectedTimelineClip(): Promise<void> {
    const selected = selectedClip();
    if (!selected) {
      deps.setStatus(t('selectClipToDuplicate'));
      return;
    }
    const { kind, track, clip } = selected;
    if (!track || !clip) return;
    if (track.locked) {
      deps.setStatus(`${track.name} ${t('trackLockedCannotDuplicate')}`);
      return;
    }
    const copy: ClipOfKind[typeof kind] = {
      ...structuredClone(clip),
      id: createClipId[kind](),
      name: `${clip.name} ${t('copySuffix')}`,
      start: firstFreeStartAfter(track.clips, clip.start + clip.duration, clip.duration),
    };
    track.clips.push(copy);
    sortClipsByStart(track.clips);
    select(kind, copy.id);
    deps.renderTimeline();
    deps.renderInspector();
    if (kind === 'overlay') {
      await deps.createOverlayEntitiesForClip(copy as OverlayClip);
      deps.updateOverlayVisibility(playhead());
    } else if (kind === 'effect') deps.updateSceneEffects(playhead());
    else {
      deps.refreshExportSummary();
      if (kind === 'audio') {
        const asset = findAsset((copy as AudioClip).assetId);
        if (asset) deps.warmAudioWaveform(asset);
      }
    }
    finish(`${t('duplicatedClip')}: ${copy.name}`);
  }

  async function splitSelectedTimelineClip(): Promise<void> {
    const selected = selectedClip();
    if (!selected || (selected.kind !== 'overlay' && selected.kind !== 'audio')) {
      deps.setStatus(t('selectSplittableClip'));
      return;
    }
    const time = roundToTenth(playhead());
    const { track, clip } = selected;
    if (!track || !clip) return;
    if (track.locked) {
      deps.setStatus(`${track.name} ${t('trackLockedCannotSplit')}`);
      return;
    }
    if (!canSplitAt(clip, time)) {
      deps.setStatus(t('movePlayheadInsideClip'));
      return;
    }
    if (selected.kind === 'overlay') await splitOverlayClip(track as TimelineTrack<OverlayClip>, clip as OverlayClip, time);
    else splitAudioClip(track as TimelineTrack<AudioClip>, clip as AudioClip, time);
    finish(`${t('splitClipComplete')}: ${clip.name}`);
  }

  // The second half continues the animation where the first half stops.
  async function splitOverlayClip(track: TimelineTrack<OverlayClip>, clip: OverlayClip, time: number): Promise<void> {
    const left = roundToTenth(time - clip.start);
    const right = roundToTenth(clip.duration - left);
    const source = typeof clip.animationSourceDuration === 'number' ? clip.animationSourceDuration : clip.duration;
    const offset = typeof clip.animationOffset === 'number' ? clip.animationOffset : 0;
    const second: OverlayClip = {
      ...structuredClone(clip),
      id: deps.createOverlayClipId(),
      start: time,
      duration: right,
      animationOffset: offset + left,
      animationSourceDuration: source,
    };
    Object.assign(clip, { duration: left, animationOffset: offset, animationSourceDuration: source });
    if (typeof clip.labelVisibleDuration === 'number') {
      second.labelVisibleDuration = Math.max(0, clip.labelVisibleDuration - left);
      clip.labelVisibleDuration = Math.min(clip.labelVisibleDuration, left);
    }
    track.clips.push(second);
    sortClipsByStart(track.clips);
    deps.removeOverlayEntities(clip.id);
    await Promise.all([deps.createOverlayEntitiesForClip(clip), deps.createOverlayEntitiesForClip(second)]);
    select('overlay', second.id);
    deps.renderTimeline();
    deps.renderInspector();
    deps.updateOverlayVisibility(playhead());
  }

  // The second half plays on from the same point of the source.
  function splitAudioClip(track: TimelineTrack<AudioClip>, clip: AudioClip, time: number): void {
    const used = roundToTenth(time - clip.start);
    const duration = roundToTenth(clip.duration - used);
    const second: AudioClip = {
      ...structuredClone(clip),
      id: deps.createAudioClipId(),
      start: time,
      duration,
      offset: roundToTenth(clip.offset + used),
      fadeIn: 0,
      fadeOut: Math.min(clip.fadeOut, duration),
    };
    Object.assign(clip, { duration: used, fadeOut: 0, fadeIn: Math.min(clip.fadeIn, used) });
    track.clips.push(second);
    sortClipsByStart(track.clips);
    select('audio', second.id);
    deps.renderTimeline();
    deps.renderInspector();
    deps.refreshExportSummary();
  }

  const canPlace = (track: Pick<TimelineTrack, 'clips'>, start: number, duration: number, ignoreId?: string) =>
    fitsOnTrack(track, start, duration, ignoreId);

  return {
    createOverlayTrack: (markChanged = true) => createTrack('overlay', markChanged),
    createScreenTrack: (markChanged = true) => createTrack('screen', markChanged),
    createSceneEffectTrack: (markChanged = true) => createTrack('effect', markChanged),
    createAudioTrack: (markChanged = true) => createTrack('audio', markChanged),

    /** Audio goes to an audio track, an image onto the screen, everything else onto the globe. */
    addAssetToTimeline(assetId: string): void {
      const asset = findAsset(assetId);
      if (!asset) return;
      if (asset.kind === 'audio') addAssetToAudioWithOptions(assetId);
      else if (asset.kind === 'image') addAssetToScreenImage(assetId);
      else void addAssetToOverlayWithOptions(assetId);
    },
    addAssetToOverlay: async (assetId: string): Promise<void> => void (await addAssetToOverlayWithOptions(assetId)),
    addAssetToOverlayWithOptions,
    addAssetToAudio: (assetId: string): void => void addAssetToAudioWithOptions(assetId),
    addAssetToAudioWithOptions,
    addAssetToScreenImage,
    addScreenTextClip,
    addScreenTableClip,
    addScreenChartClip,
    addSubtitleClip,
    addSubtitleClips,
    addSceneEffectClip: (): void => void addSceneEffectClipWithOptions({ effect: 'rain' }),
    addSceneEffectClipWithOptions,
    duplicateSelectedTimelineClip,
    splitSelectedTimelineClip,

    canPlaceClipOnTrack: (track: TimelineTrack<OverlayClip>, start: number, duration: number, ignoreId?: string) =>
      canPlace(track, start, duration, ignoreId),
    canPlaceScreenClipOnTrack: (track: TimelineTrack<ScreenClip>, start: number, duration: number, ignoreId?: string) =>
      canPlace(track, start, duration, ignoreId),
    canPlaceEffectClipOnTrack: (track: TimelineTrack<EffectClip>, start: number, duration: number) => canPlace(track, start, duration),
    canPlaceAudioClipOnTrack: (track: TimelineTrack<AudioClip>, start: number, duration: number) => canPlace(track, start, duration),
    findAvailableOverlayTrack: (start: number, duration: number) => findAvailableTrack('overlay', start, duration),
    findAvailableScreenTrack: (start: number, duration: number) => findAvailableTrack('screen', start, duration),
    findAvailableEffectTrack: (start: number, duration: number) => findAvailableTrack('effect', start, duration),
    findAvailableAudioTrack: (start: number, duration: number) => findAvailableTrack('audio', start, duration),
  };
}

export type TimelineTrackController = ReturnType<typeof timelineTrackController>;
