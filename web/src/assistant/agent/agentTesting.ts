// Test support: a scripted model and recording fakes for the assistant's runs.
import type { AiChatMessage, AiFunctionTool, AiToolCall } from '../../media/account/cloudService';
import type { AiAgentSession } from '../registry/editorCommand';
import type { AgentConversation, AiChatEntry, AiToolExecution, ProduceRunDeps } from './agentTypes';
import { assistantToolMessage, extractToolCalls, toolCallName } from '../actions/toolCalls';

export type ScriptedReply = AiChatMessage | ((messages: AiChatMessage[], turn: number) => AiChatMessage);

let callSerial = 0;

/** An assistant reply that calls these tools (arguments as JSON text). */
export function toolReply(...calls: [name: string, args?: Record<string, unknown> | string][]): AiChatMessage {
  return {
    role: 'assistant',
    content: null,
    tool_calls: calls.map(([name, args]): AiToolCall => ({
      id: `call-${(callSerial += 1)}`,
      type: 'function',
      function: { name, arguments: typeof args === 'string' ? args : JSON.stringify(args ?? {}) },
    })),
  };
}

export const textReply = (content: string): AiChatMessage => ({ role: 'assistant', content });

const DEFAULT_OFFERED_TOOLS = ['camera_create_shot', 'camera_delete_keyframe', 'camera_smooth_timing', 'screen_add_clip', 'project_inspect', 'production_review_project', 'finish'];

export interface AgentFixture {
  deps: ProduceRunDeps;
  conversation: AgentConversation;
  entries: AiChatEntry[];
  /** Every request the model received: a copy of its messages and the tool names. */
  requests: { messages: AiChatMessage[]; tools: string[] }[];
  /** Every call the editor ran. */
  executed: { name: string; args: string; session: AiAgentSession }[];
  transactions: string[];
  log: Record<string, unknown>[];
  status: string[];
}

export interface AgentFixtureOptions {
  /** Replies in order; the last one repeats. */
  script: ScriptedReply[];
  workflowRequired?: boolean;
  /** What a tool does; by default it succeeds and changes the project. */
  tools?: Record<string, (args: string) => AiToolExecution>;
  /** The tools every turn offers; by default those the tests call. */
  offeredTools?: string[];
  /** The tools the editor registry has; by default every name. */
  registeredTools?: string[];
  context?: () => unknown;
}

export function agentFixture(options: AgentFixtureOptions): AgentFixture {
  const entries: AiChatEntry[] = [];
  const requests: AgentFixture['requests'] = [];
  const executed: AgentFixture['executed'] = [];
  const transactions: string[] = [];
  const log: Record<string, unknown>[] = [];
  const status: string[] = [];
  let serial = 0;
  const conversation: AgentConversation = {
    appendEntry: (role, text, ok) => void entries.push({ id: `e${(serial += 1)}`, role, text, ...(ok === undefined ? {} : { ok }) }),
    setAssistantText(text) {
      const last = entries.at(-1);
      if (last?.role === 'assistant') last.text = text;
      else conversation.appendEntry('assistant', text);
    },
  };
  const deps: ProduceRunDeps = {
    extractToolCalls,
    assistantToolMessage,
    toolCallName,
    agentSystemPrompt: 'SYSTEM',
    async chat(messages, tools: AiFunctionTool[]) {
      const turn = requests.length;
      requests.push({ messages: structuredClone(messages), tools: tools.map((tool) => tool.function.name) });
      const step = options.script[Math.min(turn, options.script.length - 1)];
      return typeof step === 'function' ? step(messages, turn) : structuredClone(step);
    },
    createProcessLog: (mode) => ({
      write: async (fields) => void log.push({ mode, ...structuredClone(fields) }),
      flush: () => Promise.resolve(),
    }),
    createProjectContext: options.context ?? (() => ({ keyframes: 0 })),
    setStatus: (text) => void status.push(text),
    t: (key) => `<${key}>`,
    beginEditTransaction(label) {
      transactions.push(`begin ${label}`);
      return 'tx';
    },
    commitEditTransaction: (id, label) => void transactions.push(`commit ${id} ${label}`),
    rollbackEditTransaction: async (id, message) => void transactions.push(`rollback ${id} ${message}`),
    createTools: () => (options.offeredTools ?? DEFAULT_OFFERED_TOOLS).map((name) => ({ type: 'function', function: { name, description: '', parameters: {} } })),
    async executeToolCall(call, session) {
      const name = call.function.name.trim();
      executed.push({ name, args: call.function.arguments, session });
      const behaviour = options.tools?.[name];
      return behaviour ? behaviour(call.function.arguments) : { ok: true, label: `${name} done`, stateChanged: true };
    },
    isRegisteredTool: (name) => options.registeredTools?.includes(name) ?? true,
    requiresProductionWorkflow: () => options.workflowRequired ?? false,
    refreshAfterTool: () => undefined,
    randomUUID: () => 'generated-id',
  };
  return { deps, conversation, entries, requests, executed, transactions, log, status };
}
