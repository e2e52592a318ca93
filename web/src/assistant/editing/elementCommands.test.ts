import { describe, expect, it } from 'vitest';
import type { ScreenClip } from '../../model/screen/screenElements';
import { audioClip, editingFixture, keyframe, overlayClip } from '../testing/editingFixture';

function studio() {
  const fixture = editingFixture({ duration: 20 });
  const { lists } = fixture;
  lists.overlayTracks[0].clips.push(overlayClip('road', 0, 10, { style: { stroke: '#112233', width: 3 } }));
  lists.audioTracks[0].clips.push(audioClip('music', 0, 8, { fadeIn: 1 }), audioClip('tail', 10, 4));
  lists.effectTracks[0].clips.push({ id: 'rain-1', trackId: 'effect-1', name: 'Rain', start: 0, duration: 5, visible: true, effect: 'rain', intensity: 0.7 });
  fixture.history.reset();
  return fixture;
}

const subtitleOf = (clips: ScreenClip[]) => clips.find((clip) => clip.role === 'subtitle');

describe('subtitles and screen elements', () => {
  it('subtitle_add_clips splits long cues into single lines on one subtitle track', async () => {
    const { run, lists } = studio();
    const result = await run('subtitle_add_clips', {
      cues: [{ start: 0, duration: 6, text: '第一句话说明这段航线的起点。第二句话介绍沿途经过的主要城市和港口。' }],
    });
    expect(result.ok).toBe(true);
    const track = lists.screenTracks.find((each) => each.name === '字幕');
    expect(result.message).toBe(`已添加 ${track?.clips.length} 段字幕`);
    expect(track?.clips.length).toBeGreaterThan(1);
    expect(track?.clips.every((clip) => clip.textStyle?.text === clip.narrationText)).toBe(true);
    expect(result.changedIds).toEqual(track?.clips.map((clip) => clip.id));
  });

  it('subtitle_add_clips names the array element that lacks text', async () => {
    const { run } = studio();
    const cue = { start: 0, duration: 1, text: 'a' };
    expect((await run('subtitle_add_clips', { cues: [cue, cue, { start: 2, duration: 1 }] })).message).toBe(
      'subtitle_add_clips: parameters.cues[2].text is required',
    );
  });

  it('screen_add_clip adds elements and refuses an image that is not one', async () => {
    const { run, lists } = studio();
    expect(await run('screen_add_clip', { type: 'image', assetId: 'song' })).toEqual({ ok: false, code: 'asset_not_found', message: '图片素材不存在' });
    expect(await run('screen_add_clip', { type: 'image' })).toMatchObject({ code: 'asset_not_found' });
    const image = await run('screen_add_clip', { type: 'image', assetId: 'photo' });
    expect(image).toMatchObject({ ok: true, message: '已添加：photo' });
    const chart = await run('screen_add_clip', { type: 'chart' });
    expect(chart.changedIds).toHaveLength(1);
    expect(lists.screenTracks[0].clips.map((clip) => clip.type)).toEqual(['image']);
    expect(lists.screenTracks.flatMap((track) => track.clips).map((clip) => clip.type)).toEqual(['image', 'chart']);
  });

  it('subtitle_update keeps one short line, sets text and narration together, and refuses a collision', async () => {
    const { run, lists } = studio();
    await run('subtitle_add_clips', { cues: [{ start: 0, duration: 2, text: '起点' }, { start: 4, duration: 2, text: '终点' }] });
    const [first, second] = lists.screenTracks.find((track) => track.name === '字幕')?.clips ?? [];
    expect(await run('subtitle_update', { clipId: first.id, text: '一二三四五六七八九十一二三四五六七八九十一' })).toMatchObject({
      code: 'validation_failed',
      message: '一个字幕片段只能显示一个短句且必须为单行；请使用 subtitle_add_clips 自动拆分长文案',
    });
    expect(await run('subtitle_update', { clipId: first.id, text: 'a'.repeat(36) })).toMatchObject({ ok: true });
    expect(await run('subtitle_update', { clipId: first.id, narrationText: ' 新的起点 ', fontSize: 200, align: 'left' })).toMatchObject({
      message: '字幕已修改：新的起点',
    });
    expect(first).toMatchObject({ narrationText: '新的起点', name: '新的起点', textStyle: { text: '新的起点', fontSize: 200, align: 'left' } });
    expect(await run('subtitle_update', { clipId: first.id, start: 3.5 })).toMatchObject({ code: 'timeline_collision', message: '字幕 在目标时间已有片段' });
    expect(await run('subtitle_update', { clipId: lists.screenTracks[0].clips[0]?.id ?? 'none' })).toMatchObject({ code: 'clip_not_found' });
    expect(second.start).toBe(4);
  });

  it('screen_update_clip stores percentages as fractions and ignores members the type has no place for', async () => {
    const { run, lists } = studio();
    await run('screen_add_clip', { type: 'text' });
    const text = lists.screenTracks[0].clips[0];
    const result = await run('screen_update_clip', {
      clipId: text.id,
      transform: { x: 50, width: 30, opacity: 100, rotation: 12 },
      textStyle: { text: 'Hello', color: '#fff' },
      tableData: [['a']],
      imageAssetId: 'song',
    });
    expect(result).toMatchObject({ ok: true, message: `屏幕元素已修改：${text.name}` });
    expect(text.transform).toMatchObject({ x: 0.5, width: 0.3, opacity: 1, rotation: 12 });
    expect(text.textStyle).toMatchObject({ text: 'Hello', presetId: 'custom' });
    expect(text.tableData).toBeUndefined();
    await run('screen_add_clip', { type: 'image', assetId: 'photo' });
    const image = lists.screenTracks.flatMap((track) => track.clips).find((clip) => clip.type === 'image');
    expect(await run('screen_update_clip', { clipId: image?.id, imageAssetId: 'song' })).toEqual({ ok: false, code: 'asset_not_found', message: '图片素材不存在' });
    expect(await run('screen_update_clip', { clipId: 'road' })).toMatchObject({ code: 'clip_not_found', message: '屏幕元素不存在' });
  });
});

