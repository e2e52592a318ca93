// Builds the one subtitle track and the one narration track from the locked
// script in a single step: old subtitles and narration go, the script's texts
// become single-line subtitles, every one is spoken, and the speech sets the
// timing of every shot. Any failure puts the media lists back as they were.
import type { EditingCommandContext } from '../editing/editingContext';
import { commandError, commandOk, thrownText, type EditorCommand } from '../registry/editorCommand';
import { enumSchema, numberSchema, objectSchema, stringSchema } from '../registry/jsonSchema';
import { productionCommand } from './productionCommands';
import { nextProductionRevision, readProductionState, seconds1, type ProductionState } from './productionState';

export const NARRATION_TRACK = '字幕朗读';

export type NarrationBuildContext = Pick<
  EditingCommandContext,
  'assets' | 'audioTracks' | 'screenTracks' | 'getDuration' | 'addSubtitleClips' | 'generateNarration' | 'getProduction' | 'setProduction' | 'syncProductionMediaState'
> & { now?(): Date };

const isNarrationTrackName = (name: string) => /字幕朗读|narration/i.test(name);
const isNarrationClipName = (name: string) => /朗读音频|narration/i.test(name);
const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** The script token the narration revision builds on. */
export function scriptToken(state: ProductionState): string {
  return state.scriptRevision ?? `legacy-${state.revision}:${state.storyboard?.shots.length ?? 0}`;
}

/** Keeps the entries that pass, in the same list object (the studio shares its lists). */
function keepOnly<T>(list: T[], keep: (entry: T) => boolean): void {
  list.splice(0, list.length, ...list.filter(keep));
}

/** Empties the subtitles and the narration, leaving one unlocked narration track. */
function clearNarration(ctx: NarrationBuildContext): void {
  const collected = new Set<string>();
  for (const track of ctx.screenTracks) for (const clip of track.clips) if (clip.narrationAssetId) collected.add(clip.narrationAssetId);
  for (const track of ctx.audioTracks) {
    for (const clip of track.clips) if (isNarrationTrackName(track.name) || isNarrationClipName(clip.name)) collected.add(clip.assetId);
  }
  for (const track of ctx.screenTracks) keepOnly(track.clips, (clip) => clip.role !== 'subtitle');
  for (const track of ctx.audioTracks) keepOnly(track.clips, (clip) => !collected.has(clip.assetId));
  const narrationTracks = ctx.audioTracks.filter((track) => isNarrationTrackName(track.name));
  if (narrationTracks.length) {
    narrationTracks[0].name = NARRATION_TRACK;
    narrationTracks[0].locked = false;
    const extra = new Set(narrationTracks.slice(1));
    keepOnly(ctx.audioTracks, (track) => !extra.has(track));
  }
  keepOnly(ctx.assets, (asset) => !collected.has(asset.id));
}

export function narrationBuildCommand(ctx: NarrationBuildContext): EditorCommand {
  return productionCommand(
    'production_build_narration',
    '原子化构建字幕与朗读',
    '在完整文案通过校验后，一次性重建唯一字幕轨和唯一朗读轨。系统自动拆分单行字幕并批量生成TTS；任意片段失败会恢复执行前状态。完整视频制作必须使用本命令，禁止逐个移动字幕或朗读片段对时。',
    objectSchema({
      provider: enumSchema(['aliyun-cosyvoice', 'minimax-speech']),
      voice: stringSchema(),
      speed: numberSchema(0.5, 2),
      volume: numberSchema(0.1, 2),
      pitch: numberSchema(0.5, 1.5),
    }),
    async (params) => {
      const state = readProductionState(ctx.getProduction());
      if (!state?.storyboard) return commandError('validation_failed', '请先完成并校验完整文案分镜');
      const token = scriptToken(state);
      const cues = state.storyboard.shots.flatMap((shot) => {
        const text = (shot.narrationText ?? '').trim() || (shot.subtitleText ?? '').trim();
        return text ? [{ start: shot.start, duration: shot.duration, text, narrationText: text }] : [];
      });
      if (!cues.length) return commandError('validation_failed', '分镜中没有可生成的旁白文案');

      const snapshot = { assets: structuredClone(ctx.assets), audioTracks: structuredClone(ctx.audioTracks), screenTracks: structuredClone(ctx.screenTracks) };
      try {
        clearNarration(ctx);
        const clips = ctx.addSubtitleClips(cues);
        if (!clips.length) throw new Error('字幕拆分后为空');
        const result = await ctx.generateNarration({
          clipId: clips[0].id,
          scope: 'all',
          ...(typeof params.provider === 'string' ? { provider: params.provider } : {}),
          ...(typeof params.voice === 'string' ? { voice: params.voice } : {}),
          ...(finite(params.speed) ? { speed: params.speed } : {}),
          ...(finite(params.volume) ? { volume: params.volume } : {}),
          ...(finite(params.pitch) ? { pitch: params.pitch } : {}),
        });
        if (result.failed > 0 || result.generated !== clips.length) {
          throw new Error(result.firstError || `仅成功生成 ${result.generated}/${clips.length} 段朗读`);
        }
        const timings = result.shotTimings ?? [];
        const timelineDuration = finite(result.timelineDuration) ? result.timelineDuration : undefined;
        const narrationRevision = `${token}:${clips.length}:${timelineDuration ?? 'manual'}`;
        const { visualRevision: _visual, musicRevision: _music, review: _review, ...kept } = nextProductionRevision(state, state.stage, ctx);
        const shots = (kept.storyboard?.shots ?? []).map((shot) => {
          const timing = timings.find((entry) => entry.shotId === shot.id);
          return timing ? { ...shot, start: timing.start, duration: timing.duration } : shot;
        });
        const next: ProductionState = {
          ...kept,
          ...(kept.storyboard ? { storyboard: { ...kept.storyboard, shots } } : {}),
          ...(kept.brief && timelineDuration !== undefined ? { brief: { ...kept.brief, duration: timelineDuration } } : {}),
          scriptRevision: token,
          narrationRevision,
          workflowPhase: 'narration',
        };
        ctx.setProduction(next);
        ctx.syncProductionMediaState();
        const clipIds = clips.map((clip) => clip.id);
        return commandOk(
          `字幕与朗读时间轴已原子化构建：${clips.length} 段，总时长 ${seconds1(timelineDuration ?? ctx.getDuration())} 秒`,
          { clipIds, narrationRevision, timelineDuration, shotTimings: structuredClone(timings) },
          clipIds,
        );
      } catch (error) {
        ctx.assets.splice(0, ctx.assets.length, ...snapshot.assets);
        ctx.audioTracks.splice(0, ctx.audioTracks.length, ...snapshot.audioTracks);
        ctx.screenTracks.splice(0, ctx.screenTracks.length, ...snapshot.screenTracks);
        ctx.syncProductionMediaState();
        return commandError('execution_failed', `字幕与朗读构建失败，已恢复原状态：${thrownText(error)}`);
      }
    },
  );
}
