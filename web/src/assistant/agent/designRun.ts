// The design run: one request without tools; the Markdown plan that comes back
// is shown and kept in the design conversation. It never touches the project.
import type { AgentConversation, AiHistory, DesignRunDeps } from './agentTypes';
import { logError } from './runSupport';

export async function runDesign(
  deps: DesignRunDeps,
  conversation: AgentConversation,
  history: AiHistory,
  request: string,
  signal: AbortSignal,
): Promise<void> {
  const now = deps.now ?? Date.now;
  const started = now();
  const log = deps.createProcessLog('design');
  try {
    if (history.messages.length === 0) history.messages.push({ role: 'system', content: deps.designSystemPrompt });
    const projectContext = deps.createProjectContext();
    history.messages.push({
      role: 'user',
      content: `用户本轮需求：\n${request}\n\n当前项目上下文：\n${JSON.stringify(projectContext, null, 2)}`,
    });
    conversation.setAssistantText(deps.t('aiDesigning'));
    await log.write({ type: 'session_started', prompt: request, projectContext });
    await log.write({ type: 'model_request', turn: 0, messages: history.messages, tools: [] });
    const reply = await deps.chat(history.messages, [], signal);
    await log.write({ type: 'model_response', turn: 0, message: reply });
    const answer = (typeof reply.content === 'string' ? reply.content.trim() : '') || deps.t('aiNoActions');
    history.messages.push({ role: 'assistant', content: answer });
    conversation.setAssistantText(answer);
    deps.setStatus(deps.t('aiDesignComplete'));
    await log.write({ type: 'session_completed', summary: answer, elapsedMs: Math.round(now() - started) });
  } catch (error) {
    await log.write({ type: 'session_failed', error: logError(error), elapsedMs: Math.round(now() - started) });
    throw error;
  }
}
