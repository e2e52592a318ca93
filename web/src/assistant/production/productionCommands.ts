// The five production commands the registry offers after the action tools:
// define the brief, design the storyboard, set the asset manifest, switch the
// stage and review the project. Each makes a new revision of the production
// or refuses with a text and changes nothing.
import { commandError, commandOk, type EditorCommand, type EditorCommandResult } from '../registry/editorCommand';
import { objectSchema } from '../registry/jsonSchema';
import { briefSchema, manifestSchema, stageSchema, storyboardSchema } from './productionSchemas';
import { reviewProduction, type ReviewedProject } from './productionReview';
import {
  blockingRequirements,
  checkStageGate,
  hasNarratedShot,
  isManifestComplete,
  nextProductionRevision,
  readProductionState,
  type AssetRequirement,
  type ProductionAccess,
  type ProductionBrief,
  type ProductionStage,
  type ProductionState,
  type ProductionStoryboard,
} from './productionState';
import { carryOverManifest, normalizeStoryboard, referencedRequirementIds, validateStoryboard } from './storyboardRules';

export interface ProductionCommandDeps extends ProductionAccess, Omit<ReviewedProject, 'production' | 'duration'> {
  /** The timeline duration. */
  getDuration(): number;
  /** Sets the project's duration and canvas aspect from the brief. */
  applyBriefSettings(brief: ProductionBrief): void;
}

/** The command shape every production command shares. */
export function productionCommand(
  id: string,
  title: string,
  description: string,
  parameters: EditorCommand['parameters'],
  execute: EditorCommand['execute'],
): EditorCommand {
  return { id, title, description, capability: 'production', parameters, policy: 'direct', undoable: true, mutatesProject: true, execute };
}

const refuse = (message: string): EditorCommandResult => commandError('validation_failed', message);

