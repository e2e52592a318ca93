// The action tools as editor commands of the registry: each tool keeps its
// name, description and open schema; the executor's English labels become
// the registry's error codes; finish is refused while the production the run
// is bound to has not been completed.
import { readProductionState } from '../production/productionState';
import {
  commandError,
  commandOk,
  type AiAgentSession,
  type EditorCapability,
  type EditorCommand,
  type EditorCommandErrorCode,
} from '../registry/editorCommand';
import { actionToolSchemas, type ActionToolName } from './actionToolSchemas';
import type { ActionExecutor } from './actionExecutor';
import { toolCallArguments, toolCallName, type AiToolCall } from './toolCalls';

export const FINISH_REFUSAL = '尚未完成结构化核对。请先落实分镜、调用 production_review_project 并修复阻断问题';

const READ_ONLY_TOOLS: ReadonlySet<ActionToolName> = new Set(['finish', 'list_assets', 'set_playhead']);

/** The capability a tool belongs to, by the words in its name. */
export function capabilityForTool(name: string): EditorCapability {
  if (name.includes('camera') || name.includes('keyframe')) return 'camera';
  if (name.includes('audio')) return 'audio';
  if (name.includes('effect')) return 'effect';
  if (name.includes('asset') || name.startsWith('create_geojson') || name.startsWith('import_')) return 'asset';
  if (name.includes('style') || name.includes('animation') || name.includes('overlay')) return 'overlay';
  if (name.includes('duration') || name.includes('playhead')) return 'timeline';
  return 'production';
}

/** The registry's error code of a failure label. */
export function errorCodeForLabel(label: string): EditorCommandErrorCode {
  const text = label.toLowerCase();
  if (text.includes('asset not found')) return 'asset_not_found';
  if (text.includes('clip not found')) return 'clip_not_found';
  if (text.includes('locked')) return 'track_locked';
  if (text.includes('invalid') || text.includes('missing')) return 'invalid_arguments';
  return 'execution_failed';
}

/** Whether a run may finish: a required workflow needs a complete production; otherwise none, or a complete one. */
export function canFinishProduction(stored: unknown, workflowRequired: boolean): boolean {
  const production = readProductionState(stored);
  if (workflowRequired) return production?.stage === 'complete';
  return production === undefined || production.stage === 'complete';
}

export interface ActionToolAdapterOptions {
  canFinish?(workflowRequired: boolean): boolean;
}

const freshSession = (): AiAgentSession => ({ generatedAssets: [], cameraFallbackIndex: 0 });

export function actionToolAdapter(executor: Pick<ActionExecutor, 'executeToolCall'>, options: ActionToolAdapterOptions = {}): EditorCommand[] {
  return actionToolSchemas.map(({ function: tool }) => {
    const writes = !READ_ONLY_TOOLS.has(tool.name);
    return {
      id: tool.name,
      title: tool.name,
      description: tool.description,
      capability: capabilityForTool(tool.name),
      parameters: tool.parameters,
      policy: 'direct',
      undoable: writes,
      mutatesProject: writes,
      async execute(params, context) {
        const call: AiToolCall = { id: crypto.randomUUID(), type: 'function', function: { name: tool.name, arguments: JSON.stringify(params) } };
        const name = toolCallName(call);
        const args = toolCallArguments(call);
        if (!name || !args) return commandError('invalid_arguments', `${tool.name}: invalid arguments`);
        if (name === 'finish' && options.canFinish && !options.canFinish(context.session?.workflowRequired ?? false)) {
          return commandError('validation_failed', FINISH_REFUSAL);
        }
        const outcome = await executor.executeToolCall(call, context.session ?? freshSession());
        return outcome.ok ? commandOk(outcome.label, outcome.data) : commandError(errorCodeForLabel(outcome.label), outcome.label);
      },
    };
  });
}
