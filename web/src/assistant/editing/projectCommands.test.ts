import { describe, expect, it } from 'vitest';
import { audioClip, editingFixture, overlayClip } from '../testing/editingFixture';

describe('the editing command set', () => {
  it('registers 29 closed commands in the set order', () => {
    const { registry } = editingFixture();
    const ids = registry.list().map((command) => command.id);
    expect(ids).toHaveLength(29);
    expect(ids.slice(0, 10)).toEqual([
      'project_inspect',
      'asset_rename',
      'asset_delete',
      'track_create',
      'track_rename',
      'track_update_state',
      'subtitle_add_clips',
      'production_build_narration',
      'screen_add_clip',
      'clip_duplicate',
    ]);
    expect(ids.at(-1)).toBe('export_update_settings');
    expect(registry.list().every((command) => command.parameters.additionalProperties === false)).toBe(true);
    expect(registry.get('asset_delete')?.policy).toBe('confirm');
  });

  it('refuses unknown members and a confirm command from the AI without confirmation', async () => {
    const { registry, lists } = editingFixture();
    expect(await registry.execute({ id: 'project_inspect', params: { verbose: true } }, { source: 'ai' })).toMatchObject({
      code: 'invalid_arguments',
      message: 'project_inspect: parameters.verbose is not allowed',
    });
    expect(await registry.execute({ id: 'asset_delete', params: { assetId: 'photo' } }, { source: 'ai' })).toMatchObject({
      code: 'confirmation_required',
      message: 'asset_delete requires confirmation',
    });
    expect(await registry.execute({ id: 'asset_delete', params: { assetId: 'photo' } }, { source: 'user' })).toMatchObject({
      ok: true,
      message: '已删除素材引用：photo.jpg',
    });
    expect(lists.assets.map((asset) => asset.id)).toEqual(['route', 'song']);
  });

  it('project_inspect never returns an asset source text or data URL', async () => {
    const { run } = editingFixture();
    const result = await run('project_inspect');
    const data = result.data as { assets: Record<string, unknown>[]; duration: number; exportSettings: { resolution: string } };
    expect(result.message).toBe('工程读取完成');
    expect(data.assets.every((asset) => !('sourceText' in asset) && !('sourceDataUrl' in asset))).toBe(true);
    expect(data.duration).toBe(30);
    expect(data.exportSettings.resolution).toBe('1920x1080');
  });

  it.each([
    ['project_inspect', {}, { assets: [{ sourcePath: 'Tour.assets/geo/harbour.geojson' }, { sourcePath: 'song.mp3' }, {}], exportSettings: { outputPath: 'tour.mp4' } }],
    ['export_update_settings', { fps: 60 }, { fps: 60, outputPath: 'tour.mp4' }],
  ])('%s gives the model paths inside the project relative to it and other paths by file name', async (id, params, expected) => {
    const { run, lists, state, ctx } = editingFixture();
    state.projectPath = '/home/ana/Films/Tour.vistaroam';
    lists.assets[0].sourcePath = '/home/ana/Films/Tour.assets/geo/harbour.geojson';
    lists.assets[1].sourcePath = '/home/ana/Music/song.mp3';
    ctx.setExportSettings({ outputPath: '/home/ana/Videos/tour.mp4' });
    const { data } = await run(id, params);
    expect(data).toMatchObject(expected);
    expect(JSON.stringify(data)).not.toContain('/home/ana');
    expect(lists.assets[1].sourcePath).toBe('/home/ana/Music/song.mp3');
  });
});

describe('asset and track commands', () => {
  it.each([
    ['asset_rename', { assetId: 'nope', name: 'x' }, 'asset_not_found', '素材不存在：nope'],
    ['asset_delete', { assetId: 'nope' }, 'asset_not_found', '素材不存在：nope'],
    ['track_rename', { kind: 'screen', trackId: 'overlay-1', name: 'x' }, 'track_not_found', '轨道不存在：overlay-1'],
    ['track_update_state', { kind: 'audio', trackId: 'nope' }, 'track_not_found', '轨道不存在：nope'],
  ])('%s refuses %j', async (id, params, code, message) => {
    const { run } = editingFixture();
    expect(await run(id, params)).toEqual({ ok: false, code, message });
  });

  it('renames, creates and changes tracks, each in one history step', async () => {
    const { run, lists, history } = editingFixture();
    expect(await run('asset_rename', { assetId: 'route', name: '  ' })).toMatchObject({ ok: true, message: '素材已改名：  ' });
    expect(lists.assets[0].name).toBe('harbour.geojson');
    const created = await run('track_create', { kind: 'effect', name: ' Weather ' });
    expect(created).toMatchObject({ message: '已创建轨道： Weather ', data: { trackId: 'effect-2' }, changedIds: ['effect-2'] });
    expect(lists.effectTracks[1].name).toBe('Weather');
    expect(history.describe().undo).toEqual(['Created Weather']);
    expect(await run('track_update_state', { kind: 'overlay', trackId: 'overlay-1', visible: true, locked: true })).toMatchObject({
      message: '轨道状态已更新：Overlay 1',
    });
    expect(lists.overlayTracks[0]).toMatchObject({ visible: true, locked: true });
    expect(history.describe().undo).toHaveLength(2);
  });
});