describe('overlay clips', () => {
  it('merges style, animation and labels; colour texts that do not parse are ignored', async () => {
    const { run, lists, calls, history } = studio();
    const result = await run('overlay_update_clip', {
      clipId: 'road',
      style: { stroke: 'javascript:alert(1)', fill: 'rgba(1, 2, 3, 0.5)', opacity: 0.5, linePattern: 'railway', lineSecondaryColor: 'nope', lineShadowColor: 'hsl(10 50% 50%)', lineShadowSize: 30 },
      animation: { preset: 'route-trace', speed: 5 },
      labelMode: 'custom',
      labelText: 'Harbour',
      labelVisibleDuration: 3,
      labelStyle: { size: 40, color: 'url(x)', outlineColor: 'black' },
    });
    expect(result).toEqual({ ok: true, code: 'ok', message: '地理图层已修改：road', changedIds: ['road'] });
    const clip = lists.overlayTracks[0].clips[0];
    expect(clip.style).toEqual({
      stroke: '#112233',
      width: 3,
      fill: 'rgba(1, 2, 3, 0.5)',
      opacity: 50,
      strokeOpacity: 50,
      linePattern: 'railway',
      lineShadowColor: 'hsl(10 50% 50%)',
      lineShadowSize: 30,
    });
    expect(clip.animation).toEqual({ preset: 'route-trace', speed: 5, intensity: 0.65 });
    expect(clip).toMatchObject({ labelMode: 'custom', labelText: 'Harbour', labelVisibleDuration: 3 });
    expect(clip.labelStyle).toEqual({
      color: '#ffffff',
      size: 40,
      font: 'sans-serif',
      showBackground: false,
      backgroundColor: '#000000',
      outlineColor: 'black',
      outlineWidth: 2,
    });
    expect(calls).toContain('syncOverlay:road');
    expect(history.describe().undo).toEqual(['Updated overlay road']);
  });

  it('refuses a clip of another kind, a locked track and a bad enum', async () => {
    const { run, lists } = studio();
    expect(await run('overlay_update_clip', { clipId: 'music' })).toEqual({ ok: false, code: 'clip_not_found', message: 'Overlay片段不存在' });
    expect((await run('overlay_update_clip', { clipId: 'road', style: { width: 40 } })).message).toBe(
      'overlay_update_clip: parameters.style.width must be at most 28',
    );
    lists.overlayTracks[0].locked = true;
    expect(await run('overlay_update_clip', { clipId: 'road', labelText: 'x' })).toEqual({ ok: false, code: 'track_locked', message: 'Overlay 1 已锁定' });
  });
});

