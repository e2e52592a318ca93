import { describe, expect, it } from 'vitest';
import { BRIEF, productionFixture, shot } from '../testing/productionFixture';

async function scripted(shots = [shot('s1', 0, 4, { narrationText: '港口从这里开始延伸。' }), shot('s2', 4, 6, { subtitleText: '新码头' })]) {
  const fixture = productionFixture();
  await fixture.run('production_define_brief', { ...BRIEF });
  const result = await fixture.run('production_define_storyboard', { title: 't', shots });
  if (!result.ok) throw new Error(result.message);
  return fixture;
}

const media = (f: ReturnType<typeof productionFixture>) => structuredClone({ assets: f.lists.assets, audioTracks: f.lists.audioTracks, screenTracks: f.lists.screenTracks });

describe('building subtitles and narration', () => {
  it('refuses without a storyboard or without any text to speak', async () => {
    const fresh = productionFixture();
    expect(await fresh.run('production_build_narration', {})).toEqual({ ok: false, code: 'validation_failed', message: '请先完成并校验完整文案分镜' });
    const silent = await scripted([shot('s1', 0, 10)]);
    expect(await silent.run('production_build_narration', {})).toEqual({ ok: false, code: 'validation_failed', message: '分镜中没有可生成的旁白文案' });
  });

  it('speaks the narration or else the subtitle text of each shot with the chosen voice and locks the script', async () => {
    const { run, narration, production, lists } = await scripted();
    const result = await run('production_build_narration', { provider: 'aliyun-cosyvoice', voice: 'longxiaochun', speed: 1.2 });
    expect(result).toMatchObject({ ok: true, message: '字幕与朗读时间轴已原子化构建：2 段，总时长 10.0 秒', data: { narrationRevision: '2:2:2:manual' } });
    expect(narration.requests).toEqual([{ clipId: 'screen-clip-1', scope: 'all', provider: 'aliyun-cosyvoice', voice: 'longxiaochun', speed: 1.2 }]);
    const subtitles = lists.screenTracks.flatMap((track) => track.clips);
    expect(subtitles.map((clip) => [clip.textStyle?.text, clip.start, clip.duration])).toEqual([
      ['港口从这里开始延伸。', 0, 4],
      ['新码头', 4, 6],
    ]);
    expect(production()).toMatchObject({ revision: 3, stage: 'assets', workflowPhase: 'narration', scriptRevision: '2:2', narrationRevision: '2:2:2:manual' });
  });

  it('lets the narration re-time the shots and the brief', async () => {
    const { run, narration, production } = await scripted();
    const speak = narration.answer;
    narration.answer = async () => ({ ...(await speak()), shotTimings: [{ shotId: 's1', start: 0, duration: 3.2 }, { shotId: 's2', start: 3.2, duration: 1.5 }], timelineDuration: 4.7 });
    expect(await run('production_build_narration', {})).toMatchObject({ message: '字幕与朗读时间轴已原子化构建：2 段，总时长 4.7 秒' });
    expect(production()?.storyboard?.shots.map((each) => [each.id, each.start, each.duration])).toEqual([
      ['s1', 0, 3.2],
      ['s2', 3.2, 1.5],
    ]);
    expect(production()).toMatchObject({ brief: { duration: 4.7 }, narrationRevision: '2:2:2:4.7' });
  });

  it('rebuilt, leaves one narration track and one set of subtitles', async () => {
    const { run, lists } = await scripted();
    await run('production_build_narration', {});
    lists.audioTracks.push({
      id: 'audio-old',
      name: 'Old narration',
      visible: true,
      locked: true,
      clips: [{ id: 'stray', trackId: 'audio-old', assetId: 'song', name: 'song', start: 0, duration: 2, visible: true, offset: 0, volume: 1, fadeIn: 0, fadeOut: 0 }],
    });
    lists.audioTracks[lists.audioTracks.length - 2].locked = true;
    await run('production_build_narration', {});
    expect(lists.audioTracks.map((track) => [track.name, track.locked, track.clips.length])).toEqual([
      ['Audio 1', false, 0],
      ['字幕朗读', false, 2],
    ]);
    expect(lists.screenTracks.flatMap((track) => track.clips)).toHaveLength(2);
    expect(lists.assets.filter((asset) => asset.id.startsWith('voice-')).map((asset) => asset.id)).toEqual(['voice-screen-clip-3', 'voice-screen-clip-4']);
  });

  it('puts everything back when a piece fails or the speech key is missing', async () => {
    const { run, lists, speech, production, narration } = await scripted();
    await run('production_build_narration', {});
    const before = media({ lists } as ReturnType<typeof productionFixture>);
    const state = production();
    speech.failOn = '新码头';
    expect(await run('production_build_narration', {})).toEqual({ ok: false, code: 'execution_failed', message: '字幕与朗读构建失败，已恢复原状态：语音合成失败：新码头' });
    expect(media({ lists } as ReturnType<typeof productionFixture>)).toEqual(before);
    narration.answer = async () => ({ generated: 1, failed: 0 });
    expect(await run('production_build_narration', {})).toMatchObject({ message: '字幕与朗读构建失败，已恢复原状态：仅成功生成 1/2 段朗读' });
    narration.answer = () => Promise.reject(new Error('请先在设置中配置所选语音服务的 API Key'));
    expect(await run('production_build_narration', {})).toMatchObject({ code: 'execution_failed', message: '字幕与朗读构建失败，已恢复原状态：请先在设置中配置所选语音服务的 API Key' });
    expect(media({ lists } as ReturnType<typeof productionFixture>)).toEqual(before);
    expect(production()).toEqual(state);
  });
});
