// The produce run: a tool-calling loop over the editor commands, applied as one
// edit transaction that is committed as one undo step or rolled back whole.
import type { AiToolCall } from '../../media/account/cloudService';
import type { AiAgentSession } from '../registry/editorCommand';
import {
  AGENT_FINISHED,
  CHECKPOINT_MESSAGE,
  CHECKPOINT_PROGRESS,
  FAILURE_ROLLBACK_MESSAGE,
  PRODUCE_LABEL_PREFIX,
  REPEATED_CALL_SKIPPED,
  REVIEW_ROLLBACK_ENTRY,
  REVIEW_ROLLBACK_MESSAGE,
  REVIEW_ROLLBACK_STATUS,
  STOP_ROLLBACK_MESSAGE,
  TOOL_CALL_SKIPPED,
  TOOL_CALL_STOPPED,
  WORKFLOW_STALLED_PREFIX,
} from './agentTexts';
import type { AgentConversation, AgentStepResult, AiHistory, AiToolExecution, ProduceRunDeps } from './agentTypes';
import { capCharacters } from '../../model/textLimit';
import { isStopFailure, logError, throwIfStopped } from './runSupport';
import { notOfferedExecution } from './toolExecution';
import { blockingReviewMessages, compactToolResult } from './toolResults';

export const MAX_PRODUCE_TURNS = 32;
export const CHECKPOINT_TURN = 16;
/** Identical calls run at most this often until another call changes the project. */
export const REPEAT_LIMIT = 2;
const LATEST_MESSAGE_COUNT = 6;
const REVIEW_TOOL = 'production_review_project';
const FINISH_TOOL = 'finish';

/** Counts identical calls (name and raw argument text) since the last state change. */
function repeatGuard() {
  const counts = new Map<string, number>();
  let lastStateChangingKey = '';
  return {
    /** Counts the call; false when it has run too often already. */
    admit(key: string): boolean {
      const count = (counts.get(key) ?? 0) + 1;
      counts.set(key, count);
      return count <= REPEAT_LIMIT;
    },
    /** A successful state change by a new call starts the counting afresh. */
    settle(key: string, execution: AiToolExecution): void {
      if (!execution.ok || !execution.stateChanged || key === lastStateChangingKey) return;
      counts.clear();
      counts.set(key, 1);
      lastStateChangingKey = key;
    },
  };
}

/** Fails the run when two successful reviews in a row report the same blocking errors. */
function stallDetector() {
  let lastSignature = '';
  let repeats = 0;
  return (execution: AiToolExecution): void => {
    const messages = blockingReviewMessages(execution.data);
    const signature = messages.join('|');
    if (!signature) {
      lastSignature = '';
      repeats = 0;
      return;
    }
    repeats = signature === lastSignature ? repeats + 1 : 1;
    lastSignature = signature;
    if (repeats >= 2) throw new Error(`${WORKFLOW_STALLED_PREFIX}${messages.join('；')}`);
  };
}