describe('audio and effect clips', () => {
  it('audio_update_clip clamps fades to the new duration and refuses a collision', async () => {
    const { run, lists } = studio();
    expect(await run('audio_update_clip', { clipId: 'music', duration: 3, fadeIn: 5, volume: 2, offset: 0, name: ' Theme ' })).toMatchObject({
      message: '音频已修改：Theme',
    });
    expect(lists.audioTracks[0].clips[0]).toMatchObject({ duration: 3, fadeIn: 3, volume: 2, name: 'Theme' });
    expect(await run('audio_update_clip', { clipId: 'music', start: 9 })).toEqual({ ok: false, code: 'timeline_collision', message: 'Audio 1 在目标时间已有片段' });
    expect(await run('audio_update_clip', { clipId: 'road' })).toMatchObject({ code: 'clip_not_found', message: '音频片段不存在' });
  });

  it('effect_update_clip changes kind, intensity and timing', async () => {
    const { run, lists } = studio();
    expect(await run('effect_update_clip', { clipId: 'rain-1', effect: 'snow', intensity: 0.05, start: 2.04, visible: false })).toMatchObject({
      message: '特效已修改：Rain',
    });
    expect(lists.effectTracks[0].clips[0]).toMatchObject({ effect: 'snow', intensity: 0.05, start: 2, visible: false });
    expect(await run('effect_update_clip', { clipId: 'music' })).toMatchObject({ code: 'clip_not_found', message: '特效片段不存在' });
  });
});

describe('subtitle narration', () => {
  it.each([
    ['a result with generated speech', async () => ({ generated: 2, failed: 1, firstError: 'one failed' }), { ok: true, message: '已生成 2 段字幕朗读', warnings: ['one failed'] }],
    ['no speech and an API error', async () => ({ generated: 0, failed: 1, firstError: 'API key rejected' }), { code: 'missing_service_config', message: 'API key rejected' }],
    ['no speech and no error', async () => ({ generated: 0, failed: 0 }), { code: 'external_service_failed', message: '没有生成朗读音频' }],
    ['a missing key thrown', () => Promise.reject(new Error('请先在设置中配置所选语音服务的 API Key')), { code: 'missing_service_config' }],
    ['a service failure thrown', () => Promise.reject(new Error('HTTP 502')), { code: 'external_service_failed', message: 'HTTP 502' }],
  ])('maps %s', async (_name, answer, expected) => {
    const fixture = studio();
    await fixture.run('subtitle_add_clips', { cues: [{ start: 0, duration: 2, text: '起点' }] });
    fixture.narration.answer = answer;
    expect(await fixture.run('subtitle_generate_narration', { scope: 'all', speed: 1.5 })).toMatchObject(expected);
    const subtitle = subtitleOf(fixture.lists.screenTracks.flatMap((track) => track.clips));
    expect(fixture.narration.requests).toEqual([{ clipId: subtitle?.id, speed: 1.5, scope: 'all' }]);
  });

  it('without any subtitle answers clip_not_found', async () => {
    const { run } = studio();
    expect(await run('subtitle_generate_narration', { scope: 'all' })).toEqual({ ok: false, code: 'clip_not_found', message: '字幕片段不存在' });
  });
});

