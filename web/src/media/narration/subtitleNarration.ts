// Speaks subtitles aloud: synthesises each subtitle's text through the back
// end (three at a time), measures the audio, fits the subtitle to it (or lays a
// whole storyboard back to back), stores the audio as a project asset and lays
// it on the narration track under its subtitle.
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { ProjectAsset, SavedAsset } from '../../model/projectAsset';
import type { ScreenClip } from '../../model/screen/screenElements';
import type { AudioClipFlags, AudioClipOptions, TimelineTrack } from '../../model/timeline/timelineModel';
import { errorText } from '../../bridge/errorText';
import { formatSecondsLabel } from '../../model/numeric';
import {
  fitNarrationToRoom,
  mapWithConcurrency,
  retimeShotsToNarration,
  type ShotTiming,
  type StoryboardShot,
  type SubtitleTiming,
} from '../../model/narrationTiming';
import { narrationOptionsFromSettings, type NarrationOptions, type NarrationRequest, type NarrationResult, type NarrationScope } from '../../kit/settings/narrationRequest';
import type { TtsSettings } from '../../kit/settings/serviceCredentials';

/** The audio track narration lands on; the same name in every language. */
export const NARRATION_TRACK_NAME = '字幕朗读';
export const NARRATION_CONCURRENCY = 3;
/** How long one narration file's length may take to read before that subtitle fails. */
export const NARRATION_DURATION_TIMEOUT_MS = 15_000;

export interface SubtitleNarrationDeps {
  assets: ProjectAsset[];
  screenTracks: TimelineTrack<ScreenClip>[];
  audioTracks: TimelineTrack<AudioClip>[];
  t(key: string): string;
  setStatus(text: string): void;
  getCurrentProjectPath(): string | null;
  createAssetId(): string;
  getTimelineDuration(): number;
  /** The production's storyboard shots, or nothing when the project has no storyboard. */
  getStoryboardShots(): StoryboardShot[] | null;
  applyProjectDurationSeconds(seconds: number): void;
  /** A new empty audio track; marks nothing changed. */
  createAudioTrack(): TimelineTrack<AudioClip>;
  addAssetToAudioWithOptions(assetId: string, options: AudioClipOptions, flags: AudioClipFlags): AudioClip | null;
  invokeCommand<T>(name: string, args: Record<string, unknown>): Promise<T>;
  readAudioDuration(path: string): Promise<number | undefined>;
  /** Pushes the asset list and the tracks to the store and redraws the library, timeline and inspector. */
  syncViews(): void;
  /** Records one history step and marks the project changed. */
  markProjectChanged(label: string): void;
  /** The stored speech settings, read afresh at every use. */
  readTtsSettings(): Promise<TtsSettings>;
  logError?(message: string, cause: unknown): void;
  durationTimeoutMs?: number;
}

/** A narration asked for by name of provider and voice, the rest from the speech settings. */
type Outcome = { ok: true; text: string; path: string; audio: number } | { ok: false; error: string };


/** The value of `promise`, or nothing once `ms` have passed. */
function withinTime<T>(promise: Promise<T>, ms: number): Promise<T | undefined> {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => resolve(undefined), ms);
    promise.then(
      (value) => (clearTimeout(timer), resolve(value)),
      (error: unknown) => (clearTimeout(timer), reject(error)),
    );
  });
}

const isSubtitle = (clip: ScreenClip) => clip.role === 'subtitle';

