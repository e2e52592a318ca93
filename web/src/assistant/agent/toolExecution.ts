// One tool call of the model, run as an editor command with source "ai".
import type { AiToolCall } from '../../media/account/cloudService';
import type { AiAgentSession, EditorCommand, EditorCommandContext, EditorCommandResult } from '../registry/editorCommand';
import type { CommandRequest } from '../registry/editorCommandRegistry';
import type { AiToolExecution } from './agentTypes';

export interface ToolExecutionDeps {
  execute(request: CommandRequest, context: EditorCommandContext): Promise<EditorCommandResult>;
  getCommand(id: string): Pick<EditorCommand, 'mutatesProject'> | undefined;
  toolCallName(call: AiToolCall): string;
  toolCallArguments(call: AiToolCall): Record<string, unknown>;
}

export function toolExecutor(deps: ToolExecutionDeps) {
  return async (call: AiToolCall, session: AiAgentSession): Promise<AiToolExecution> => {
    const id = deps.toolCallName(call);
    const result = await deps.execute({ id, params: deps.toolCallArguments(call) }, { source: 'ai', session });
    return {
      ok: result.ok,
      label: result.message,
      ...(result.data !== undefined ? { data: result.data } : {}),
      stateChanged: result.ok && deps.getCommand(id)?.mutatesProject === true,
    };
  };
}
