// What the model reads back from one tool call: the execution as JSON, or a
// short summary when that would crowd the conversation.
import { isRecord } from '../../json/records';
import { TOOL_RESULT_TRUNCATED_REASON } from './agentTexts';
import type { AiToolExecution } from './agentTypes';

export const TOOL_RESULT_LIMIT = 16_000;
const SUMMARY_KEY_LIMIT = 40;

export function compactToolResult(execution: AiToolExecution): string {
  const text = JSON.stringify(execution);
  if (text.length <= TOOL_RESULT_LIMIT) return text;
  const topLevelKeys = isRecord(execution.data) ? Object.keys(execution.data).slice(0, SUMMARY_KEY_LIMIT) : [];
  return JSON.stringify({
    ok: execution.ok,
    label: execution.label,
    data: { truncated: true, reason: TOOL_RESULT_TRUNCATED_REASON, topLevelKeys },
  });
}

/** The sorted messages of a review's blocking issues (severity error). */
export function blockingReviewMessages(data: unknown): string[] {
  const issues = isRecord(data) && Array.isArray(data.issues) ? data.issues : [];
  return issues
    .filter((issue): issue is Record<string, unknown> => isRecord(issue) && issue.severity === 'error')
    .map((issue) => String(issue.message ?? ''))
    .sort();
}