describe('clip commands', () => {
  function withClips() {
    const fixture = editingFixture({ duration: 12 });
    const { lists } = fixture;
    lists.overlayTracks[0].clips.push(overlayClip('a', 0, 5), overlayClip('b', 8, 2));
    lists.overlayTracks.push({ id: 'overlay-2', name: 'Overlay 2', visible: true, locked: true, clips: [] });
    lists.audioTracks[0].clips.push(audioClip('song-1', 2, 4, { fadeIn: 1 }));
    lists.screenTracks[0].clips.push({
      ...overlayClip('title', 0, 3),
      trackId: 'screen-1',
      type: 'text',
      transform: { x: 0.5, y: 0.5, width: 0.3, height: 0.1, rotation: 0, opacity: 1 },
    });
    fixture.history.reset();
    return fixture;
  }

  it.each([
    ['clip_update', { clipId: 'zz' }, 'clip_not_found', '片段不存在：zz'],
    ['clip_split', { clipId: 'title', time: 1 }, 'validation_failed', '当前只支持分割Overlay或音频片段'],
    ['clip_split', { clipId: 'song-1', time: 2.02 }, 'validation_failed', '分割时间必须位于片段内部'],
    ['clip_split', { clipId: 'song-1', time: 6 }, 'validation_failed', '分割时间必须位于片段内部'],
    ['clip_move', { clipId: 'a', start: 1, trackId: 'screen-1' }, 'track_not_found', '轨道不存在：screen-1'],
    ['clip_move', { clipId: 'a', start: 0, trackId: 'overlay-2' }, 'track_locked', 'Overlay 2 已锁定'],
    ['clip_move', { clipId: 'a', start: 4 }, 'timeline_collision', 'Overlay 1 在目标时间已有片段'],
    ['clip_trim', { clipId: 'a', start: 4, duration: 5 }, 'timeline_collision', 'Overlay 1 在目标时间已有片段'],
  ])('%s %j refuses and changes nothing', async (id, params, code, message) => {
    const { run, lists, history } = withClips();
    const before = JSON.stringify(lists);
    expect(await run(id, params)).toEqual({ ok: false, code, message });
    expect(JSON.stringify(lists)).toBe(before);
    expect(history.describe().undo).toEqual([]);
  });

  it('clip_trim below 0.1 s is refused by the schema', async () => {
    const { run } = withClips();
    expect(await run('clip_trim', { clipId: 'a', start: 0, duration: 0.05 })).toMatchObject({
      code: 'invalid_arguments',
      message: 'clip_trim: parameters.duration must be at least 0.1',
    });
  });

  it('clip_move clamps into the timeline, moves across tracks, and may touch a neighbour', async () => {
    const { run, lists } = withClips();
    lists.overlayTracks[0].clips.splice(1, 1);
    expect(await run('clip_move', { clipId: 'a', start: 9.96 })).toMatchObject({ ok: true, message: '已移动片段：a' });
    expect(lists.overlayTracks[0].clips[0].start).toBe(7);
    lists.overlayTracks[1].locked = false;
    lists.overlayTracks[1].clips.push(overlayClip('c', 0, 2, { trackId: 'overlay-2' }));
    expect(await run('clip_move', { clipId: 'a', start: 2, trackId: 'overlay-2' })).toMatchObject({ ok: true });
    expect(lists.overlayTracks[0].clips).toEqual([]);
    expect(lists.overlayTracks[1].clips.map((clip) => [clip.id, clip.start, clip.trackId])).toEqual([
      ['c', 0, 'overlay-2'],
      ['a', 2, 'overlay-2'],
    ]);
  });

  it('clip_move out of a locked track names the locked source track', async () => {
    const { run, lists } = withClips();
    lists.overlayTracks[0].locked = true;
    lists.overlayTracks[1].locked = false;
    expect(await run('clip_move', { clipId: 'a', start: 0, trackId: 'overlay-2' })).toMatchObject({ code: 'track_locked', message: 'Overlay 1 已锁定' });
  });

  it('clip_trim beyond the end stores the end and 0.1 s, and keeps an audio offset non-negative', async () => {
    const { run, lists } = withClips();
    expect(await run('clip_trim', { clipId: 'song-1', start: 40, duration: 3, offset: 1.5 })).toMatchObject({ message: '已裁剪片段：song-1' });
    expect(lists.audioTracks[0].clips[0]).toMatchObject({ start: 12, duration: 0.1, offset: 1.5 });
  });

  it('clip_split cuts at the rounded time and clip_duplicate answers the copy id', async () => {
    const { run, lists, history } = withClips();
    expect(await run('clip_split', { clipId: 'song-1', time: 4.04 })).toMatchObject({ ok: true, message: '已分割片段：song-1', changedIds: ['song-1'] });
    expect(lists.audioTracks[0].clips.map((clip) => [clip.start, clip.duration, clip.offset])).toEqual([
      [2, 2, 0],
      [4, 2, 2],
    ]);
    const duplicated = await run('clip_duplicate', { clipId: 'a' });
    expect(duplicated).toMatchObject({ message: '已复制片段：a', changedIds: ['a'], data: { clipId: 'overlay-clip-1' } });
    // The 3 s gap after the source cannot hold its 5 s, so the copy goes after the next clip.
    expect(lists.overlayTracks[0].clips.map((clip) => [clip.id, clip.start])).toEqual([['a', 0], ['b', 8], ['overlay-clip-1', 10]]);
    expect(history.describe().undo).toHaveLength(2);
  });

  it('clip_split takes a cut that lies the minimum duration inside the clip despite floating-point error', async () => {
    const { run, lists } = withClips();
    const track = { id: 'overlay-3', name: 'Overlay 3', visible: true, locked: false, clips: [overlayClip('c', 0.2, 1.2, { trackId: 'overlay-3' })] };
    lists.overlayTracks.push(track);
    expect(await run('clip_split', { clipId: 'c', time: 0.7 })).toMatchObject({ ok: true, message: '已分割片段：c' });
    expect(track.clips.map((clip) => [clip.start, clip.duration])).toEqual([
      [0.2, 0.5],
      [0.7, 0.7],
    ]);
  });

  it('clip_update and clip_delete refuse a locked track and work on an open one', async () => {
    const { run, lists, calls } = withClips();
    expect(await run('clip_update', { clipId: 'title', name: ' Title ', visible: false })).toMatchObject({ message: '已修改片段：Title' });
    expect(lists.screenTracks[0].clips[0]).toMatchObject({ name: 'Title', visible: false });
    expect(await run('clip_delete', { clipId: 'b' })).toMatchObject({ message: '已删除片段：b', changedIds: ['b'] });
    expect(calls).toContain('removeEntities:b');
    lists.audioTracks[0].locked = true;
    expect(await run('clip_delete', { clipId: 'song-1' })).toMatchObject({ code: 'track_locked', message: 'Audio 1 已锁定' });
  });
});

describe('online audio commands', () => {
  it('reports the whole page count and returns the first 10 items; the import reports its source', async () => {
    const { run } = editingFixture();
    const found = await run('online_audio_search', { query: 'sea', category: 'background-music' });
    expect(found.message).toBe('找到 24 个在线背景音乐候选');
    expect((found.data as { items: unknown[] }).items).toHaveLength(10);
    const imported = await run('online_audio_import', { query: 'wave', category: 'sound-effect' });
    expect(imported).toMatchObject({
      message: '已导入在线音效：wave.mp3',
      data: { assetId: 'downloaded', license: 'CC0', attribution: 'someone', source: 'https://example.org/a' },
      changedIds: ['downloaded'],
    });
  });

  it('production music waits for the compiled visuals', async () => {
    const { run } = editingFixture();
    expect(await run('production_add_background_music', { query: 'calm' })).toEqual({
      ok: false,
      code: 'validation_failed',
      message: '请先根据朗读时间轴完成视觉镜头和覆盖层',
    });
  });
});
