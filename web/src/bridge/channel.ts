import { DESKTOP_PROTOCOL, type BridgeEnvironment, type ChannelMessage, type MessageReply } from './environment';

// One call on the command channel.
//
// Both carriers take the same relative route: POST /ipc/<command> answers
// status 200 with the JSON value, or another status with the error text. When
// the fetch itself fails (the request never got an answer), the call goes once
// more over the message road: the desktop shell's script message handler, or
// POST /ipc-message on the loopback test host.
//
// A rejected call rejects with the channel's text itself, a string and not an
// Error: callers compare these texts ("Export canceled") and show them as they
// are. Failures of the client itself are strings too, so every rejection of
// the command client is a string.

export interface ChannelRequest {
  name: string;
  /**
   * Text or bytes only: WebKitGTK's scheme handler crashes the desktop program
   * when it reads a Blob body, so a Blob must be read into bytes first.
   */
  body: string | Uint8Array<ArrayBuffer>;
  contentType: 'application/json' | 'application/octet-stream';
  headers: Record<string, string>;
  /** The arguments as the message road carries them. */
  payload: unknown;
}

export async function callChannel(env: BridgeEnvironment, request: ChannelRequest): Promise<unknown> {
  const headers = requestHeaders(request);
  let response: Response;
  try {
    response = await env.fetch(`/ipc/${encodeURIComponent(request.name)}`, {
      method: 'POST',
      headers,
      body: request.body,
    });
  } catch (fetchError) {
    return callMessageRoad(env, { cmd: request.name, payload: request.payload, headers: request.headers }, fetchError);
  }
  const text = await readText(response, request.name);
  if (!response.ok) throw text;
  return parseValue(text, request.name);
}

// The caller's headers with the channel's content type (whatever case the
// caller wrote "content-type" in). A header the page cannot send is the
// caller's fault, reported as such rather than taken for a failed fetch.
function requestHeaders(request: ChannelRequest): Headers {
  try {
    const headers = new Headers(request.headers);
    headers.set('Content-Type', request.contentType);
    return headers;
  } catch (error) {
    throw `Invalid headers for command ${request.name}: ${describe(error)}`;
  }
}

async function callMessageRoad(env: BridgeEnvironment, message: ChannelMessage, fetchError: unknown): Promise<unknown> {
  let reply: unknown;
  if (env.location.protocol === DESKTOP_PROTOCOL) {
    if (!env.messageHandler) throw describe(fetchError);
    try {
      reply = await env.messageHandler.postMessage(message);
    } catch (error) {
      throw describe(error);
    }
  } else {
    let response: Response;
    try {
      response = await env.fetch('/ipc-message', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(message),
      });
    } catch {
      throw describe(fetchError);
    }
    const text = await readText(response, message.cmd);
    if (!response.ok) throw text;
    reply = parseValue(text, message.cmd);
  }
  return settleReply(reply, message.cmd);
}

function settleReply(reply: unknown, name: string): unknown {
  if (isMessageReply(reply)) {
    if (reply.ok) return reply.value ?? null;
    throw reply.error;
  }
  throw `Invalid answer to command ${name}: not a reply`;
}

function isMessageReply(value: unknown): value is MessageReply {
  if (typeof value !== 'object' || value === null) return false;
  const reply = value as Record<string, unknown>;
  if (reply.ok === true) return true;
  return reply.ok === false && typeof reply.error === 'string';
}

async function readText(response: Response, name: string): Promise<string> {
  try {
    return await response.text();
  } catch (error) {
    throw `Invalid answer to command ${name}: ${describe(error)}`;
  }
}

function parseValue(text: string, name: string): unknown {
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch (error) {
    throw `Invalid answer to command ${name}: ${describe(error)}`;
  }
}

function describe(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
