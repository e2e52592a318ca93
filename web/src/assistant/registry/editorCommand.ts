// The record of one editor command, the context it runs in and the result it
// returns; every command of every set is built on these.
import type { ProjectAsset } from '../../model/project/projectTypes';
import type { JsonSchema } from './jsonSchema';

export type EditorCommandCode =
  | 'ok'
  | 'unsupported_command'
  | 'permission_denied'
  | 'confirmation_required'
  | 'user_gesture_required'
  | 'invalid_arguments'
  | 'execution_failed'
  | 'validation_failed'
  | 'asset_not_found'
  | 'clip_not_found'
  | 'track_not_found'
  | 'track_locked'
  | 'timeline_collision'
  | 'missing_service_config'
  | 'external_service_failed';

export type EditorCommandErrorCode = Exclude<EditorCommandCode, 'ok'>;

export type EditorCapability =
  | 'production'
  | 'camera'
  | 'audio'
  | 'subtitle'
  | 'project'
  | 'asset'
  | 'timeline'
  | 'screen'
  | 'overlay'
  | 'effect'
  | 'scene'
  | 'export';

export type EditorCommandPolicy = 'direct' | 'confirm' | 'forbidden' | 'user-gesture';

export type EditorCommandSource = 'user' | 'ai' | 'system';

/** The per-run state of an assistant run, handed to every command the AI runs. */
export interface AiAgentSession {
  /** Assets created by the run, newest first. */
  generatedAssets: ProjectAsset[];
  cameraFallbackIndex: number;
  workflowRequired?: boolean;
}

export interface EditorCommandContext {
  source: EditorCommandSource;
  transactionId?: string;
  confirmed?: boolean;
  session?: AiAgentSession;
}

export interface EditorCommandResult {
  ok: boolean;
  code: EditorCommandCode;
  message: string;
  data?: unknown;
  changedIds?: string[];
  warnings?: string[];
}

/** The arguments object as the checker let it through. */
export type CommandParams = Record<string, unknown>;

export interface EditorCommand {
  id: string;
  title: string;
  description: string;
  capability: EditorCapability;
  parameters: JsonSchema;
  policy?: EditorCommandPolicy;
  undoable: boolean;
  mutatesProject: boolean;
  execute(params: CommandParams, context: EditorCommandContext): EditorCommandResult | Promise<EditorCommandResult>;
}

export function commandOk(message: string, data?: unknown, changedIds?: string[], warnings?: string[]): EditorCommandResult {
  return {
    ok: true,
    code: 'ok',
    message,
    ...(data !== undefined ? { data } : {}),
    ...(changedIds !== undefined ? { changedIds } : {}),
    ...(warnings !== undefined ? { warnings } : {}),
  };
}

export function commandError(code: EditorCommandErrorCode, message: string, warnings?: string[]): EditorCommandResult {
  return { ok: false, code, message, ...(warnings !== undefined ? { warnings } : {}) };
}

/** The refusal of an id that names no registered command. */
export function unsupportedCommand(id: string): EditorCommandResult {
  return commandError('unsupported_command', `Unsupported command: ${id}`);
}

/** The text of a thrown value: an error's message, anything else as text. */
export function thrownText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
