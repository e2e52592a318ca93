// The product's cloud service: its base address (from VISTAROAM_CLOUD_URL, handed
// to the page by the back end) and the JSON request helper every cloud call uses.
// Passwords, tokens and prompts travel through it, so the address must be https;
// plain http is accepted only for a loopback address (a local test service).

import { isRecord, type JsonObject } from '../../json/records';

export type CloudBase =
  | { ok: true; url: string }
  | { ok: false; reason: 'notConfigured' | 'insecure' | 'invalid' };

const LOOPBACK_HOSTS = new Set(['127.0.0.1', '[::1]', 'localhost']);

/** Judges a configured base address; a trailing "/" is removed. */
export function resolveCloudBase(value: unknown): CloudBase {
  if (typeof value !== 'string' || !value.trim()) return { ok: false, reason: 'notConfigured' };
  let parsed: URL;
  try {
    parsed = new URL(value.trim());
  } catch {
    return { ok: false, reason: 'invalid' };
  }
  if (parsed.username || parsed.password) return { ok: false, reason: 'invalid' };
  const loopback = LOOPBACK_HOSTS.has(parsed.hostname) || /^127\.\d+\.\d+\.\d+$/.test(parsed.hostname);
  if (parsed.protocol === 'http:' && !loopback) return { ok: false, reason: 'insecure' };
  if (parsed.protocol !== 'https:' && parsed.protocol !== 'http:') return { ok: false, reason: 'invalid' };
  return { ok: true, url: value.trim().replace(/\/+$/, '') };
}

/** The page's cloud address, as the start-up placed it. */
export function pageCloudBase(scope: object = globalThis): CloudBase {
  return resolveCloudBase((scope as { __VISTAROAM_CLOUD_URL__?: unknown }).__VISTAROAM_CLOUD_URL__);
}

/** The text keys for a cloud service that cannot be used (their texts are in cloudTexts). */
export const CLOUD_BASE_TEXT_KEYS = {
  notConfigured: 'cloudServiceNotConfigured',
  insecure: 'cloudServiceInsecure',
  invalid: 'cloudServiceInvalid',
} as const;

export interface CloudRequestOptions {
  method?: 'GET' | 'POST';
  body?: unknown;
}

export type FetchFunction = (input: string, init: RequestInit) => Promise<Response>;

/**
 * One JSON request to the cloud service. A reply outside 200-299 fails with its
 * "error" field when that is a non-empty text, else with the status text; a
 * body that is not JSON fails the same way rather than with a parser error.
 */
export async function cloudApiRequest(
  base: string,
  path: string,
  options: CloudRequestOptions = {},
  token?: string,
  fetchImpl: FetchFunction = (input, init) => fetch(input, init),
): Promise<JsonObject> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const init: RequestInit = { method: options.method ?? 'GET', headers };
  if (options.body !== undefined) init.body = JSON.stringify(options.body);
  const response = await fetchImpl(`${base}${path}`, init);
  const text = await response.text();
  let parsed: unknown = {};
  let parseError: unknown = null;
  if (text.trim()) {
    try {
      parsed = JSON.parse(text);
    } catch (error) {
      parseError = error;
    }
  }
  if (!response.ok) {
    const reason = isRecord(parsed) && typeof parsed.error === 'string' && parsed.error ? parsed.error : response.statusText;
    throw new Error(reason || `HTTP ${response.status}`);
  }
  if (parseError) throw new Error('The cloud service sent a reply that is not JSON');
  return isRecord(parsed) ? parsed : {};
}

export interface AiToolCall {
  id: string;
  type: 'function';
  function: { name: string; arguments: string };
}

export interface AiChatMessage {
  role: 'system' | 'user' | 'assistant' | 'tool';
  content: string | null;
  tool_calls?: AiToolCall[];
  tool_call_id?: string;
}

export interface AiFunctionTool {
  type: 'function';
  function: { name: string; description: string; parameters: unknown };
}

/**
 * The model's answer: its text, and its tool calls as the service sent them
 * (`tool_calls`, else `toolCalls`). The assistant reads the calls leniently
 * (arguments sent as an object, a call without an id), so none is dropped here.
 */
export interface AiChatReply {
  role: AiChatMessage['role'];
  content: string | null;
  tool_calls?: unknown[];
}

/** The assistant's model request; a reply without a message ends the agent's turn. */
export async function requestAiChat(
  base: string,
  messages: AiChatMessage[],
  tools: AiFunctionTool[],
  token: string,
  fetchImpl?: FetchFunction,
): Promise<AiChatReply> {
  const reply = await cloudApiRequest(base, '/api/ai/chat', { method: 'POST', body: { messages, tools, temperature: 0.25 } }, token, fetchImpl);
  const choices = reply.choices;
  const first: unknown = Array.isArray(choices) ? choices[0] : undefined;
  const message = isRecord(first) ? first.message : undefined;
  if (isRecord(message) && message.role === 'assistant') {
    const answer: AiChatReply = { role: 'assistant', content: typeof message.content === 'string' ? message.content : null };
    const calls = message.tool_calls ?? message.toolCalls;
    if (Array.isArray(calls)) answer.tool_calls = calls;
    return answer;
  }
  return { role: 'assistant', content: 'agent finished' };
}
