import { describe, expect, it } from 'vitest';
import { BRIEF, PIPELINE_STEPS, productionFixture, shot } from '../testing/productionFixture';
import type { AssetRequirement, StoryboardShot } from './productionState';

/** A requirement bound to the route asset; an `assetId` of undefined leaves the key out, as JSON would. */
function requirement(id: string, more: Partial<AssetRequirement> = {}): AssetRequirement {
  const entry: AssetRequirement = { id, name: id, kind: 'spatial', required: true, status: 'available', assetId: 'route', usedByShotIds: [], ...more };
  if (entry.assetId === undefined) delete entry.assetId;
  return entry;
}

async function prepared(shots: StoryboardShot[], requirements: AssetRequirement[]) {
  const fixture = productionFixture();
  await fixture.run('production_define_brief', { ...BRIEF });
  for (const [id, params] of [
    ['production_define_storyboard', { title: 't', shots }],
    ['production_set_asset_manifest', { requirements }],
  ] as const) {
    const result = await fixture.run(id, params);
    if (!result.ok) throw new Error(result.message);
  }
  return fixture;
}

describe('compiling the storyboard', () => {
  it('with camera and overlays off runs nothing and still marks the visuals compiled', async () => {
    const { run, production, lists } = await prepared([shot('s1', 0, 10, { assetRequirementIds: ['route'] })], [requirement('route')]);
    expect(await run('production_compile_storyboard', { camera: false, overlays: false, subtitles: true })).toEqual({
      ok: true,
      code: 'ok',
      message: '分镜编译完成：1 个镜头，执行 0 项编辑',
      data: { shotCount: 1, commandCount: 0, warnings: [] },
      changedIds: ['s1'],
    });
    expect(lists.cameraShots).toEqual([]);
    expect(production()).toMatchObject({ stage: 'review', workflowPhase: 'visuals', visualRevision: '2:1:1', revision: 4, storyboard: { shots: [{ status: 'produced' }] } });
  });

  it('again, replaces its camera shots and adds no overlay clip that already matches', async () => {
    const shots = [shot('s1', 0, 5, { assetRequirementIds: ['route', 'route', 'photo', 'music', 'loose'] }), shot('s2', 5, 5, { assetRequirementIds: ['route'] })];
    const requirements = [
      requirement('route'),
      requirement('photo', { kind: 'image', assetId: 'photo' }),
      requirement('music', { kind: 'audio', assetId: 'song' }),
      requirement('loose', { required: false, status: 'needs-user', assetId: undefined }),
    ];
    const { run, lists, overlayCalls } = await prepared(shots, requirements);
    expect(await run('production_compile_storyboard', {})).toMatchObject({ message: '分镜编译完成：2 个镜头，执行 5 项编辑' });
    expect(overlayCalls.map((call) => [call.assetId, call.start, call.duration, call.name, call.labelMode])).toEqual([
      ['route', 0, 5, 'route', 'asset'],
      ['route', 0, 5, 'route', 'asset'],
      ['route', 5, 5, 'route', 'asset'],
    ]);
    const keyframeCount = lists.keyframes.length;
    expect(await run('production_compile_storyboard', {})).toMatchObject({ message: '分镜编译完成：2 个镜头，执行 2 项编辑' });
    expect(lists.cameraShots.map((each) => each.id)).toEqual(['production-camera-s1', 'production-camera-s2']);
    expect(lists.keyframes).toHaveLength(keyframeCount);
    expect(overlayCalls).toHaveLength(3);
  });

  it.each<[string, (f: ReturnType<typeof productionFixture>) => void, string]>([
    ['without a manifest', (f) => f.ctx.setProduction({ ...f.production()!, assetManifest: undefined }), '主题、分镜或素材清单尚未完成'],
    ['before the narration of a narrated shot', (f) => {
      const state = f.production()!;
      state.storyboard!.shots[0].narrationText = '港口';
      f.ctx.setProduction(state);
    }, '请先调用 production_build_narration 锁定字幕与朗读时间轴'],
    ['with references outside the manifest', (f) => {
      const state = f.production()!;
      state.storyboard!.shots[0].assetRequirementIds = ['x', 'route', 'y', 'x'];
      f.ctx.setProduction(state);
    }, '分镜引用了素材清单中不存在的项目：x、y'],
    ['with required assets unbound', (f) => f.ctx.setProduction({ ...f.production()!, assetManifest: [requirement('route', { status: 'missing' }), requirement('b', { assetId: undefined })] }), '仍有 2 项必要素材未绑定'],
  ])('refuses %s', async (_name, edit, message) => {
    const fixture = await prepared([shot('s1', 0, 10, { assetRequirementIds: ['route'] })], [requirement('route')]);
    edit(fixture);
    const before = fixture.production();
    expect(await fixture.run('production_compile_storyboard', {})).toEqual({ ok: false, code: 'validation_failed', message });
    expect(fixture.production()).toEqual(before);
  });

  it('stops at the first nested command that fails, with its code, and is not marked compiled', async () => {
    const { run, production, lists } = await prepared([shot('s1', 0, 9.7), shot('s2', 9.7, 0.3)], []);
    expect(await run('production_compile_storyboard', {})).toEqual({
      ok: false,
      code: 'invalid_arguments',
      message: '分镜编译失败：camera_create_shot: parameters.duration must be at least 0.5',
    });
    expect(lists.cameraShots.map((each) => each.id)).toEqual(['production-camera-s1']);
    expect(production()).toMatchObject({ stage: 'editing', revision: 3 });
    expect(production()?.visualRevision).toBeUndefined();
  });

  it('again after a complete review, counts the reopening by its edits and leaves the old review behind', async () => {
    const fixture = productionFixture();
    for (const [id, params] of PIPELINE_STEPS) expect(await fixture.run(id, params)).toMatchObject({ ok: true });
    const completed = fixture.production();
    expect(completed).toMatchObject({ stage: 'complete', review: expect.any(Array) });
    expect(await fixture.run('production_compile_storyboard', {})).toMatchObject({ ok: true });
    const recompiled = fixture.production();
    expect(recompiled).toMatchObject({ stage: 'review', revision: (completed?.revision ?? 0) + 2 });
    expect(recompiled?.review).toBeUndefined();
  });
});

describe('background music', () => {
  it('is laid after the visuals and a failed search leaves the production as it was', async () => {
    const { run, production, ctx } = await prepared([shot('s1', 0, 10)], []);
    await run('production_compile_storyboard', {});
    const compiled = production();
    ctx.importOnlineAudio = () => Promise.reject(new Error('没有找到在线背景音乐：nothing'));
    expect(await run('production_add_background_music', { query: 'nothing' })).toEqual({
      ok: false,
      code: 'execution_failed',
      message: 'production_add_background_music: 没有找到在线背景音乐：nothing',
    });
    expect(production()).toEqual(compiled);
  });
});
