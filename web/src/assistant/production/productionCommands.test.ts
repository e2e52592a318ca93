import { describe, expect, it } from 'vitest';
import { BRIEF, productionFixture, shot } from '../testing/productionFixture';

const route = { id: 'route', name: '港口航线', kind: 'spatial', required: true, status: 'available', assetId: 'route', usedByShotIds: ['s1'] };

async function briefed(duration = 10) {
  const fixture = productionFixture();
  await fixture.run('production_define_brief', { ...BRIEF, duration });
  return fixture;
}

describe('brief', () => {
  it('applies the brief, starts at revision 1 and restarts the pipeline when defined again', async () => {
    const { run, production, state, briefs } = await briefed();
    expect(state.base).toBe(10);
    expect(briefs).toEqual([BRIEF]);
    expect(production()).toEqual({ id: 'id-1', stage: 'storyboard', revision: 1, updatedAt: '2026-01-01T00:00:00.000Z', brief: BRIEF, workflowPhase: 'brief' });
    await run('production_define_storyboard', { title: 't', shots: [shot('s1', 0, 10, { assetRequirementIds: ['route'] })] });
    await run('production_set_asset_manifest', { requirements: [route] });
    expect(await run('production_define_brief', { ...BRIEF, title: '新主题' })).toEqual({
      ok: true,
      code: 'ok',
      message: '主题已定义：新主题',
      data: { stage: 'storyboard', revision: 4 },
      changedIds: ['id-1'],
    });
    expect(production()).toEqual({ id: 'id-1', stage: 'storyboard', revision: 4, updatedAt: '2026-01-01T00:00:00.000Z', brief: { ...BRIEF, title: '新主题' }, workflowPhase: 'brief' });
  });

  it('refuses a brief with a key outside the brief or a duration out of range before running', async () => {
    const { run, production } = productionFixture();
    expect(await run('production_define_brief', { ...BRIEF, tone: 'warm' })).toMatchObject({ code: 'invalid_arguments', message: 'production_define_brief: parameters.tone is not allowed' });
    expect(await run('production_define_brief', { ...BRIEF, duration: 0 })).toMatchObject({ code: 'invalid_arguments', message: 'production_define_brief: parameters.duration must be at least 1' });
    expect(production()).toBeUndefined();
  });
});

describe('storyboard', () => {
  it('refuses before a brief and reports every problem at once', async () => {
    const fresh = productionFixture();
    expect(await fresh.run('production_define_storyboard', { title: 't', shots: [shot('s1', 0, 10)] })).toEqual({ ok: false, code: 'validation_failed', message: '请先定义视频主题，再设计分镜' });
    const { run, production } = await briefed();
    expect(await run('production_define_storyboard', { title: 't', shots: [shot('s1', 0.5, 4), shot('s2', 5, 4.9, { geographicTargets: [] })] })).toEqual({
      ok: false,
      code: 'validation_failed',
      message: '首个镜头必须从 0 秒开始，当前从 0.5 秒开始；镜头 s1 与 s2 之间存在 0.5 秒空档；分镜必须完整覆盖 10.0 秒工程，当前结束于 9.9 秒；镜头 s2 缺少地理目标',
    });
    expect(production()?.revision).toBe(1);
  });

  it('keeps further keys on a shot, sets the script revision and waits for assets without a manifest', async () => {
    const { run, production } = await briefed();
    expect(await run('production_define_storyboard', { title: 't', shots: [shot('s2', 5, 5, { order: 2, mood: 'calm' }), shot('s1', 0, 5, { order: 1 })] })).toMatchObject({
      ok: true,
      message: '已设计 2 个镜头',
      data: { stage: 'assets', revision: 2, shotCount: 2, scriptRevision: '2:2' },
      changedIds: ['s1', 's2'],
    });
    expect(production()?.storyboard?.shots.map((each) => [each.id, each.status, each.mood])).toEqual([
      ['s1', 'planned', undefined],
      ['s2', 'planned', 'calm'],
    ]);
    expect(production()?.workflowPhase).toBe('script');
  });

  it('goes straight to editing when the kept manifest is complete', async () => {
    const { run, production } = await briefed();
    await run('production_define_storyboard', { title: 't', shots: [shot('s1', 0, 10, { assetRequirementIds: ['route'] })] });
    await run('production_set_asset_manifest', { requirements: [route, { ...route, id: 'extra', name: '多余' }] });
    expect(await run('production_define_storyboard', { title: 't2', shots: [shot('a', 0, 5, { assetRequirementIds: ['route'] }), shot('b', 5, 5, { assetRequirementIds: ['route'] })] })).toMatchObject({
      data: { stage: 'editing', revision: 4, scriptRevision: '4:2' },
    });
    expect(production()?.assetManifest?.map((each) => [each.id, each.usedByShotIds])).toEqual([['route', ['a', 'b']]]);
  });

  it('is locked once the narration is built, until a new brief', async () => {
    const { run } = await briefed();
    await run('production_define_storyboard', { title: 't', shots: [shot('s1', 0, 4, { narrationText: '港口从这里开始延伸。' }), shot('s2', 4, 6)] });
    expect(await run('production_build_narration', {})).toMatchObject({ ok: true });
    const again = { title: 't', shots: [shot('s1', 0, 10)] };
    expect(await run('production_define_storyboard', again)).toEqual({
      ok: false,
      code: 'validation_failed',
      message: '文案和朗读时间轴已经锁定；如需重写，请重新定义主题开始新的制作流水线',
    });
    await run('production_define_brief', { ...BRIEF });
    expect(await run('production_define_storyboard', again)).toMatchObject({ ok: true });
  });
});

