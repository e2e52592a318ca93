// The records of the assistant's conversation and runs, and the dependency
// objects a run works through.
import type { AiChatMessage, AiChatReply, AiFunctionTool, AiToolCall } from '../../media/account/cloudService';
import type { AiAgentSession } from '../registry/editorCommand';

export type { AssistantMode } from '../prompts/systemPrompts';
import type { AssistantMode } from '../prompts/systemPrompts';

export type AiChatEntryRole = 'user' | 'assistant' | 'tool' | 'error';

/** One visible entry of the conversation; `ok` false marks a failure. */
export interface AiChatEntry {
  id: string;
  role: AiChatEntryRole;
  text: string;
  ok?: boolean;
}

/** What one tool call did, as the model and the log see it. */
export interface AiToolExecution {
  ok: boolean;
  label: string;
  data?: unknown;
  /** The command succeeded and changes the project. */
  stateChanged: boolean;
}

export interface AgentStepResult {
  ok: boolean;
  label: string;
}

/** The process log of one run: every write settles (never rejects) once it and all earlier ones are handled. */
export interface AiProcessLog {
  write(fields: { type: string; [field: string]: unknown }): Promise<void>;
  flush(): Promise<void>;
}

/** One chat request to the model; the signal stops it. */
export type AiChatRequest = (messages: AiChatMessage[], tools: AiFunctionTool[], signal: AbortSignal) => Promise<AiChatReply>;

/** The model's two conversations; a checkpoint replaces the produce list whole. */
export interface AiHistory {
  messages: AiChatMessage[];
}

/** What a run shows in the conversation. */
export interface AgentConversation {
  appendEntry(role: AiChatEntryRole, text: string, ok?: boolean): void;
  /** Replaces the text of a trailing assistant entry, else appends one. */
  setAssistantText(text: string): void;
}

/** Reading the model's tool calls (the action tools' helpers). */
export interface ToolCallReading {
  extractToolCalls(reply: AiChatReply): AiToolCall[];
  assistantToolMessage(reply: AiChatReply, calls: AiToolCall[]): AiChatMessage;
  toolCallName(call: AiToolCall): string;
}

/** What both runs need. */
export interface AgentRunBase {
  chat: AiChatRequest;
  createProcessLog(mode: AssistantMode): AiProcessLog;
  createProjectContext(): unknown;
  setStatus(text: string): void;
  t(key: string): string;
  now?(): number;
}

export interface DesignRunDeps extends AgentRunBase {
  designSystemPrompt: string;
}

export interface ProduceRunDeps extends AgentRunBase, ToolCallReading {
  agentSystemPrompt: string;
  /** Settles once the edit history is free to open a transaction (an undo just clicked has finished). */
  historySettled?(): Promise<void>;
  beginEditTransaction(label: string): string;
  commitEditTransaction(id: string, label: string): void;
  rollbackEditTransaction(id: string, message: string): Promise<void>;
  createTools(request: string, workflowRequired: boolean): AiFunctionTool[];
  executeToolCall(call: AiToolCall, session: AiAgentSession): Promise<AiToolExecution>;
  /** Whether the editor command registry has a command of this name. */
  isRegisteredTool(name: string): boolean;
  requiresProductionWorkflow(request: string): boolean;
  /** Redraws the timeline, inspector, export summary and scene at the current time after a tool call. */
  refreshAfterTool(): void;
  randomUUID?(): string;
}