describe('camera keyframes, scene and export settings', () => {
  function withKeyframes() {
    const fixture = studio();
    fixture.lists.keyframes.push(keyframe('k1', 0), keyframe('k2', 4, { hold: 1 }), keyframe('k3', 8));
    fixture.lists.cameraShots.push(
      { id: 'shot-a', name: 'A', start: 0, duration: 5, targetAssetIds: [], intent: { type: 'focus', framing: 'full' }, keyframeIds: ['k1', 'k2'], analysis: {} },
      { id: 'shot-b', name: 'B', start: 8, duration: 1, targetAssetIds: [], intent: { type: 'focus', framing: 'full' }, keyframeIds: ['k3'], analysis: {} },
    );
    fixture.history.reset();
    return fixture;
  }

  it('camera_update_keyframe stores values as given, re-sorts and re-times its shot', async () => {
    const { run, lists } = withKeyframes();
    expect(await run('camera_update_keyframe', { keyframeId: 'k1', heading: 700, time: 9.999, transition: 'cut' })).toMatchObject({
      message: '关键帧已修改：k1',
      changedIds: ['k1'],
    });
    expect(lists.keyframes.map((key) => key.id)).toEqual(['k2', 'k3', 'k1']);
    expect(lists.keyframes[2]).toMatchObject({ heading: 700, time: 9.999, transition: 'cut' });
    expect(lists.cameraShots[0].start).toBe(4);
    expect(lists.cameraShots[0].duration).toBeCloseTo(5.999, 9);
    expect(lists.cameraShots[0]).not.toHaveProperty('analysis');
    expect(lists.cameraShots[1]).toHaveProperty('analysis');
    expect(await run('camera_update_keyframe', { keyframeId: 'zz' })).toEqual({ ok: false, code: 'validation_failed', message: '关键帧不存在：zz' });
  });

  it('camera_delete_keyframe unlinks it from every shot and clears every analysis', async () => {
    const { run, lists } = withKeyframes();
    expect(await run('camera_delete_keyframe', { keyframeId: 'k2' })).toMatchObject({ message: '关键帧已删除：k2' });
    expect(lists.cameraShots.map((shot) => [shot.keyframeIds, 'analysis' in shot])).toEqual([
      [['k1'], false],
      [['k3'], false],
    ]);
  });

  it('camera_smooth_timing needs two keyframes', async () => {
    const { run, lists, calls } = withKeyframes();
    expect(await run('camera_smooth_timing')).toMatchObject({ message: '相机时间已经平滑', changedIds: ['k1', 'k2', 'k3'] });
    expect(calls).toContain('smoothCameraPath');
    lists.keyframes.splice(1);
    expect(await run('camera_smooth_timing')).toEqual({ ok: false, code: 'validation_failed', message: '至少需要两个相机关键帧' });
  });

  it('scene_update_settings applies each member in order and reports the settings', async () => {
    const { run, calls } = studio();
    const result = await run('scene_update_settings', { mapStyle: 'antique', imagerySaturation: 300 });
    expect(result).toMatchObject({ message: '场景设置已更新', data: { mapStyle: 'antique', imagerySaturation: 150 } });
    expect(calls.filter((call) => call.startsWith('scene:'))).toEqual(['scene:mapStyle', 'scene:imagerySaturation']);
    expect((await run('scene_update_settings')).ok).toBe(true);
  });

  it.each([
    [{ format: 'png-sequence', frameFormat: 'jpeg' }, { ok: true, data: { format: 'png-sequence', frameFormat: 'png' } }],
    [{ resolution: '3840x2160', fps: 60 }, { ok: true, data: { resolution: '3840x2160', fps: 60 } }],
    [{ resolution: '99999x2' }, { code: 'validation_failed' }],
    [{ resolution: '1920x1080; rm -rf /' }, { code: 'validation_failed' }],
    [{ resolution: '0x0' }, { code: 'validation_failed' }],
    [{ fps: 25 }, { code: 'invalid_arguments', message: 'export_update_settings: parameters.fps must be one of 24, 30, 60' }],
  ])('export_update_settings %j', async (params, expected) => {
    const { run, ctx } = studio();
    const before = ctx.getExportSettings();
    const result = await run('export_update_settings', params);
    expect(result).toMatchObject(expected);
    if (!result.ok) expect(ctx.getExportSettings()).toEqual(before);
    if (result.code === 'validation_failed') expect(result.message).toBe('导出分辨率必须写成“宽x高”，宽和高为 16 到 7680 之间的整数');
  });
});