describe('asset manifest', () => {
  it('waits for the narration of a narrated storyboard', async () => {
    const { run } = await briefed();
    await run('production_define_storyboard', { title: 't', shots: [shot('s1', 0, 4, { narrationText: '港口从这里开始延伸。' }), shot('s2', 4, 6)] });
    expect(await run('production_set_asset_manifest', { requirements: [] })).toEqual({
      ok: false,
      code: 'validation_failed',
      message: '请先调用 production_build_narration 锁定字幕与朗读时间轴，再按字幕收集空间素材',
    });
  });

  it('unbinds assets the project lacks and waits for the user when a required one is missing', async () => {
    const { run, production } = await briefed();
    await run('production_define_storyboard', { title: 't', shots: [shot('s1', 0, 10, { assetRequirementIds: ['route', 'photo'] })] });
    const result = await run('production_set_asset_manifest', {
      requirements: [
        { ...route, assetId: 'gone' },
        { ...route, id: 'photo', name: '老照片', kind: 'image', required: false, assetId: 'gone-too' },
      ],
    });
    expect(result).toMatchObject({
      ok: true,
      message: '素材清单已建立，仍缺少 1 项必要素材',
      data: { stage: 'waiting-user', revision: 3, requirementCount: 2, blocking: [{ id: 'route', status: 'missing' }] },
      changedIds: ['route', 'photo'],
      warnings: ['缺少：港口航线'],
    });
    expect(production()?.assetManifest?.map((each) => [each.id, each.status, each.assetId])).toEqual([
      ['route', 'missing', undefined],
      ['photo', 'needs-user', undefined],
    ]);
  });

  it('refuses a manifest without the requirements the shots reference', async () => {
    const { run } = await briefed();
    await run('production_define_storyboard', { title: 't', shots: [shot('s1', 0, 5, { assetRequirementIds: ['a', 'b'] }), shot('s2', 5, 5, { assetRequirementIds: ['c', 'a'] })] });
    expect(await run('production_set_asset_manifest', { requirements: [{ ...route, id: 'b' }] })).toEqual({
      ok: false,
      code: 'validation_failed',
      message: '素材清单缺少分镜引用项目：a、c',
    });
  });
});

describe('stage switches', () => {
  it('refuses without a production and at a gate, and otherwise keeps review and phase', async () => {
    const fresh = productionFixture();
    expect(await fresh.run('production_set_stage', { stage: 'brief' })).toEqual({ ok: false, code: 'validation_failed', message: '尚未定义视频主题' });
    const { run, production } = await briefed();
    expect(await run('production_set_stage', { stage: 'complete' })).toEqual({ ok: false, code: 'validation_failed', message: '尚未完成分镜设计' });
    expect(await run('production_set_stage', { stage: 'done' })).toMatchObject({ code: 'invalid_arguments' });
    await run('production_define_storyboard', { title: 't', shots: [shot('s1', 0, 10)] });
    await run('production_set_asset_manifest', { requirements: [] });
    expect(await run('production_set_stage', { stage: 'complete' })).toEqual({ ok: true, code: 'ok', message: '制作阶段：complete', data: { stage: 'complete', revision: 4 }, changedIds: ['id-1'] });
    expect(production()).toMatchObject({ stage: 'complete', workflowPhase: 'assets', revision: 4, id: 'id-1' });
  });

  it('refuses a review before the storyboard', async () => {
    const { run } = await briefed();
    expect(await run('production_review_project', {})).toEqual({ ok: false, code: 'validation_failed', message: '主题或分镜尚未完成' });
  });
});
