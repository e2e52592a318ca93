import { describe, expect, it } from 'vitest';
import { BRIEF, shot } from '../testing/productionFixture';
import { checkStageGate, isManifestComplete, nextProductionRevision, readProductionState, type AssetRequirement, type ProductionStage, type ProductionState } from './productionState';

const requirement = (more: Partial<AssetRequirement> = {}): AssetRequirement => ({
  id: 'route',
  name: '港口航线',
  kind: 'spatial',
  required: true,
  status: 'available',
  assetId: 'route',
  usedByShotIds: ['s1'],
  ...more,
});

const base: ProductionState = { id: 'p1', stage: 'storyboard', revision: 1, updatedAt: '2026-01-01T00:00:00.000Z' };
const briefed = { ...base, brief: BRIEF };
const storyboarded = { ...briefed, storyboard: { title: 't', shots: [shot('s1', 0, 10)] } };
const complete = { ...storyboarded, assetManifest: [requirement()] };
const reviewError = { id: 'r', severity: 'error' as const, category: 'audio' as const, message: 'x', relatedIds: [] };
const reviewWarning = { ...reviewError, severity: 'warning' as const };

describe('stage gates', () => {
  it.each<[string, ProductionState, ProductionStage, string | null]>([
    ['no brief, brief stage', base, 'brief', null],
    ['no brief', base, 'storyboard', '尚未定义主题'],
    ['no brief, failed', base, 'failed', '尚未定义主题'],
    ['brief only, storyboard stage', briefed, 'storyboard', null],
    ['brief only, waiting-user', briefed, 'waiting-user', null],
    ['no storyboard, assets', briefed, 'assets', '尚未完成分镜设计'],
    ['no storyboard, complete', briefed, 'complete', '尚未完成分镜设计'],
    ['storyboard, assets', storyboarded, 'assets', null],
    ['no manifest, editing', storyboarded, 'editing', '尚未建立素材清单'],
    ['incomplete manifest, review', { ...storyboarded, assetManifest: [requirement({ status: 'missing' })] }, 'review', '仍有必要素材缺失'],
    ['unbound manifest, complete', { ...storyboarded, assetManifest: [requirement({ assetId: undefined })] }, 'complete', '仍有必要素材缺失'],
    ['complete without any review', complete, 'complete', null],
    ['complete with a warning', { ...complete, review: [reviewWarning] }, 'complete', null],
    ['complete with an error', { ...complete, review: [reviewWarning, reviewError] }, 'complete', '核对仍存在阻断问题'],
    ['review with an error', { ...complete, review: [reviewError] }, 'review', null],
  ])('%s', (_name, state, stage, refusal) => {
    expect(checkStageGate(state, stage)).toBe(refusal);
  });

  it.each<[string, AssetRequirement[], boolean]>([
    ['empty', [], true],
    ['available', [requirement()], true],
    ['generated', [requirement({ status: 'generated' })], true],
    ['optional and missing', [requirement({ required: false, status: 'needs-user', assetId: undefined })], true],
    ['needs-user with an asset', [requirement({ status: 'needs-user' })], false],
    ['available without an asset', [requirement({ assetId: undefined })], false],
  ])('a manifest %s is complete: %s', (_name, manifest, completeness) => {
    expect(isManifestComplete(manifest)).toBe(completeness);
  });
});

describe('revisions', () => {
  const clock = { now: () => new Date('2026-02-03T04:05:06.000Z'), createId: () => 'new-id' };

  it('starts a new production at revision 1 with a new id', () => {
    expect(nextProductionRevision(undefined, 'storyboard', clock)).toEqual({ id: 'new-id', stage: 'storyboard', revision: 1, updatedAt: '2026-02-03T04:05:06.000Z' });
  });

  it('keeps the id and everything else, adds one and copies deeply', () => {
    const next = nextProductionRevision(storyboarded, 'assets', clock);
    expect(next).toEqual({ ...storyboarded, stage: 'assets', revision: 2, updatedAt: '2026-02-03T04:05:06.000Z' });
    expect(next.storyboard).not.toBe(storyboarded.storyboard);
  });

  it.each([
    ['nothing', null, undefined],
    ['a text', 'complete', undefined],
    ['an unknown stage', { id: 'p', stage: 'done', revision: 1 }, undefined],
    ['no id', { stage: 'review', revision: 1 }, undefined],
  ])('reads %s as no production', (_name, stored, expected) => {
    expect(readProductionState(stored)).toBe(expected);
  });

  it('reads a damaged stored production without its damaged parts', () => {
    const stored = { id: 'p', stage: 'review', revision: 'x', brief: 'none', storyboard: { title: 't', shots: 'none' }, assetManifest: [1], review: { issues: [] }, musicRevision: 'm' };
    expect(readProductionState(stored)).toEqual({ id: 'p', stage: 'review', revision: 0, updatedAt: '1970-01-01T00:00:00.000Z', musicRevision: 'm' });
  });
});
