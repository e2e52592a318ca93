import { callChannel } from './channel';
import type { BridgeEnvironment } from './environment';

export type RawHeaders = Record<string, string>;

export interface CommandClient {
  /** Calls a command with a JSON arguments object; rejects with the error text. */
  invokeCommand<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  /**
   * Calls a command with a raw body and request headers. Header values are
   * percent-encoded (encodeURIComponent) so that any text, a folder name with
   * non-ASCII characters among them, crosses the channel; the back end decodes
   * them.
   */
  invokeCommandRaw<T = unknown>(name: string, bytes: Uint8Array | ArrayBuffer, headers?: RawHeaders): Promise<T>;
}

export function createCommandClient(environment: () => BridgeEnvironment): CommandClient {
  return {
    async invokeCommand<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
      let body: string;
      try {
        body = JSON.stringify(args);
      } catch (error) {
        throw `Invalid arguments for command ${name}: ${error instanceof Error ? error.message : String(error)}`;
      }
      return (await callChannel(environment(), {
        name,
        body,
        contentType: 'application/json',
        headers: {},
        payload: args,
      })) as T;
    },

    async invokeCommandRaw<T>(name: string, bytes: Uint8Array | ArrayBuffer, headers: RawHeaders = {}): Promise<T> {
      const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
      let encoded: RawHeaders;
      try {
        encoded = encodeHeaderValues(headers);
      } catch (error) {
        throw `Invalid headers for command ${name}: ${error instanceof Error ? error.message : String(error)}`;
      }
      return (await callChannel(environment(), {
        name,
        body: view as Uint8Array<ArrayBuffer>,
        contentType: 'application/octet-stream',
        headers: encoded,
        // The message road carries JSON only: the bytes travel as an array of
        // numbers, which the back end tells apart from a raw body.
        payload: Array.from(view),
      })) as T;
    },
  };
}

export function encodeHeaderValues(headers: RawHeaders): RawHeaders {
  const encoded: RawHeaders = {};
  for (const [name, value] of Object.entries(headers)) encoded[name] = encodeURIComponent(value);
  return encoded;
}
