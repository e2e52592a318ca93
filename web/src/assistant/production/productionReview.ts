// The production review: a structural check, without rendering, that the
// project implements its storyboard. Its rules run in a fixed order and each
// hit adds one issue; only errors keep the production from completing. A plain
// function over the project's state, so the agent loop can run it too.
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { ScreenClip } from '../../model/screen/screenElements';
import { isSingleLineSubtitle } from '../../model/screen/subtitleCues';
import type { CameraKeyframe } from '../../model/keyframes';
import type { EffectClip, OverlayClip, TimelineClip, TimelineTrack } from '../../model/timeline/timelineModel';
import type { CameraShot, ProjectAsset } from '../../model/project/projectTypes';
import type { ShotAnalysis } from '../camera/cameraShots';
import { hasNarratedShot, seconds1, type ProductionState, type ReviewCategory, type ReviewIssue, type ReviewSeverity, type StoryboardShot } from './productionState';

export interface ReviewedProject {
  production: ProductionState;
  /** The timeline duration at the time of the review. */
  duration: number;
  assets: readonly ProjectAsset[];
  keyframes: readonly CameraKeyframe[];
  cameraShots: readonly CameraShot[];
  overlayTracks: readonly TimelineTrack<OverlayClip>[];
  screenTracks: readonly TimelineTrack<ScreenClip>[];
  effectTracks: readonly TimelineTrack<EffectClip>[];
  audioTracks: readonly TimelineTrack<AudioClip>[];
}

const TIME = 0.05;
const end = (clip: { start: number; duration: number }) => clip.start + clip.duration;
const byStart = <T extends { start: number }>(items: readonly T[]) => [...items].sort((a, b) => a.start - b.start);
const isBlank = (text: unknown) => typeof text !== 'string' || text.trim() === '';
const clipName = (clip: { id: string; name?: string }) => clip.name || clip.id;

export type NarrationTailStatus = 'short' | 'balanced' | 'long';

/** Subtitle time left after the narration audio ends, and what it says of the pacing. */
export function narrationTail(subtitleDuration: number, audioDuration: number): { tail: number; status: NarrationTailStatus } {
  const tail = subtitleDuration - audioDuration;
  return { tail, status: tail < -TIME ? 'long' : tail > 0.6 ? 'short' : 'balanced' };
}

/** The shot's tolerance for the end of its subtitles and the length of its camera move. */
const shotTolerance = (shot: StoryboardShot) => Math.max(0.35, 0.05 * shot.duration);

function shotAnalysis(shot: CameraShot): ShotAnalysis | undefined {
  const analysis = shot.analysis;
  if (typeof analysis !== 'object' || analysis === null) return undefined;
  const read = (key: keyof ShotAnalysis) => Reflect.get(analysis, key);
  const warnings = read('warnings');
  return {
    estimatedTargetCoverage: Number(read('estimatedTargetCoverage')),
    maximumLinearSpeed: Number(read('maximumLinearSpeed')),
    maximumAngularSpeed: Number(read('maximumAngularSpeed')),
    durationValid: read('durationValid') !== false,
    continuityPassed: read('continuityPassed') !== false,
    warnings: Array.isArray(warnings) ? warnings.map(String) : [],
  };
}

