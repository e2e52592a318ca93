import { describe, expect, it } from 'vitest';
import { productionFixture } from '../testing/productionFixture';
import { narrationTail, reviewProduction } from './productionReview';
import type { ProductionState } from './productionState';

type Fixture = ReturnType<typeof productionFixture>;
type Edit = (fixture: Fixture, production: ProductionState) => void;

/** A project whose every step was done, edited, then reviewed against a 10 s timeline. */
async function reviewAfter(edit: Edit) {
  const fixture = productionFixture();
  await fixture.runPipeline('production_review_project');
  const production = fixture.production();
  if (!production) throw new Error('no production');
  edit(fixture, production);
  return reviewProduction({ ...fixture.lists, production, duration: 10 }, () => 'issue').map((issue) =>
    issue.severity === 'warning' ? `warning ${issue.message}` : issue.message,
  );
}

const subtitles = (f: Fixture) => f.lists.screenTracks.flatMap((track) => track.clips.filter((clip) => clip.role === 'subtitle'));
const firstSubtitle = (f: Fixture) => subtitles(f)[0];
const narrationClipOf = (f: Fixture, assetId: string | undefined) => f.lists.audioTracks.flatMap((track) => track.clips).find((clip) => clip.assetId === assetId);
const assetOf = (f: Fixture, id: string | undefined) => f.lists.assets.find((asset) => asset.id === id);
const musicTrack = (f: Fixture) => f.lists.audioTracks.find((track) => track.name === '背景音乐')!;
const camera = (f: Fixture, index: number) => f.lists.cameraShots[index];