export function productionCommands(deps: ProductionCommandDeps): EditorCommand[] {
  const current = () => readProductionState(deps.getProduction());
  const next = (state: ProductionState | undefined, stage: ProductionStage) => nextProductionRevision(state, stage, deps);
  const save = (state: ProductionState) => deps.setProduction(state);

  const defineBrief = productionCommand(
    'production_define_brief',
    '定义视频主题',
    '定义本次视频的主题、受众、核心信息、时长、画幅和整体风格。这是AI制作的第一阶段。',
    briefSchema,
    (params) => {
      const brief = structuredClone(params) as ProductionBrief;
      deps.applyBriefSettings(brief);
      const {
        storyboard: _storyboard,
        assetManifest: _manifest,
        review: _review,
        scriptRevision: _script,
        narrationRevision: _narration,
        visualRevision: _visual,
        musicRevision: _music,
        ...kept
      } = next(current(), 'storyboard');
      const state: ProductionState = { ...kept, brief, workflowPhase: 'brief' };
      save(state);
      return commandOk(`主题已定义：${brief.title}`, { stage: state.stage, revision: state.revision }, [state.id]);
    },
  );

  const defineStoryboard = productionCommand(
    'production_define_storyboard',
    '设计结构化分镜',
    '根据已经定义的主题保存完整分镜。每个镜头必须有稳定ID、时间、表达目的、地理目标和相机意图。',
    storyboardSchema,
    (params) => {
      const previous = current();
      if (!previous?.brief) return refuse('请先定义视频主题，再设计分镜');
      if (previous.narrationRevision) return refuse('文案和朗读时间轴已经锁定；如需重写，请重新定义主题开始新的制作流水线');
      const storyboard = normalizeStoryboard(params as ProductionStoryboard);
      const problems = validateStoryboard(storyboard, previous.brief.duration);
      if (problems.length) return refuse(problems.join('；'));
      const manifest = carryOverManifest(previous.assetManifest, storyboard.shots);
      const stage = manifest && isManifestComplete(manifest) ? 'editing' : 'assets';
      const {
        assetManifest: _manifest,
        review: _review,
        narrationRevision: _narration,
        visualRevision: _visual,
        musicRevision: _music,
        ...kept
      } = next(previous, stage);
      const shotCount = storyboard.shots.length;
      const scriptRevision = `${kept.revision}:${shotCount}`;
      const state: ProductionState = { ...kept, storyboard, ...(manifest ? { assetManifest: manifest } : {}), workflowPhase: 'script', scriptRevision };
      save(state);
      return commandOk(
        `已设计 ${shotCount} 个镜头`,
        { stage, revision: state.revision, shotCount, scriptRevision },
        storyboard.shots.map((shot) => shot.id),
      );
    },
  );

  const setAssetManifest = productionCommand(
    'production_set_asset_manifest',
    '建立制作素材清单',
    '保存分镜需要的完整素材清单，并把已有工程素材绑定到需求。缺失的本地素材应标记为needs-user。',
    manifestSchema,
    (params) => {
      const previous = current();
      if (!previous?.storyboard) return refuse('请先完成分镜，再建立素材清单');
      if (hasNarratedShot(previous) && !previous.narrationRevision) {
        return refuse('请先调用 production_build_narration 锁定字幕与朗读时间轴，再按字幕收集空间素材');
      }
      const known = new Set(deps.assets.map((asset) => asset.id));
      const requirements = structuredClone(params.requirements as AssetRequirement[]).map((requirement): AssetRequirement => {
        if (requirement.assetId === undefined || known.has(requirement.assetId)) return requirement;
        const { assetId: _unbound, ...rest } = requirement;
        return { ...rest, status: requirement.required ? 'missing' : 'needs-user' };
      });
      const listed = new Set(requirements.map((requirement) => requirement.id));
      const absent = referencedRequirementIds(previous.storyboard.shots).filter((id) => !listed.has(id));
      if (absent.length) return refuse(`素材清单缺少分镜引用项目：${absent.join('、')}`);
      const blocking = blockingRequirements(requirements);
      const { review: _review, ...kept } = next(previous, blocking.length ? 'waiting-user' : 'editing');
      const state: ProductionState = { ...kept, assetManifest: requirements, workflowPhase: 'assets' };
      save(state);
      return commandOk(
        blocking.length ? `素材清单已建立，仍缺少 ${blocking.length} 项必要素材` : '素材已经准备完成，可以开始剪辑',
        { stage: state.stage, revision: state.revision, requirementCount: requirements.length, blocking: structuredClone(blocking) },
        requirements.map((requirement) => requirement.id),
        blocking.map((requirement) => `缺少：${requirement.name}`),
      );
    },
  );

  const setStage = productionCommand(
    'production_set_stage',
    '切换制作阶段',
    '切换AI视频制作阶段。不能绕过主题、分镜或必要素材检查直接标记完成。',
    stageSchema,
    (params) => {
      const previous = current();
      if (!previous) return refuse('尚未定义视频主题');
      const stage = params.stage as ProductionStage;
      const gate = checkStageGate(previous, stage);
      if (gate) return refuse(gate);
      const state = next(previous, stage);
      save(state);
      return commandOk(`制作阶段：${stage}`, { stage, revision: state.revision }, [state.id]);
    },
  );

  const review = productionCommand(
    'production_review_project',
    '核对视频工程',
    '不使用多模态模型，对分镜落实、素材、时间轴、字幕、音频和相机进行结构化核对。',
    objectSchema({}),
    () => {
      const previous = current();
      if (!previous?.brief || !previous.storyboard) return refuse('主题或分镜尚未完成');
      const issues = reviewProduction({ ...deps, production: previous, duration: deps.getDuration() }, deps.createId);
      const errorCount = issues.filter((issue) => issue.severity === 'error').length;
      const stage = errorCount ? 'review' : 'complete';
      const state: ProductionState = { ...next(previous, stage), review: issues, workflowPhase: stage };
      save(state);
      return commandOk(
        issues.length ? `核对完成，发现 ${issues.length} 项问题` : '核对完成，工程结构正常',
        { stage, revision: state.revision, errorCount, warningCount: issues.length - errorCount, issues: structuredClone(issues) },
        [state.id],
        issues.map((issue) => issue.message),
      );
    },
  );

  return [defineBrief, defineStoryboard, setAssetManifest, setStage, review];
}

/** Registers the five production commands; answers their ids. */
export function registerProductionCommands(deps: ProductionCommandDeps & { registry: { registerMany(commands: readonly EditorCommand[]): void } }) {
  const commands = productionCommands(deps);
  deps.registry.registerMany(commands);
  return { commandIds: commands.map((command) => command.id) };
}