/** The issues of the project, in the order of the rules. */
export function reviewProduction(project: ReviewedProject, createId: () => string = () => crypto.randomUUID()): ReviewIssue[] {
  const { production, duration: D } = project;
  const issues: ReviewIssue[] = [];
  const add = (severity: ReviewSeverity, category: ReviewCategory, message: string, relatedIds: string[] = []) =>
    issues.push({ id: createId(), severity, category, message, relatedIds });
  const shots = production.storyboard?.shots ?? [];
  const assetById = new Map(project.assets.map((asset) => [asset.id, asset]));

  // Steps of the pipeline.
  if (hasNarratedShot(production) && !production.narrationRevision) add('error', 'audio', '尚未通过原子化字幕与朗读编排');
  if (!production.visualRevision) add('error', 'camera', '尚未根据朗读时间轴编译视觉镜头');
  if (!production.musicRevision) add('error', 'audio', '尚未在最后阶段铺设背景音乐');

  // Clips inside the timeline and apart from each other.
  const trackGroups: [string, readonly TimelineTrack<TimelineClip>[]][] = [
    ['Overlay', project.overlayTracks],
    ['Screen', project.screenTracks],
    ['Effect', project.effectTracks],
    ['Audio', project.audioTracks],
  ];
  for (const [kind, tracks] of trackGroups) {
    for (const track of tracks) {
      const clips = byStart(track.clips);
      clips.forEach((clip, index) => {
        if (clip.start < 0 || end(clip) > D + 0.001) add('error', 'timeline', `${clipName(clip)} 超出工程时长`, [clip.id]);
        const next = clips[index + 1];
        if (next && end(clip) > next.start + 0.001) add('error', 'timeline', `${kind} 轨道存在片段重叠：${clipName(clip)} / ${clipName(next)}`, [clip.id, next.id]);
      });
    }
  }

  for (const requirement of production.assetManifest ?? []) {
    if (requirement.required && !requirement.assetId) add('error', 'asset', `必要素材尚未绑定：${requirement.name}`, [requirement.id]);
  }

  // One subtitle track and one narration track.
  const isSubtitle = (clip: ScreenClip) => clip.role === 'subtitle';
  const subtitleTracks = project.screenTracks.filter((track) => track.clips.some(isSubtitle));
  if (subtitleTracks.length > 1) add('error', 'subtitle', `字幕分散在 ${subtitleTracks.length} 条轨道，必须合并到一条字幕轨`, subtitleTracks.map((track) => track.id));
  const narrationAssetIds = new Set(project.screenTracks.flatMap((track) => track.clips.flatMap((clip) => (clip.narrationAssetId ? [clip.narrationAssetId] : []))));
  const narrationTracks = project.audioTracks.filter((track) => track.clips.some((clip) => narrationAssetIds.has(clip.assetId)));
  if (narrationTracks.length > 1) add('error', 'audio', `字幕朗读分散在 ${narrationTracks.length} 条轨道，必须合并到一条朗读轨`, narrationTracks.map((track) => track.id));

  // Every subtitle against its text, its narration asset and its narration clip.
  const audioClips = project.audioTracks.flatMap((track) => track.clips);
  for (const subtitle of project.screenTracks.flatMap((track) => track.clips.filter(isSubtitle))) {
    const name = clipName(subtitle);
    const text = subtitle.textStyle?.text ?? '';
    if (text.trim() === '') add('error', 'subtitle', `字幕 ${name} 没有文本`, [subtitle.id]);
    else if (!isSingleLineSubtitle(text)) add('error', 'subtitle', `字幕 ${name} 超出单行安全长度或包含换行，必须拆分为短句`, [subtitle.id]);
    const assetId = subtitle.narrationAssetId;
    if (!assetId) continue;
    const asset = assetById.get(assetId);
    if (!asset) add('error', 'audio', `字幕 ${name} 关联的朗读素材不存在`, [subtitle.id]);
    if ((subtitle.narrationText ?? '').trim() !== text.trim()) add('error', 'subtitle', `字幕与朗读文案不一致：${name}`, [subtitle.id, assetId]);
    const spoken = audioClips.find((clip) => clip.assetId === assetId);
    if (spoken) {
      if (Math.abs(spoken.start - subtitle.start) > TIME) add('error', 'audio', `字幕与朗读起点不一致：${name}`, [subtitle.id, spoken.id]);
      if (spoken.duration > subtitle.duration + TIME) add('error', 'audio', `朗读超出字幕 ${seconds1(spoken.duration - subtitle.duration)} 秒：${name}`, [subtitle.id, spoken.id]);
    } else {
      add('error', 'audio', `字幕 ${name} 缺少时间轴朗读片段`, [subtitle.id, assetId]);
    }
    if (asset && typeof asset.duration === 'number' && asset.duration !== 0) {
      const { tail, status } = narrationTail(subtitle.duration, asset.duration);
      if (status === 'short') add('error', 'audio', `字幕在朗读结束后仍停留 ${seconds1(tail)} 秒，节奏过松：${name}`, [subtitle.id, assetId]);
      if (status === 'long') add('error', 'audio', `朗读超出字幕 ${seconds1(-tail)} 秒：${name}`, [subtitle.id, assetId]);
    }
  }

  // Background music from 0 to the end, back to back.
  const isMusicTrack = (track: TimelineTrack<AudioClip>) => /背景音乐|background music/i.test(track.name);
  const music = byStart(
    project.audioTracks.flatMap((track) =>
      track.clips.filter((clip) => isMusicTrack(track) || assetById.get(clip.assetId)?.onlineSource?.category === 'background-music'),
    ),
  );
  if (production.musicRevision && !music.length) add('error', 'audio', '背景音乐阶段已标记完成，但时间轴上没有背景音乐片段');
  let cursor = 0;
  for (const clip of music) {
    if (Math.abs(clip.start - cursor) > TIME) add('error', 'audio', `背景音乐在 ${seconds1(cursor)} 秒处存在空档或重叠`, [clip.id]);
    cursor = end(clip);
    if (cursor > D + TIME) add('error', 'audio', `背景音乐 ${clipName(clip)} 超出工程时长`, [clip.id]);
  }
  if (music.length && Math.abs(cursor - D) > TIME) add('error', 'audio', `背景音乐必须精确覆盖工程时长，当前结束于 ${seconds1(cursor)} 秒`, music.map((clip) => clip.id));

  if (!project.keyframes.length) add('error', 'camera', '工程没有相机关键帧');

  // Every storyboard shot: its subtitles and narration, then its camera shot.
  const subtitles = project.screenTracks.flatMap((track) => track.clips.filter(isSubtitle));
  const keyframeIds = new Set(project.keyframes.map((keyframe) => keyframe.id));
  for (const shot of shots) {
    const shotEnd = shot.start + shot.duration;
    const narrated = !isBlank(shot.narrationText);
    if (narrated) {
      const own = byStart(subtitles.filter((clip) => clip.start >= shot.start - TIME && clip.start < shotEnd - TIME));
      const related = [shot.id, ...own.map((clip) => clip.id)];
      if (!own.length) {
        add('error', 'subtitle', `旁白分镜缺少字幕片段：${shot.purpose}`, [shot.id]);
      } else {
        const lastEnd = Math.max(...own.map(end));
        const broken = own.some((clip, index) => index > 0 && Math.abs(clip.start - end(own[index - 1])) > TIME);
        if (Math.abs(own[0].start - shot.start) > TIME || Math.abs(lastEnd - shotEnd) > shotTolerance(shot) || broken) {
          add('error', 'subtitle', `字幕/朗读未连续覆盖完整镜头：${shot.purpose}`, related);
        }
        const squeeze = (text: string) => text.replace(/\s+/g, '');
        if (squeeze(String(shot.narrationText)) !== squeeze(own.map((clip) => clip.textStyle?.text ?? '').join(''))) {
          add('error', 'subtitle', `字幕片段合并后与旁白文案不一致：${shot.purpose}`, related);
        }
        const silent = own.filter((clip) => !clip.narrationAssetId);
        if (silent.length) add('error', 'audio', `旁白仍有 ${silent.length} 个字幕片段未生成配音：${shot.purpose}`, [shot.id, ...silent.map((clip) => clip.id)]);
      }
    }
    const camera = project.cameraShots.find((candidate) => candidate.storyboardShotId === shot.id);
    if (!camera) {
      add('error', 'camera', `分镜尚未生成镜头：${shot.purpose}`, [shot.id]);
      continue;
    }
    if (!camera.keyframeIds.some((id) => keyframeIds.has(id))) add('error', 'camera', `镜头没有有效关键帧：${camera.name}`, [camera.id]);
    const analysis = shotAnalysis(camera);
    if (!analysis) add('warning', 'camera', `镜头经过手工精修，建议检查运动连续性：${camera.name}`, [camera.id]);
    else if (!analysis.continuityPassed || analysis.estimatedTargetCoverage > 0.95) add('error', 'camera', `${camera.name} 未通过镜头连续性或构图尺度验收`, [camera.id]);
    if (narrated && Math.abs(camera.duration - shot.duration) > shotTolerance(shot)) add('error', 'camera', `镜头运动时长与旁白分镜不一致：${camera.name}`, [shot.id, camera.id]);
    for (const warning of analysis?.warnings ?? []) add('warning', 'camera', `${camera.name}：${warning}`, [camera.id]);
  }

  // Neighbouring camera shots.
  const keyframeById = new Map(project.keyframes.map((keyframe) => [keyframe.id, keyframe]));
  const cameras = byStart(project.cameraShots);
  for (let i = 1; i < cameras.length; i += 1) {
    const [a, b] = [cameras[i - 1], cameras[i]];
    const pair = `${a.name} / ${b.name}`;
    const gap = b.start - end(a);
    if (gap < -TIME) add('error', 'camera', `镜头时间重叠：${pair}`, [a.id, b.id]);
    else if (gap > 2) add('warning', 'camera', `镜头之间存在 ${seconds1(gap)} 秒空档：${pair}`, [a.id, b.id]);
    const from = keyframeById.get(a.keyframeIds.at(-1) ?? '');
    const to = keyframeById.get(b.keyframeIds[0] ?? '');
    if (from && to && b.intent?.transition === 'smooth') {
      const jump = Math.abs(((((to.heading - from.heading + 540) % 360) + 360) % 360) - 180);
      if (jump > 100) add('warning', 'camera', `相邻镜头朝向跳变 ${jump.toFixed(0)}°：${pair}`, [a.id, b.id]);
    }
  }

  if (!shots.length) add('error', 'story', '分镜为空');
  return issues;
}