describe('the review of a finished production', () => {
  it('finds nothing in a project whose every step was done', async () => {
    expect(await reviewAfter(() => undefined)).toEqual([]);
  });

  it.each<[string, Edit, string[]]>([
    // Pipeline steps.
    ['without background music', (f, p) => {
      delete p.musicRevision;
      musicTrack(f).clips.length = 0;
    }, ['尚未在最后阶段铺设背景音乐']],
    ['without narration and visuals', (_f, p) => {
      delete p.narrationRevision;
      delete p.visualRevision;
    }, ['尚未通过原子化字幕与朗读编排', '尚未根据朗读时间轴编译视觉镜头']],
    // Timeline.
    ['overlay clips overlapping and past the end', (f) => {
      const [a, b] = f.lists.overlayTracks[0].clips;
      Object.assign(a, { name: 'A', duration: 4.5 });
      Object.assign(b, { name: 'B', duration: 6.5 });
    }, ['Overlay 轨道存在片段重叠：A / B', 'B 超出工程时长']],
    // Assets.
    ['a required requirement without an asset', (_f, p) => {
      delete p.assetManifest![0].assetId;
    }, ['必要素材尚未绑定：港口航线']],
    // One subtitle track, one narration track.
    ['subtitles on two tracks', (f) => {
      const [track] = f.lists.screenTracks.filter((each) => each.clips.length);
      const moved = track.clips.pop()!;
      f.lists.screenTracks.push({ id: 'screen-extra', name: 'Extra', visible: true, locked: false, clips: [moved] });
    }, ['字幕分散在 2 条轨道，必须合并到一条字幕轨']],
    ['narration on two tracks', (f) => {
      const track = f.lists.audioTracks.find((each) => each.name === '字幕朗读')!;
      const moved = track.clips.pop()!;
      f.lists.audioTracks.push({ id: 'audio-extra', name: 'Voice', visible: true, locked: false, clips: [moved] });
    }, ['字幕朗读分散在 2 条轨道，必须合并到一条朗读轨']],
    // Each subtitle against its narration.
    ['a subtitle with a line break', (f) => {
      const clip = firstSubtitle(f);
      clip.textStyle!.text = '港口从这里\n开始延伸。';
      clip.narrationText = '港口从这里\n开始延伸。';
    }, [`字幕 港口从这里开始延伸。 超出单行安全长度或包含换行，必须拆分为短句`]],
    ['a blank subtitle', (f) => {
      firstSubtitle(f).textStyle!.text = ' ';
    }, ['字幕 港口从这里开始延伸。 没有文本', '字幕与朗读文案不一致：港口从这里开始延伸。', '字幕片段合并后与旁白文案不一致：镜头s1']],
    ['a missing narration asset', (f) => {
      f.lists.assets.splice(f.lists.assets.findIndex((asset) => asset.id === firstSubtitle(f).narrationAssetId), 1);
    }, ['字幕 港口从这里开始延伸。 关联的朗读素材不存在']],
    ['narration text apart from the subtitle', (f) => {
      firstSubtitle(f).narrationText = '别的话';
    }, ['字幕与朗读文案不一致：港口从这里开始延伸。']],
    ['narration starting late', (f) => {
      narrationClipOf(f, firstSubtitle(f).narrationAssetId)!.start += 0.1;
    }, ['字幕与朗读起点不一致：港口从这里开始延伸。']],
    ['narration without its clip', (f) => {
      const clip = narrationClipOf(f, firstSubtitle(f).narrationAssetId)!;
      for (const track of f.lists.audioTracks) track.clips = track.clips.filter((each) => each !== clip);
    }, ['字幕 港口从这里开始延伸。 缺少时间轴朗读片段']],
    ['a subtitle lingering 0.7 s after its narration', (f) => {
      assetOf(f, firstSubtitle(f).narrationAssetId)!.duration = 3.3;
    }, ['字幕在朗读结束后仍停留 0.7 秒，节奏过松：港口从这里开始延伸。']],
    ['narration 0.1 s longer than its subtitle', (f) => {
      const subtitle = firstSubtitle(f);
      assetOf(f, subtitle.narrationAssetId)!.duration = 4.1;
      narrationClipOf(f, subtitle.narrationAssetId)!.duration = 4.1;
    }, ['Audio 轨道存在片段重叠：港口从这里开始延伸。-朗读音频.mp3 / 十年间新的码头沿着海岸线一路向南展开。-朗读音频.mp3', '朗读超出字幕 0.1 秒：港口从这里开始延伸。', '朗读超出字幕 0.1 秒：港口从这里开始延伸。']],
    // Background music.
    ['music with no clip left', (f) => {
      musicTrack(f).clips.length = 0;
    }, ['背景音乐阶段已标记完成，但时间轴上没有背景音乐片段']],
    ['music within 0.05 s of its neighbour', (f) => {
      Object.assign(musicTrack(f).clips[1], { start: 6.03, duration: 3.97 });
    }, []],
    ['a gap in the music', (f) => {
      Object.assign(musicTrack(f).clips[1], { start: 6.2, duration: 3.8 });
    }, ['背景音乐在 6.0 秒处存在空档或重叠']],
    ['music past the end', (f) => {
      musicTrack(f).clips[1].duration = 4.2;
    }, ['music 2 超出工程时长', '背景音乐 music 2 超出工程时长', '背景音乐必须精确覆盖工程时长，当前结束于 10.2 秒']],
    ['music ending early', (f) => {
      musicTrack(f).clips.pop();
    }, ['背景音乐必须精确覆盖工程时长，当前结束于 6.0 秒']],
    // Camera keyframes.
    ['no camera keyframe', (f) => {
      f.lists.keyframes.length = 0;
    }, ['工程没有相机关键帧', '镜头没有有效关键帧：镜头s1', '镜头没有有效关键帧：镜头s2']],
    // Storyboard shots against their subtitles.
    ['a narrated shot without subtitles', (f) => {
      for (const track of f.lists.screenTracks) track.clips = track.clips.filter((clip) => clip.start < 4);
    }, ['旁白分镜缺少字幕片段：镜头s2']],
    ['a 6 s shot 0.4 s longer than its subtitles and camera', (_f, p) => {
      p.storyboard!.shots[1].duration = 6.4;
    }, ['字幕/朗读未连续覆盖完整镜头：镜头s2', '镜头运动时长与旁白分镜不一致：镜头s2']],
    ['a 6 s shot 0.3 s longer, within its tolerance', (_f, p) => {
      p.storyboard!.shots[1].duration = 6.3;
    }, []],
    ['subtitles that no longer tell the script', (f) => {
      const clip = firstSubtitle(f);
      clip.textStyle!.text = '港口';
      clip.narrationText = '港口';
    }, ['字幕片段合并后与旁白文案不一致：镜头s1']],
    ['a subtitle without narration', (f) => {
      delete firstSubtitle(f).narrationAssetId;
    }, ['旁白仍有 1 个字幕片段未生成配音：镜头s1']],
    // Each storyboard shot's camera shot.
    ['a shot without its camera shot', (f) => {
      f.lists.cameraShots.pop();
    }, ['分镜尚未生成镜头：镜头s2']],
    ['a camera shot whose keyframes are gone', (f) => {
      camera(f, 0).keyframeIds = ['gone'];
    }, ['镜头没有有效关键帧：镜头s1']],
    ['a camera shot edited by hand', (f) => {
      delete camera(f, 0).analysis;
    }, ['warning 镜头经过手工精修，建议检查运动连续性：镜头s1']],
    ['a camera shot that failed its continuity check, with warnings', (f) => {
      camera(f, 0).analysis = { estimatedTargetCoverage: 0.5, continuityPassed: false, warnings: ['转向过快', '高度跳变'] };
    }, ['镜头s1 未通过镜头连续性或构图尺度验收', 'warning 镜头s1：转向过快', 'warning 镜头s1：高度跳变']],
    ['a camera shot framed too tightly', (f) => {
      camera(f, 0).analysis = { estimatedTargetCoverage: 0.96, continuityPassed: true, warnings: [] };
    }, ['镜头s1 未通过镜头连续性或构图尺度验收']],
    // Neighbouring camera shots.
    ['camera shots overlapping by 0.1 s', (f) => {
      camera(f, 1).start = 3.9;
    }, ['镜头时间重叠：镜头s1 / 镜头s2']],
    ['camera shots 4 s apart', (f) => {
      camera(f, 0).duration = 0;
    }, ['镜头运动时长与旁白分镜不一致：镜头s1', 'warning 镜头之间存在 4.0 秒空档：镜头s1 / 镜头s2']],
    ['a smooth cut that turns 150°', (f) => {
      const [a, b] = [camera(f, 0), camera(f, 1)];
      const last = f.lists.keyframes.find((key) => key.id === a.keyframeIds.at(-1))!;
      f.lists.keyframes.find((key) => key.id === b.keyframeIds[0])!.heading = (last.heading + 150) % 360;
      b.intent = { ...b.intent, transition: 'smooth' };
    }, ['warning 相邻镜头朝向跳变 150°：镜头s1 / 镜头s2']],
    ['the same turn without a transition in the intent', (f) => {
      const [a, b] = [camera(f, 0), camera(f, 1)];
      const last = f.lists.keyframes.find((key) => key.id === a.keyframeIds.at(-1))!;
      f.lists.keyframes.find((key) => key.id === b.keyframeIds[0])!.heading = (last.heading + 150) % 360;
      delete b.intent.transition;
    }, []],
    // The story.
    ['an empty storyboard', (_f, p) => {
      p.storyboard!.shots = [];
    }, ['分镜为空']],
  ])('%s', async (_name, edit, messages) => {
    expect(await reviewAfter(edit)).toEqual(messages);
  });
});

