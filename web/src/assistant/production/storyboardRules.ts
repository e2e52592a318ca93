// The storyboard's own rules: its normal form (sorted, with a status on every
// shot), the checks that it covers the brief's length without gaps, overlaps
// or ill-fitting narration, and what of an earlier asset manifest a new
// storyboard keeps.
import { narrationCoverage } from './narrationEstimate';
import { seconds1, type AssetRequirement, type ProductionStoryboard, type StoryboardShot } from './productionState';

const TOLERANCE = 0.05;

/** A copy with every status set (planned by default), shots sorted by order, then start. */
export function normalizeStoryboard(storyboard: ProductionStoryboard): ProductionStoryboard {
  const copy = structuredClone(storyboard);
  const shots = copy.shots.map((shot) => ({ ...shot, status: shot.status ?? 'planned' }));
  shots.sort((a, b) => a.order - b.order || a.start - b.start);
  return { ...copy, shots };
}

const isBlank = (text: unknown) => typeof text !== 'string' || text.trim() === '';

/** Every problem of the storyboard against a project of `total` seconds, in a fixed order; none when it is sound. */
export function validateStoryboard(storyboard: ProductionStoryboard, total: number): string[] {
  const messages: string[] = [];
  const byStart = [...storyboard.shots].sort((a, b) => a.start - b.start);
  if (byStart.length && byStart[0].start > TOLERANCE) messages.push(`首个镜头必须从 0 秒开始，当前从 ${seconds1(byStart[0].start)} 秒开始`);
  for (let i = 1; i < byStart.length; i += 1) {
    const [a, b] = [byStart[i - 1], byStart[i]];
    const gap = b.start - (a.start + a.duration);
    if (gap > TOLERANCE) messages.push(`镜头 ${a.id} 与 ${b.id} 之间存在 ${seconds1(gap)} 秒空档`);
    else if (gap < -TOLERANCE) messages.push(`镜头 ${a.id} 与 ${b.id} 重叠 ${seconds1(-gap)} 秒`);
  }
  const last = byStart.at(-1);
  if (last) {
    const end = last.start + last.duration;
    if (Math.abs(end - total) > TOLERANCE) messages.push(`分镜必须完整覆盖 ${seconds1(total)} 秒工程，当前结束于 ${seconds1(end)} 秒`);
  }
  const seen = new Set<string>();
  for (const shot of storyboard.shots) {
    if (shot.id.trim() === '') messages.push('镜头ID不能为空');
    else if (seen.has(shot.id)) messages.push(`镜头ID重复：${shot.id}`);
    seen.add(shot.id);
    if (shot.start + shot.duration > total + 0.001) messages.push(`镜头 ${shot.id} 超出视频时长`);
    if (!shot.geographicTargets.length) messages.push(`镜头 ${shot.id} 缺少地理目标`);
    if (!isBlank(shot.narrationText)) {
      const fit = narrationCoverage(String(shot.narrationText), shot.duration);
      const estimate = seconds1(fit.estimatedSeconds);
      if (fit.status === 'short') {
        const { min, max } = fit.recommendedShotDuration;
        messages.push(
          `镜头 ${shot.id} 旁白预计仅 ${estimate} 秒，无法支撑 ${seconds1(shot.duration)} 秒镜头；请扩写旁白或将镜头调整为约 ${seconds1(min)}-${seconds1(max)} 秒`,
        );
      } else if (fit.status === 'long') {
        messages.push(`镜头 ${shot.id} 旁白预计 ${estimate} 秒，超过 ${seconds1(shot.duration)} 秒镜头；请精简旁白或延长镜头`);
      }
    }
  }
  return messages;
}

/** The requirement ids the shots reference, each once, in order of first reference. */
export function referencedRequirementIds(shots: readonly StoryboardShot[]): string[] {
  return [...new Set(shots.flatMap((shot) => shot.assetRequirementIds))];
}

/**
 * The manifest a new storyboard keeps: the referenced requirements with their
 * users recomputed, when the manifest has every one of them; else none.
 */
export function carryOverManifest(manifest: readonly AssetRequirement[] | undefined, shots: readonly StoryboardShot[]): AssetRequirement[] | undefined {
  if (!manifest) return undefined;
  const referenced = new Set(referencedRequirementIds(shots));
  const known = new Set(manifest.map((requirement) => requirement.id));
  if ([...referenced].some((id) => !known.has(id))) return undefined;
  return manifest
    .filter((requirement) => referenced.has(requirement.id))
    .map((requirement) => ({
      ...structuredClone(requirement),
      usedByShotIds: shots.filter((shot) => shot.assetRequirementIds.includes(requirement.id)).map((shot) => shot.id),
    }));
}
