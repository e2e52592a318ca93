// The production's record: its stages, its brief, storyboard, asset manifest
// and review, and the revision chain that every production step writes. Every
// change makes a new revision of the whole record; nothing is edited in place.
import type { GeographicTarget } from '../camera/cameraShots';
import { isRecord } from '../../json/records';

export const productionStages = ['brief', 'storyboard', 'assets', 'editing', 'review', 'complete', 'waiting-user', 'failed'] as const;
export type ProductionStage = (typeof productionStages)[number];

export type WorkflowPhase = 'brief' | 'script' | 'assets' | 'narration' | 'visuals' | 'music' | 'review' | 'complete';

export type ProductionBrief = {
  title: string;
  purpose: string;
  audience: string;
  keyMessages: string[];
  duration: number;
  aspectRatio: string;
  narrativeStyle: string;
  visualStyle: string;
  language: string;
};

export type StoryboardOverlayIntent = {
  style?: unknown;
  animation?: unknown;
  labelText?: string;
  [field: string]: unknown;
};

export type StoryboardShotStatus = 'planned' | 'ready' | 'produced';

export type StoryboardShot = {
  id: string;
  order: number;
  purpose: string;
  start: number;
  duration: number;
  geographicTargets: GeographicTarget[];
  cameraIntent: Record<string, unknown>;
  overlayIntent?: StoryboardOverlayIntent;
  subtitleText?: string;
  narrationText?: string;
  assetRequirementIds: string[];
  status?: StoryboardShotStatus;
  [field: string]: unknown;
};

export type ProductionStoryboard = { title: string; shots: StoryboardShot[] };

export type AssetRequirementKind = 'spatial' | 'audio' | 'image' | 'model';
export type AssetRequirementStatus = 'available' | 'missing' | 'generated' | 'needs-user' | 'failed';

export type AssetRequirement = {
  id: string;
  name: string;
  kind: AssetRequirementKind;
  required: boolean;
  status: AssetRequirementStatus;
  assetId?: string;
  usedByShotIds: string[];
  note?: string;
  [field: string]: unknown;
};

export type ReviewSeverity = 'error' | 'warning';
export type ReviewCategory = 'audio' | 'camera' | 'timeline' | 'asset' | 'subtitle' | 'story';

export type ReviewIssue = {
  id: string;
  severity: ReviewSeverity;
  category: ReviewCategory;
  message: string;
  relatedIds: string[];
};

export type ProductionState = {
  id: string;
  stage: ProductionStage;
  revision: number;
  updatedAt: string;
  brief?: ProductionBrief;
  storyboard?: ProductionStoryboard;
  assetManifest?: AssetRequirement[];
  review?: ReviewIssue[];
  workflowPhase?: WorkflowPhase;
  scriptRevision?: string;
  narrationRevision?: string;
  visualRevision?: string;
  musicRevision?: string;
};

/** How the production commands read and replace the project's production. */
export interface ProductionAccess {
  getProduction(): unknown;
  /** Replaces the production; also mirrors it into the studio store. */
  setProduction(state: ProductionState): void;
  now?(): Date;
  createId?(): string;
}

const isStage = (value: unknown): value is ProductionStage => productionStages.some((stage) => stage === value);

function isProductionState(value: unknown): value is ProductionState {
  return isRecord(value) && typeof value.id === 'string' && isStage(value.stage);
}

/**
 * A copy of the stored production, or nothing when there is none. A record
 * that is not a production counts as none; parts of it that have the wrong
 * shape (a hand-edited or damaged file) are left out rather than trusted.
 */
export function readProductionState(value: unknown): ProductionState | undefined {
  if (!isProductionState(value)) return undefined;
  const state = structuredClone(value);
  if (!isRecord(state.brief)) delete state.brief;
  if (!isRecord(state.storyboard) || !Array.isArray(state.storyboard.shots) || !state.storyboard.shots.every(isRecord)) delete state.storyboard;
  if (!Array.isArray(state.assetManifest) || !state.assetManifest.every(isRecord)) delete state.assetManifest;
  if (!Array.isArray(state.review) || !state.review.every(isRecord)) delete state.review;
  if (typeof state.revision !== 'number' || !Number.isFinite(state.revision)) state.revision = 0;
  if (typeof state.updatedAt !== 'string') state.updatedAt = new Date(0).toISOString();
  return state;
}

export const REVISION_FIELDS = ['scriptRevision', 'narrationRevision', 'visualRevision', 'musicRevision'] as const;

/** A copy of the state (or a new one) with the stage set, the revision one higher and the time of now. */
export function nextProductionRevision(state: ProductionState | undefined, stage: ProductionStage, access: Pick<ProductionAccess, 'now' | 'createId'> = {}): ProductionState {
  const copy: Partial<ProductionState> = state ? structuredClone(state) : {};
  return {
    ...copy,
    id: copy.id ?? (access.createId?.() ?? crypto.randomUUID()),
    stage,
    revision: (copy.revision ?? 0) + 1,
    updatedAt: (access.now?.() ?? new Date()).toISOString(),
  };
}

const isBound = (requirement: AssetRequirement) => Boolean(requirement.assetId) && (requirement.status === 'available' || requirement.status === 'generated');

/** The required requirements that keep the production from editing. */
export function blockingRequirements(manifest: readonly AssetRequirement[]): AssetRequirement[] {
  return manifest.filter((requirement) => requirement.required && !isBound(requirement));
}

/** Every required requirement is bound to an asset that is there; the empty manifest is complete. */
export function isManifestComplete(manifest: readonly AssetRequirement[]): boolean {
  return blockingRequirements(manifest).length === 0;
}

/** Whether some shot speaks: its narration must be built before later steps. */
export function hasNarratedShot(state: ProductionState): boolean {
  return (state.storyboard?.shots ?? []).some((shot) => typeof shot.narrationText === 'string' && shot.narrationText.trim() !== '');
}

/** Why the production may not move to the stage, or nothing when it may. */
export function checkStageGate(state: ProductionState, stage: ProductionStage): string | null {
  if (stage !== 'brief' && !state.brief) return '尚未定义主题';
  const needsStoryboard: readonly ProductionStage[] = ['assets', 'editing', 'review', 'complete'];
  if (needsStoryboard.includes(stage) && !state.storyboard) return '尚未完成分镜设计';
  const needsManifest: readonly ProductionStage[] = ['editing', 'review', 'complete'];
  if (needsManifest.includes(stage)) {
    if (!state.assetManifest) return '尚未建立素材清单';
    if (!isManifestComplete(state.assetManifest)) return '仍有必要素材缺失';
  }
  if (stage === 'complete' && (state.review ?? []).some((issue) => issue.severity === 'error')) return '核对仍存在阻断问题';
  return null;
}

/** Seconds with one decimal, as every production message prints them. */
export const seconds1 = (value: number): string => value.toFixed(1);
