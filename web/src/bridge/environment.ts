// What the command client needs from the page, gathered in one record so that
// the client can run against fakes in unit tests.

/** The reply of the message fallback: a value, or the error text. */
export type MessageReply = { ok: true; value: unknown } | { ok: false; error: string };

/** One message on the fallback road. */
export interface ChannelMessage {
  cmd: string;
  payload: unknown;
  headers: Record<string, string>;
}

/** The desktop shell's script message handler (it answers with a reply). */
export interface ShellMessageHandler {
  postMessage(message: ChannelMessage): Promise<unknown>;
}

export interface WindowOpRecord {
  op: string;
  args: Record<string, unknown>;
}

export interface BridgeEnvironment {
  fetch: typeof fetch;
  /** `protocol` and `origin` of the page. */
  location: { protocol: string; origin: string };
  /** The desktop shell's message handler, when the page has one. */
  messageHandler?: ShellMessageHandler;
  /** The array in which end-to-end tests collect window operations, when it exists. */
  windowOpsLog?: WindowOpRecord[];
}

export const DESKTOP_PROTOCOL = 'vistaroam:';

/**
 * Whether the back end serves a page at this location: the desktop shell, or
 * the loopback test host that stands in for it (it serves 127.0.0.1 only). A
 * page served any other way (a development server) has no command core.
 */
export function backEndServes(location: { protocol: string; hostname: string }): boolean {
  if (location.protocol === DESKTOP_PROTOCOL) return true;
  return location.protocol === 'http:' && location.hostname === '127.0.0.1';
}

interface PageGlobals {
  webkit?: { messageHandlers?: { vistaroam?: ShellMessageHandler } };
  __vistaroamWindowOps?: unknown;
}

/** The live page, read at the time of each call. */
export function pageEnvironment(): BridgeEnvironment {
  const page = globalThis as typeof globalThis & PageGlobals;
  const log = page.__vistaroamWindowOps;
  return {
    fetch: (input, init) => globalThis.fetch(input, init),
    location: globalThis.location,
    messageHandler: page.webkit?.messageHandlers?.vistaroam,
    windowOpsLog: Array.isArray(log) ? (log as WindowOpRecord[]) : undefined,
  };
}
