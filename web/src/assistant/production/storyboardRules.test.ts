import { describe, expect, it } from 'vitest';
import { shot } from '../testing/productionFixture';
import type { AssetRequirement, StoryboardShot } from './productionState';
import { carryOverManifest, normalizeStoryboard, validateStoryboard } from './storyboardRules';

const board = (...shots: StoryboardShot[]) => ({ title: 't', shots });

describe('storyboard validation', () => {
  it.each<[string, StoryboardShot[], string[]]>([
    ['a gap of 0.04 s passes', [shot('a', 0, 5), shot('b', 5.04, 4.96)], []],
    ['a gap of 0.06 s is refused', [shot('a', 0, 5), shot('b', 5.06, 4.94)], ['镜头 a 与 b 之间存在 0.1 秒空档']],
    ['an overlap', [shot('a', 0, 5), shot('b', 4.5, 5.5)], ['镜头 a 与 b 重叠 0.5 秒']],
    ['ending at 9.9 s', [shot('a', 0, 5), shot('b', 5, 4.9)], ['分镜必须完整覆盖 10.0 秒工程，当前结束于 9.9 秒']],
    ['starting late', [shot('a', 0.5, 9.5)], ['首个镜头必须从 0 秒开始，当前从 0.5 秒开始']],
    ['beyond the end', [shot('a', 0, 10.5)], ['分镜必须完整覆盖 10.0 秒工程，当前结束于 10.5 秒', '镜头 a 超出视频时长']],
    ['ids blank and repeated', [shot(' ', 0, 5), shot('b', 5, 3), shot('b', 8, 2)], ['镜头ID不能为空', '镜头ID重复：b']],
    ['no geographic target', [shot('a', 0, 10, { geographicTargets: [] })], ['镜头 a 缺少地理目标']],
    ['balanced narration', [shot('a', 0, 4, { narrationText: '港口从这里开始延伸。' }), shot('b', 4, 6)], []],
    ['only subtitle text', [shot('a', 0, 10, { subtitleText: '港口' })], []],
    ['blank narration', [shot('a', 0, 10, { narrationText: '  ' })], []],
    [
      'short narration',
      [shot('a', 0, 5, { narrationText: '港口从这里开始延伸。' }), shot('b', 5, 5)],
      ['镜头 a 旁白预计仅 2.7 秒，无法支撑 5.0 秒镜头；请扩写旁白或将镜头调整为约 3.0-4.0 秒'],
    ],
    ['long narration', [shot('a', 0, 2.5, { narrationText: '港口从这里开始延伸。' }), shot('b', 2.5, 7.5)], ['镜头 a 旁白预计 2.7 秒，超过 2.5 秒镜头；请精简旁白或延长镜头']],
  ])('%s', (_name, shots, messages) => {
    expect(validateStoryboard(board(...shots), 10)).toEqual(messages);
  });

  it('sorts by order then start, keeps equal keys in their given order and sets the status', () => {
    const normal = normalizeStoryboard(board(shot('c', 5, 5, { order: 2 }), shot('b', 0, 5, { order: 1, status: 'ready' }), shot('a', 3, 1, { order: 1 }), shot('d', 3, 1, { order: 1 })));
    expect(normal.shots.map((each) => [each.id, each.status])).toEqual([
      ['b', 'ready'],
      ['a', 'planned'],
      ['d', 'planned'],
      ['c', 'planned'],
    ]);
  });
});

describe('carrying a manifest over to a new storyboard', () => {
  const requirement = (id: string): AssetRequirement => ({ id, name: id, kind: 'spatial', required: true, status: 'available', assetId: id, usedByShotIds: ['old'] });
  const manifest = [requirement('route'), requirement('port'), requirement('music')];

  it('keeps the referenced requirements in manifest order with their users recomputed', () => {
    const shots = [shot('s1', 0, 5, { assetRequirementIds: ['port', 'route'] }), shot('s2', 5, 5, { assetRequirementIds: ['route'] })];
    expect(carryOverManifest(manifest, shots)?.map((each) => [each.id, each.usedByShotIds])).toEqual([
      ['route', ['s1', 's2']],
      ['port', ['s1']],
    ]);
  });

  it('drops the manifest when a referenced requirement is missing, and empties it when none is referenced', () => {
    expect(carryOverManifest(manifest, [shot('s1', 0, 10, { assetRequirementIds: ['route', 'river'] })])).toBeUndefined();
    expect(carryOverManifest(manifest, [shot('s1', 0, 10)])).toEqual([]);
    expect(carryOverManifest(undefined, [shot('s1', 0, 10)])).toBeUndefined();
  });
});
