// Compiles a production's storyboard into the timeline: one semantic camera
// shot per storyboard shot and one overlay clip per bound spatial asset, each
// made by running an editor command through the registry as the system.
import { normalizeCameraIntent } from '../camera/cameraShots';
import type { OverlayClip, TimelineTrack } from '../../model/timeline/timelineModel';
import { commandError, commandOk, type CommandParams, type EditorCommand, type EditorCommandResult } from '../registry/editorCommand';
import { booleanSchema, objectSchema } from '../registry/jsonSchema';
import { productionCommand } from './productionCommands';
import { hasNarratedShot, nextProductionRevision, readProductionState, type ProductionAccess, type ProductionState } from './productionState';
import { referencedRequirementIds } from './storyboardRules';

export interface CompileRequest {
  id: string;
  params: CommandParams;
}

export interface StoryboardCompileDeps extends ProductionAccess {
  overlayTracks: readonly TimelineTrack<OverlayClip>[];
  /** Runs one editor command through the registry with the source "system". */
  execute(request: CompileRequest): Promise<EditorCommandResult>;
}

export const productionCameraShotId = (shotId: string) => `production-camera-${shotId}`;

/** Whether an overlay clip of the asset already lies where the shot is (start and duration within 0.05 s). */
export function hasMatchingOverlayClip(tracks: readonly TimelineTrack<OverlayClip>[], assetId: string, start: number, duration: number): boolean {
  return tracks.some((track) =>
    track.clips.some((clip) => clip.assetId === assetId && Math.abs(clip.start - start) <= 0.05 && Math.abs(clip.duration - duration) <= 0.05),
  );
}

/** The editor commands that compile the storyboard, in the order they run. */
export function compileRequests(state: ProductionState, tracks: readonly TimelineTrack<OverlayClip>[], options: { camera: boolean; overlays: boolean }): CompileRequest[] {
  const shots = state.storyboard?.shots ?? [];
  const requests: CompileRequest[] = [];
  if (options.camera) {
    for (const shot of shots) {
      requests.push({
        id: 'camera_create_shot',
        params: {
          id: productionCameraShotId(shot.id),
          storyboardShotId: shot.id,
          name: shot.purpose,
          start: shot.start,
          duration: shot.duration,
          targets: structuredClone(shot.geographicTargets),
          intent: normalizeCameraIntent(shot.cameraIntent),
        },
      });
    }
  }
  if (options.overlays) {
    const manifest = state.assetManifest ?? [];
    for (const shot of shots) {
      for (const requirementId of shot.assetRequirementIds) {
        const requirement = manifest.find((entry) => entry.id === requirementId);
        if (requirement?.kind !== 'spatial' || !requirement.assetId) continue;
        if (hasMatchingOverlayClip(tracks, requirement.assetId, shot.start, shot.duration)) continue;
        const intent = shot.overlayIntent;
        const labelText = typeof intent?.labelText === 'string' ? intent.labelText : undefined;
        requests.push({
          id: 'add_overlay_clip',
          params: {
            assetId: requirement.assetId,
            start: shot.start,
            duration: shot.duration,
            name: requirement.name,
            ...(intent?.style !== undefined ? { style: structuredClone(intent.style) } : {}),
            ...(intent?.animation !== undefined ? { animation: structuredClone(intent.animation) } : {}),
            labelMode: labelText !== undefined ? 'custom' : 'asset',
            ...(labelText !== undefined ? { labelText } : {}),
          },
        });
      }
    }
  }
  return requests;
}

export function storyboardCompileCommand(deps: StoryboardCompileDeps): EditorCommand {
  return productionCommand(
    'production_compile_storyboard',
    '按分镜编译工程',
    '在字幕与朗读时间轴锁定后，根据其分镜时间确定性编译语义相机镜头和Overlay。字幕必须先由 production_build_narration 原子化生成，禁止在本阶段重新对时。',
    objectSchema({ camera: booleanSchema(), subtitles: booleanSchema(), overlays: booleanSchema() }),
    async (params) => {
      const state = readProductionState(deps.getProduction());
      if (!state?.brief || !state.storyboard || !state.assetManifest) return commandError('validation_failed', '主题、分镜或素材清单尚未完成');
      if (hasNarratedShot(state) && !state.narrationRevision) return commandError('validation_failed', '请先调用 production_build_narration 锁定字幕与朗读时间轴');
      const listed = new Set(state.assetManifest.map((requirement) => requirement.id));
      const absent = referencedRequirementIds(state.storyboard.shots).filter((id) => !listed.has(id));
      if (absent.length) return commandError('validation_failed', `分镜引用了素材清单中不存在的项目：${absent.join('、')}`);
      const unbound = state.assetManifest.filter(
        (requirement) => requirement.required && (!requirement.assetId || (requirement.status !== 'available' && requirement.status !== 'generated')),
      );
      if (unbound.length) return commandError('validation_failed', `仍有 ${unbound.length} 项必要素材未绑定`);

      const requests = compileRequests(state, deps.overlayTracks, { camera: params.camera !== false, overlays: params.overlays !== false });
      const warnings: string[] = [];
      for (const request of requests) {
        const result = await deps.execute(request);
        if (!result.ok) return commandError(result.code === 'ok' ? 'execution_failed' : result.code, `分镜编译失败：${result.message}`);
        warnings.push(...(result.warnings ?? []));
      }
      // The nested edits may have reopened a completed production (a new revision
      // without its review): the compiled revision builds on that, not on the state read first.
      const compiled = nextProductionRevision(readProductionState(deps.getProduction()) ?? state, 'review', deps);
      const { musicRevision: _music, ...kept } = compiled;
      const shots = (kept.storyboard?.shots ?? []).map((shot) => ({ ...shot, status: 'produced' as const }));
      const visualRevision = `${state.narrationRevision ?? state.scriptRevision ?? state.revision}:${shots.length}`;
      deps.setProduction({ ...kept, ...(kept.storyboard ? { storyboard: { ...kept.storyboard, shots } } : {}), workflowPhase: 'visuals', visualRevision });
      return commandOk(`分镜编译完成：${shots.length} 个镜头，执行 ${requests.length} 项编辑`, { shotCount: shots.length, commandCount: requests.length, warnings }, shots.map((shot) => shot.id));
    },
  );
}

/** Registers the compiler last; its nested commands run through the same registry as the system. */
export function registerStoryboardCompiler(
  deps: Omit<StoryboardCompileDeps, 'execute'> & {
    registry: { register(command: EditorCommand): EditorCommand; execute(request: CompileRequest, context: { source: 'system' }): Promise<EditorCommandResult> };
  },
) {
  const command = storyboardCompileCommand({ ...deps, execute: (request) => deps.registry.execute(request, { source: 'system' }) });
  deps.registry.register(command);
  return { commandIds: [command.id] };
}