export async function runProduce(
  deps: ProduceRunDeps,
  conversation: AgentConversation,
  history: AiHistory,
  request: string,
  signal: AbortSignal,
): Promise<void> {
  const now = deps.now ?? Date.now;
  const randomUUID = deps.randomUUID ?? (() => crypto.randomUUID());
  const started = now();
  const elapsed = (since: number) => Math.round(now() - since);
  if (deps.historySettled) await deps.historySettled();
  const transactionId = deps.beginEditTransaction(`${PRODUCE_LABEL_PREFIX}${capCharacters(request, 32)}`);
  let settled = false;
  const workflowRequired = deps.requiresProductionWorkflow(request);
  const session: AiAgentSession = { generatedAssets: [], cameraFallbackIndex: 0, workflowRequired };
  const results: AgentStepResult[] = [];
  const repeats = repeatGuard();
  const checkStall = stallDetector();
  let finalSummary: string | null = null;
  // The calls of the current turn still waiting for their answer in the history.
  let unanswered: AiToolCall[] = [];
  const log = deps.createProcessLog('produce');

  try {
    const projectContext = deps.createProjectContext();
    if (history.messages.length === 0) history.messages.push({ role: 'system', content: deps.agentSystemPrompt });
    history.messages.push({
      role: 'user',
      content: `用户本轮要求：\n${request}\n\n最新项目状态：\n${JSON.stringify(projectContext, null, 2)}`,
    });
    conversation.setAssistantText(deps.t('aiGenerating'));
    await log.write({ type: 'session_started', prompt: request, projectContext, workflowRequired });

    for (let turn = 0; turn < MAX_PRODUCE_TURNS && finalSummary === null; turn += 1) {
      throwIfStopped(signal);
      if (turn === CHECKPOINT_TURN) {
        const system = history.messages.find((message) => message.role === 'system');
        history.messages = [
          ...(system ? [system] : []),
          { role: 'user', content: `${CHECKPOINT_MESSAGE}\n${JSON.stringify(deps.createProjectContext())}` },
        ];
        conversation.setAssistantText(CHECKPOINT_PROGRESS);
      }
      const tools = deps.createTools(request, workflowRequired);
      await log.write({
        type: 'model_request',
        turn,
        messageCount: history.messages.length,
        latestMessages: history.messages.slice(-LATEST_MESSAGE_COUNT),
        toolNames: tools.map((tool) => tool.function.name),
      });
      const reply = await deps.chat(history.messages, tools, signal);
      throwIfStopped(signal);
      // Every call needs an id for its answer to refer to.
      const calls = deps.extractToolCalls(reply).map((call) => (call.id ? call : { ...call, id: randomUUID() }));
      await log.write({ type: 'model_response', turn, message: reply, toolCalls: calls });
      history.messages.push(deps.assistantToolMessage(reply, calls));

      if (calls.length === 0) {
        const text = (typeof reply.content === 'string' ? reply.content.trim() : '') || AGENT_FINISHED;
        results.push({ ok: true, label: text });
        conversation.setAssistantText(text);
        break;
      }

      const offered = new Set(tools.map((tool) => tool.function.name));
      unanswered = [...calls];
      for (const call of calls) {
        const summary = await runToolCall(call, turn, offered);
        if (summary !== null) finalSummary = summary;
        throwIfStopped(signal);
      }
    }

    if (finalSummary === null && workflowRequired) {
      settled = true;
      await deps.rollbackEditTransaction(transactionId, REVIEW_ROLLBACK_MESSAGE);
      await log.write({ type: 'session_rolled_back', reason: 'hard_turn_limit', results, elapsedMs: elapsed(started) });
      deps.setStatus(REVIEW_ROLLBACK_STATUS);
      conversation.appendEntry('assistant', REVIEW_ROLLBACK_ENTRY, false);
      return;
    }

    const okCount = results.filter((result) => result.ok).length;
    const applied = deps.t('aiApplyComplete');
    settled = true;
    deps.commitEditTransaction(transactionId, `${applied}: ${okCount}`);
    await log.write({ type: 'session_completed', committed: true, finalSummary: finalSummary ?? '', results, elapsedMs: elapsed(started) });
    deps.setStatus(`${applied}: ${okCount}/${results.length}`);
    if (finalSummary) conversation.appendEntry('assistant', finalSummary);
  } catch (error) {
    // A chat service refuses a conversation with a call left unanswered.
    answerUnanswered(isStopFailure(error, signal) ? TOOL_CALL_STOPPED : TOOL_CALL_SKIPPED);
    const committed = settled;
    if (!settled) {
      settled = true;
      const message = isStopFailure(error, signal) ? STOP_ROLLBACK_MESSAGE : FAILURE_ROLLBACK_MESSAGE;
      try {
        await deps.rollbackEditTransaction(transactionId, message);
      } catch (rollbackError) {
        console.error('AI run rollback failed', rollbackError);
      }
    }
    await log.write({ type: 'session_failed', committed, error: logError(error), elapsedMs: elapsed(started) });
    await log.flush();
    throw error;
  }

  function answer(call: AiToolCall, execution: AiToolExecution): void {
    history.messages.push({ role: 'tool', tool_call_id: call.id, content: compactToolResult(execution) });
    unanswered = unanswered.filter((waiting) => waiting !== call);
  }

  function answerUnanswered(label: string): void {
    for (const call of unanswered) answer(call, { ok: false, label, stateChanged: false });
  }

  /**
   * Runs one call (refusing an unknown tool or one the turn did not offer, skipping a repeat), tells
   * the model and the conversation; a successful finish gives its summary.
   */
  async function runToolCall(call: AiToolCall, turn: number, offered: ReadonlySet<string>): Promise<string | null> {
    const tool = deps.toolCallName(call);
    const rawArguments = typeof call.function.arguments === 'string' ? call.function.arguments : '';
    const toolStarted = now();
    await log.write({ type: 'tool_started', turn, toolCallId: call.id, tool, arguments: rawArguments });
    const key = `${tool}:${rawArguments}`;
    const execution: AiToolExecution = !offered.has(tool)
      ? notOfferedExecution(tool, deps.isRegisteredTool(tool))
      : repeats.admit(key)
        ? await deps.executeToolCall(call, session)
        : { ok: false, label: REPEATED_CALL_SKIPPED, stateChanged: false };
    await log.write({ type: 'tool_finished', turn, toolCallId: call.id, tool, execution, elapsedMs: elapsed(toolStarted) });
    repeats.settle(key, execution);
    results.push({ ok: execution.ok, label: execution.label });
    answer(call, execution);
    conversation.appendEntry('tool', `${tool}: ${execution.label}`, execution.ok);
    deps.refreshAfterTool();
    // The review that stalls the run is answered first; the calls after it are skipped.
    if (tool === REVIEW_TOOL && execution.ok) checkStall(execution);
    return tool === FINISH_TOOL && execution.ok ? execution.label : null;
  }
}
