// The registry of editor commands: the one road by which the studio's buttons
// (source "user"), the assistant (source "ai") and the production workflow
// (source "system") edit the project. It looks a command up, applies its
// policy to AI calls, checks the arguments against the command's schema, runs
// it and its after-hook, and turns a thrown error into a result. A batch runs
// many requests inside one edit transaction: one undo step, or none at all.
import { validateJsonSchema } from './jsonSchema';
import {
  commandError,
  thrownText,
  unsupportedCommand,
  type AiAgentSession,
  type CommandParams,
  type EditorCapability,
  type EditorCommand,
  type EditorCommandCode,
  type EditorCommandContext,
  type EditorCommandPolicy,
  type EditorCommandResult,
  type EditorCommandSource,
} from './editorCommand';
import type { JsonSchema } from './jsonSchema';

export const EDITOR_COMMAND_ID = /^[a-z][a-z0-9_]*$/;

export interface CommandRequest {
  id: string;
  params?: CommandParams;
}

export interface CommandBatchOptions {
  label?: string;
  source?: EditorCommandSource;
  confirmed?: boolean;
  session?: AiAgentSession;
  /** False runs the requests without a transaction: nothing is rolled back. */
  atomic?: boolean;
}

export interface CommandBatchResult {
  ok: boolean;
  code: EditorCommandCode;
  message: string;
  results: EditorCommandResult[];
  failedAt?: number;
  transactionId: string;
}

export interface TransactionHooks {
  begin?(label: string, source: EditorCommandSource, transactionId: string): unknown;
  commit?(label: string, transactionId: string): unknown;
  rollback?(label: string, transactionId: string): unknown;
}

export type AfterExecuteHook = (command: EditorCommand, result: EditorCommandResult, context: EditorCommandContext) => unknown;

export interface AiFunctionTool {
  type: 'function';
  function: { name: string; description: string; parameters: JsonSchema };
}

export interface CapabilityEntry {
  id: string;
  title: string;
  policy: EditorCommandPolicy;
}

const POLICY_REFUSALS: Partial<Record<EditorCommandPolicy, (command: EditorCommand, context: EditorCommandContext) => EditorCommandResult | null>> = {
  forbidden: (command) => commandError('permission_denied', `${command.id} is not available to AI`),
  confirm: (command, context) =>
    context.confirmed === true ? null : commandError('confirmation_required', `${command.id} requires confirmation`),
  'user-gesture': (command) => commandError('user_gesture_required', `${command.id} requires a user gesture`),
};

export interface EditorCommandRegistryDeps extends TransactionHooks {
  afterExecute?: AfterExecuteHook;
  createTransactionId?(): string;
}

export function editorCommandRegistry(deps: EditorCommandRegistryDeps = {}) {
  const hooks: TransactionHooks = deps;
  const afterExecute = deps.afterExecute;
  const createTransactionId = deps.createTransactionId ?? (() => crypto.randomUUID());
  const commands = new Map<string, EditorCommand>();

  function register<C extends EditorCommand>(command: C): C {
    if (typeof command.id !== 'string' || !EDITOR_COMMAND_ID.test(command.id)) {
      throw new Error(`Invalid editor command id: ${command.id}`);
    }
    if (commands.has(command.id)) throw new Error(`Duplicate editor command id: ${command.id}`);
    commands.set(command.id, command);
    return command;
  }

  function list(capabilities?: readonly EditorCapability[]): EditorCommand[] {
    const all = [...commands.values()];
    if (!capabilities || capabilities.length === 0) return all;
    return all.filter((command) => capabilities.includes(command.capability));
  }

  async function execute(request: CommandRequest, context: EditorCommandContext): Promise<EditorCommandResult> {
    const command = commands.get(request.id);
    if (!command) return unsupportedCommand(request.id);
    if (context.source === 'ai') {
      const refusal = POLICY_REFUSALS[command.policy ?? 'direct']?.(command, context);
      if (refusal) return refusal;
    }
    const params = request.params ?? {};
    const errors = validateJsonSchema(params, command.parameters, 'parameters');
    if (errors.length > 0) return commandError('invalid_arguments', `${command.id}: ${errors.join('; ')}`);
    try {
      const result = await command.execute(params, context);
      await afterExecute?.(command, result, context);
      return result;
    } catch (error) {
      return commandError('execution_failed', `${command.id}: ${thrownText(error)}`);
    }
  }

  async function executeBatch(requests: readonly CommandRequest[], options: CommandBatchOptions = {}): Promise<CommandBatchResult> {
    const transactionId = createTransactionId();
    const label = options.label?.trim() || `Command batch (${requests.length})`;
    const source = options.source ?? 'user';
    const context: EditorCommandContext = {
      source,
      transactionId,
      ...(options.confirmed !== undefined ? { confirmed: options.confirmed } : {}),
      ...(options.session !== undefined ? { session: options.session } : {}),
    };
    const atomic = options.atomic !== false;
    if (atomic) await hooks.begin?.(label, source, transactionId);
    const results: EditorCommandResult[] = [];
    for (const [index, request] of requests.entries()) {
      const result = await execute(request, context);
      results.push(result);
      if (!result.ok) {
        if (atomic) await hooks.rollback?.(label, transactionId);
        return { ok: false, code: result.code, message: result.message, results, failedAt: index, transactionId };
      }
    }
    if (atomic) await hooks.commit?.(label, transactionId);
    return { ok: true, code: 'ok', message: label, results, transactionId };
  }

  return {
    register,
    registerMany(list: readonly EditorCommand[]): void {
      for (const command of list) register(command);
    },
    get: (id: string): EditorCommand | undefined => commands.get(id),
    list,
    execute,
    executeBatch,
    /** The commands as function tools for the AI, without the forbidden ones. */
    createAiTools(capabilities?: readonly EditorCapability[]): AiFunctionTool[] {
      return list(capabilities)
        .filter((command) => command.policy !== 'forbidden')
        .map((command) => ({
          type: 'function',
          function: { name: command.id, description: command.description, parameters: command.parameters },
        }));
    },
    /** Each capability's commands, capabilities in the order of their first command. */
    describeCapabilities(): Record<string, CapabilityEntry[]> {
      const described: Record<string, CapabilityEntry[]> = {};
      for (const command of commands.values()) {
        (described[command.capability] ??= []).push({ id: command.id, title: command.title, policy: command.policy ?? 'direct' });
      }
      return described;
    },
  };
}

export type EditorCommandRegistry = ReturnType<typeof editorCommandRegistry>;