describe('the narration tail', () => {
  it.each([
    [2.7, 2.0, 'short'],
    [2.5, 2.0, 'balanced'],
    [1.96, 2.0, 'balanced'],
    [1.9, 2.0, 'long'],
  ])('a %s s subtitle over %s s of narration is %s', (subtitle, audio, status) => {
    expect(narrationTail(subtitle, audio).status).toBe(status);
  });
});

describe('the review command', () => {
  it('keeps a production with errors in review and lets a warning complete it', async () => {
    const fixture = productionFixture();
    await fixture.runPipeline('production_review_project');
    const keyframes = fixture.lists.keyframes.splice(0);
    const failed = await fixture.run('production_review_project', {});
    expect(failed).toMatchObject({
      ok: true,
      message: '核对完成，发现 3 项问题',
      data: { stage: 'review', revision: 7, errorCount: 3, warningCount: 0 },
      warnings: ['工程没有相机关键帧', '镜头没有有效关键帧：镜头s1', '镜头没有有效关键帧：镜头s2'],
    });
    expect(fixture.production()).toMatchObject({ stage: 'review', workflowPhase: 'review' });
    expect(await fixture.run('production_set_stage', { stage: 'complete' })).toMatchObject({ ok: false, message: '核对仍存在阻断问题' });

    fixture.lists.keyframes.push(...keyframes);
    delete fixture.lists.cameraShots[0].analysis;
    expect(await fixture.run('production_review_project', {})).toMatchObject({
      message: '核对完成，发现 1 项问题',
      data: { stage: 'complete', revision: 8, errorCount: 0, warningCount: 1 },
    });
    expect(fixture.production()).toMatchObject({ stage: 'complete', workflowPhase: 'complete', review: [{ severity: 'warning', category: 'camera', relatedIds: ['production-camera-s1'] }] });
  });
});
