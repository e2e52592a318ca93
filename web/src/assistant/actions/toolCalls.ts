// Reading the tool calls out of a model reply, leniently: arguments written
// with a trailing comma or wrapped in prose still parse, and arguments sent as
// an object rather than as JSON text are taken as they are.
import type { AiToolCall } from '../../media/account/cloudService';
import { isLooseObject } from './looseValues';

export type { AiToolCall };

/** An assistant message that carries tool calls, as the chat history keeps it. */
export interface AssistantToolMessage {
  role: 'assistant';
  content: string | null;
  tool_calls?: AiToolCall[];
}

const functionOf = (call: unknown): Record<string, unknown> | undefined =>
  isLooseObject(call) && isLooseObject(call.function) ? call.function : undefined;

/** The function name, trimmed; an empty text when there is none. */
export function toolCallName(call: unknown): string {
  const name = functionOf(call)?.name;
  return typeof name === 'string' ? name.trim() : '';
}

/** Arguments as JSON text: an object some providers send is written out, anything else but text is none. */
function argumentsText(given: unknown): string {
  if (typeof given === 'string') return given;
  return isLooseObject(given) ? JSON.stringify(given) : '';
}

/**
 * The reply's `tool_calls`, else its `toolCalls`; only calls with a function
 * name are kept, each with its arguments as text (so the history sent back to
 * the model holds text, whatever form the provider used).
 */
export function extractToolCalls(reply: unknown): AiToolCall[] {
  if (!isLooseObject(reply)) return [];
  const calls = reply.tool_calls ?? reply.toolCalls;
  if (!Array.isArray(calls)) return [];
  return calls.flatMap((call: unknown): AiToolCall[] => {
    const fn = functionOf(call);
    if (!isLooseObject(call) || !fn || toolCallName(call) === '') return [];
    return [{ ...call, id: typeof call.id === 'string' ? call.id : '', type: 'function', function: { ...fn, name: String(fn.name), arguments: argumentsText(fn.arguments) } }];
  });
}

export function assistantToolMessage(reply: unknown, calls: readonly AiToolCall[]): AssistantToolMessage {
  const content = isLooseObject(reply) && typeof reply.content === 'string' ? reply.content : null;
  return { role: 'assistant', content, ...(calls.length > 0 ? { tool_calls: [...calls] } : {}) };
}

const TRAILING_COMMA = /,(\s*[}\]])/g;

function parseJson(text: string): { value: unknown } | undefined {
  if (!text) return undefined;
  try {
    return { value: JSON.parse(text) };
  } catch {
    return undefined;
  }
}

/** The text between the first opening and the last closing brace or bracket. */
function jsonSpan(text: string): string {
  const first = text.search(/[{[]/);
  const last = Math.max(text.lastIndexOf('}'), text.lastIndexOf(']'));
  return first >= 0 && last >= first ? text.slice(first, last + 1) : '';
}

/**
 * The value of a loosely written JSON text: as it stands, else without commas
 * before a closing brace or bracket, else with the prose around the outermost
 * braces cut away. The repairs are tried one at a time, never together.
 */
export function parseToolArguments(text: string): unknown {
  const trimmed = text.trim();
  for (const candidate of [trimmed, trimmed.replace(TRAILING_COMMA, '$1'), jsonSpan(trimmed)]) {
    const parsed = parseJson(candidate);
    if (parsed) return parsed.value;
  }
  return undefined;
}

/** The call's arguments object; anything that is not an object gives an empty one. */
export function toolCallArguments(call: unknown): Record<string, unknown> {
  const given = functionOf(call)?.arguments;
  if (isLooseObject(given)) return given;
  if (typeof given !== 'string' || !given) return {};
  const value = parseToolArguments(given);
  return isLooseObject(value) ? value : {};
}
