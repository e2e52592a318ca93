// One tool call of the model, run as an editor command with source "ai".
import type { AiToolCall } from '../../media/account/cloudService';
import { commandError, unsupportedCommand, type AiAgentSession, type EditorCommand, type EditorCommandContext, type EditorCommandResult } from '../registry/editorCommand';
import type { CommandRequest } from '../registry/editorCommandRegistry';
import type { AiToolExecution } from './agentTypes';

export interface ToolExecutionDeps {
  execute(request: CommandRequest, context: EditorCommandContext): Promise<EditorCommandResult>;
  getCommand(id: string): Pick<EditorCommand, 'mutatesProject'> | undefined;
  toolCallName(call: AiToolCall): string;
  toolCallArguments(call: AiToolCall): Record<string, unknown>;
}

/** A command's result as the model and the log see it. */
function executionOf(result: EditorCommandResult, mutatesProject: boolean): AiToolExecution {
  return {
    ok: result.ok,
    label: result.message,
    ...(result.data !== undefined ? { data: result.data } : {}),
    stateChanged: result.ok && mutatesProject,
  };
}

/**
 * The refusal of a call to a tool that the turn did not offer: a name the registry does not
 * know is refused as such, a registered tool with the limits of a workflow run.
 */
export function notOfferedExecution(tool: string, registered: boolean): AiToolExecution {
  return executionOf(registered ? commandError('permission_denied', `${tool} is not available to AI in this turn`) : unsupportedCommand(tool), false);
}

export function toolExecutor(deps: ToolExecutionDeps) {
  return async (call: AiToolCall, session: AiAgentSession): Promise<AiToolExecution> => {
    const id = deps.toolCallName(call);
    const result = await deps.execute({ id, params: deps.toolCallArguments(call) }, { source: 'ai', session });
    return executionOf(result, deps.getCommand(id)?.mutatesProject === true);
  };
}