export function subtitleNarration(deps: SubtitleNarrationDeps) {
  const { t } = deps;
  const subtitleName = (clip: ScreenClip) => clip.name || t('subtitle');
  const fail = (text: string): never => {
    deps.setStatus(text);
    throw new Error(text);
  };
  const findSubtitle = (clipId: string) => {
    for (const track of deps.screenTracks) {
      const clip = track.clips.find((c) => c.id === clipId);
      if (clip) return { clip, track };
    }
    return null;
  };

  async function synthesise(clip: ScreenClip, options: NarrationOptions, projectPath: string): Promise<Outcome> {
    try {
      const text = (clip.textStyle?.text ?? '').trim();
      if (!text) throw new Error(t('subtitleTextEmpty'));
      const saved = await deps.invokeCommand<SavedAsset>('synthesize_speech', {
        request: { ...options, projectPath, text, fileName: `${clip.name || 'subtitle'}-${clip.id}.mp3` },
      });
      const measured = await withinTime(deps.readAudioDuration(saved.path), deps.durationTimeoutMs ?? NARRATION_DURATION_TIMEOUT_MS).catch(() => undefined);
      if (!(typeof measured === 'number' && measured > 0)) throw new Error(`无法读取字幕“${subtitleName(clip)}”的朗读时长`);
      return { ok: true, text, path: saved.path, audio: Math.round(measured * 100) / 100 };
    } catch (error) {
      deps.logError?.(`TTS synthesis failed for subtitle ${clip.id}`, error);
      return { ok: false, error: errorText(error) };
    }
  }

  /** Where each subtitle may run until when it keeps its start. */
  function roomEnds(batch: readonly ScreenClip[], scope: NarrationScope): number[] {
    const end = deps.getTimelineDuration();
    if (scope === 'all') return batch.map((_, i) => batch[i + 1]?.start ?? end);
    // One subtitle never grows over the next subtitle of its own track.
    return batch.map((clip) => {
      const track = deps.screenTracks.find((tr) => tr.id === clip.trackId) ?? findSubtitle(clip.id)?.track;
      const later = (track?.clips ?? []).filter((c) => c.id !== clip.id && isSubtitle(c) && c.start > clip.start + 1e-9).map((c) => c.start);
      return Math.min(end, ...later);
    });
  }

  function removeNarration(assetId: string): void {
    for (const track of deps.audioTracks) {
      for (let i = track.clips.length - 1; i >= 0; i -= 1) if (track.clips[i]?.assetId === assetId) track.clips.splice(i, 1);
    }
    const index = deps.assets.findIndex((a) => a.id === assetId);
    if (index >= 0) deps.assets.splice(index, 1);
  }

  async function generateSubtitleNarration(
    clipId: string,
    options: NarrationOptions,
    scope: NarrationScope = 'clip',
    onProgress?: (completed: number, total: number) => void,
  ): Promise<NarrationResult> {
    const chosen = findSubtitle(clipId)?.clip;
    if (!chosen || !isSubtitle(chosen)) fail(t('subtitleTextEmpty'));
    if (!options.apiKey?.trim()) fail(t('ttsApiKeyMissing'));
    const projectPath = deps.getCurrentProjectPath();
    if (!projectPath) return fail('Save the project before generating narration');

    const batch = (scope === 'all' ? deps.screenTracks.flatMap((track) => track.clips.filter(isSubtitle)) : [chosen as ScreenClip]).sort(
      (a, b) => a.start - b.start,
    );
    const total = batch.length;
    let completed = 0;
    onProgress?.(0, total);
    deps.setStatus(`${t('generatingNarration')} 0/${total}`);
    const outcomes = await mapWithConcurrency(batch, NARRATION_CONCURRENCY, async (clip) => {
      const outcome = await synthesise(clip, options, projectPath);
      completed += 1;
      deps.setStatus(`${t('generatingNarration')} ${completed}/${total}`);
      onProgress?.(completed, total);
      return outcome;
    });

    // Timing: the whole storyboard re-timed, or each subtitle fitted into its room.
    const timings = new Map<string, SubtitleTiming>();
    const errors = new Map<string, string>();
    let retimed: { shots: ShotTiming[]; timelineDuration: number } | null = null;
    const shots = scope === 'all' ? deps.getStoryboardShots() : null;
    if (shots && outcomes.every((o) => o.ok)) {
      const result = retimeShotsToNarration(
        shots,
        batch.map((clip, i) => {
          const outcome = outcomes[i];
          return { clipId: clip.id, start: clip.start, audio: outcome?.ok ? outcome.audio : 0 };
        }),
      );
      if (result) {
        for (const timing of result.subtitles) timings.set(timing.clipId, timing);
        retimed = { shots: result.shots, timelineDuration: result.timelineDuration };
        deps.applyProjectDurationSeconds(result.timelineDuration);
      }
    }
    if (!retimed) {
      const ends = roomEnds(batch, scope);
      batch.forEach((clip, i) => {
        const outcome = outcomes[i];
        if (!outcome?.ok) return;
        const fit = fitNarrationToRoom({ id: clip.id, name: subtitleName(clip), start: clip.start }, outcome.audio, ends[i] ?? clip.start);
        if (fit.ok) timings.set(clip.id, fit.timing);
        else errors.set(clip.id, fit.error);
      });
    }

    // The narration track, created only when something will land on it.
    let narrationTrack = deps.audioTracks.find((track) => track.name === NARRATION_TRACK_NAME);
    const anySuccess = batch.some((clip, i) => outcomes[i]?.ok && !errors.has(clip.id));
    if (anySuccess && !narrationTrack) {
      narrationTrack = deps.createAudioTrack();
      narrationTrack.name = NARRATION_TRACK_NAME;
    }
    if (narrationTrack) narrationTrack.locked = false;

    let generated = 0;
    let failed = 0;
    let firstError: string | undefined;
    const noteFailure = (text: string) => {
      failed += 1;
      firstError ??= text;
    };
    batch.forEach((clip, i) => {
      const outcome = outcomes[i];
      const name = subtitleName(clip);
      if (!outcome) return noteFailure(`字幕“${name}”的朗读生成结果不完整`);
      if (!outcome.ok) return noteFailure(outcome.error);
      const rejected = errors.get(clip.id);
      if (rejected) return noteFailure(rejected);
      const timing = timings.get(clip.id);
      if (!timing || !narrationTrack) return noteFailure(`无法确定字幕“${name}”的朗读时间`);
      if (clip.narrationAssetId) removeNarration(clip.narrationAssetId);
      const asset: ProjectAsset = {
        id: deps.createAssetId(),
        name: `${name}-朗读.mp3`,
        kind: 'audio',
        sizeLabel: formatSecondsLabel(outcome.audio),
        importedAt: t('generated'),
        sourcePath: outcome.path,
        duration: outcome.audio,
      };
      deps.assets.unshift(asset);
      clip.narrationAssetId = asset.id;
      clip.narrationText = outcome.text;
      clip.start = timing.start;
      clip.duration = timing.duration;
      deps.addAssetToAudioWithOptions(
        asset.id,
        { start: timing.start, duration: timing.audioDuration, trackId: narrationTrack.id, name: `${name} · ${t('narrationAudio')}` },
        { select: false, announce: false },
      );
      generated += 1;
    });

    for (const track of deps.screenTracks) track.clips.sort((a, b) => a.start - b.start);
    deps.syncViews();
    if (generated > 0) {
      deps.markProjectChanged(scope === 'all' ? `Generated narration for ${generated} subtitles` : `Generated narration for ${subtitleName(chosen as ScreenClip)}`);
    }
    if (failed === 0) deps.setStatus(scope === 'all' ? `${t('narrationBatchComplete')} ${generated}` : t('narrationGenerated'));
    else deps.setStatus(`${t('narrationBatchPartial')} ${generated}/${total}`);
    if (generated === 0 && firstError) throw new Error(firstError);
    return {
      generated,
      failed,
      ...(firstError !== undefined ? { firstError } : {}),
      ...(retimed ? { shotTimings: retimed.shots, timelineDuration: retimed.timelineDuration } : {}),
    };
  }

  /** The editor commands' road: the options come from the stored speech settings. */
  async function generateNarration(request: NarrationRequest): Promise<NarrationResult> {
    const options = narrationOptionsFromSettings(await deps.readTtsSettings(), request);
    return generateSubtitleNarration(request.clipId, options, request.scope);
  }

  return { generateSubtitleNarration, generateNarration };
}

export type SubtitleNarrationController = ReturnType<typeof subtitleNarration>;
