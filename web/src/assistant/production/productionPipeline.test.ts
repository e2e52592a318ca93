import { describe, expect, it } from 'vitest';
import { BRIEF, PIPELINE_STEPS, productionFixture } from '../testing/productionFixture';

describe('a production from brief to complete review', () => {
  it('runs every step through the registry and ends with a clean review', async () => {
    const { run, production, lists, briefs, overlayCalls } = productionFixture();
    const steps = PIPELINE_STEPS;
    const messages: string[] = [];
    for (const [id, params] of steps) {
      const result = await run(id, params);
      expect({ id, ok: result.ok, message: result.message }).toEqual({ id, ok: true, message: expect.any(String) });
      messages.push(result.message);
    }
    expect(messages).toEqual([
      '主题已定义：港口十年',
      '已设计 2 个镜头',
      '字幕与朗读时间轴已原子化构建：2 段，总时长 10.0 秒',
      '素材已经准备完成，可以开始剪辑',
      '分镜编译完成：2 个镜头，执行 4 项编辑',
      '背景音乐已按工程时长铺设：calm harbour.mp3',
      '核对完成，工程结构正常',
    ]);
    expect(briefs).toEqual([BRIEF]);
    const state = production();
    expect(state).toMatchObject({
      stage: 'complete',
      workflowPhase: 'complete',
      revision: 7,
      review: [],
      scriptRevision: '2:2',
      narrationRevision: '2:2:2:manual',
      visualRevision: '2:2:2:manual:2',
      musicRevision: '2:2:2:manual:2:music-1',
    });
    expect(state?.storyboard?.shots.map((each) => each.status)).toEqual(['produced', 'produced']);
    expect(lists.cameraShots.map((each) => [each.id, each.storyboardShotId])).toEqual([
      ['production-camera-s1', 's1'],
      ['production-camera-s2', 's2'],
    ]);
    expect(overlayCalls.map((call) => [call.start, call.duration, call.labelMode, call.labelText])).toEqual([
      [0, 4, 'asset', undefined],
      [4, 6, 'custom', '新码头'],
    ]);
  });
});
