// Which requests must go through the production workflow, and which tools a
// turn of such a run offers at the production's current progress.
import { isRecord } from '../../json/records';
import type { EditorCommand } from '../registry/editorCommand';

const WORKFLOW_REQUEST = /(制作|生成|创建|做).{0,8}(完整)?(地理)?视频|从零|完整成片/i;

/** True while a production is unfinished, or, with none, for a request to make a whole video. */
export function requiresProductionWorkflow(production: unknown, request: string): boolean {
  if (isRecord(production)) return production.stage !== 'complete';
  return WORKFLOW_REQUEST.test(request);
}

/** Tools never offered to a workflow run: low-level edits that would bypass its stages. */
export const WORKFLOW_EXCLUDED_TOOLS: ReadonlySet<string> = new Set([
  'clip_move',
  'clip_update',
  'audio_update_clip',
  'subtitle_update',
  'subtitle_add_clips',
  'subtitle_generate_narration',
  'track_create',
  'track_rename',
  'track_update_state',
  'online_audio_import',
  'production_set_stage',
]);

type CommandShape = Pick<EditorCommand, 'id' | 'capability' | 'mutatesProject'>;

const present = (value: unknown) => value !== undefined && value !== null && value !== '';

/** Whether the production's progress lets a workflow run call this mutating command. */
export function workflowAllowsMutation(production: unknown, command: CommandShape): boolean {
  const state = isRecord(production) ? production : {};
  const id = command.id;
  if (!present(state.brief)) return id === 'production_define_brief';
  if (!present(state.storyboard)) return id === 'production_define_brief' || id === 'production_define_storyboard';
  if (!present(state.narrationRevision)) {
    return id === 'production_define_brief' || id === 'production_define_storyboard' || id === 'production_build_narration';
  }
  if (!present(state.visualRevision)) {
    const collecting = command.capability === 'asset' || id === 'production_define_brief' || id === 'production_set_asset_manifest';
    const manifestReady = present(state.assetManifest) && state.stage !== 'waiting-user' && state.stage !== 'assets';
    return collecting || (manifestReady && id === 'production_compile_storyboard');
  }
  if (!present(state.musicRevision)) {
    return ['camera', 'overlay', 'effect', 'scene'].includes(command.capability) || id === 'production_add_background_music';
  }
  return id !== 'production_define_storyboard' && id !== 'production_build_narration';
}

/**
 * The tools of one turn of a workflow run: the excluded tools go, `finish` stays
 * only for a complete production, and a mutating command stays only when the
 * progress allows it. Between the visuals and the music neither review nor finish is offered.
 */
export function filterWorkflowTools<T extends { function: { name: string } }>(
  tools: readonly T[],
  production: unknown,
  commandOf: (id: string) => CommandShape | undefined,
): T[] {
  const state = isRecord(production) ? production : {};
  const awaitingMusic = present(state.visualRevision) && !present(state.musicRevision);
  return tools.filter((tool) => {
    const name = tool.function.name;
    if (WORKFLOW_EXCLUDED_TOOLS.has(name)) return false;
    if (name === 'finish') return state.stage === 'complete';
    if (awaitingMusic && name === 'production_review_project') return false;
    const command = commandOf(name);
    if (!command || !command.mutatesProject) return true;
    return workflowAllowsMutation(production, command);
  });
}

export interface TurnToolSources<T extends { function: { name: string } }, C> {
  /** The registry's function tools of these capabilities (forbidden commands left out). */
  createAiTools(capabilities: readonly C[]): T[];
  /** The capabilities a request needs at a production stage. */
  selectAiCapabilities(request: string, stage: string | undefined): readonly C[];
  getProduction(): unknown;
  getCommand(id: string): CommandShape | undefined;
}

/** The tool list of one produce turn, built afresh each turn so tools appear as the production advances. */
export function turnTools<T extends { function: { name: string } }, C>(sources: TurnToolSources<T, C>) {
  return (request: string, workflowRequired: boolean): T[] => {
    const production = sources.getProduction();
    const stage = isRecord(production) && typeof production.stage === 'string' ? production.stage : undefined;
    const tools = sources.createAiTools(sources.selectAiCapabilities(request, stage));
    return workflowRequired ? filterWorkflowTools(tools, production, sources.getCommand) : tools;
  };
}
