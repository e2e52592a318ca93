// The assistant's way to the model: the cloud service's chat endpoint with the
// signed-in user's token. Without a usable service address nothing is sent.
import { CLOUD_BASE_TEXT_KEYS, requestAiChat, type CloudBase, type FetchFunction } from '../../media/account/cloudService';
import type { AiChatRequest } from './agentTypes';

export interface CloudChatDeps {
  cloudBase(): CloudBase;
  withAuthRetry<T>(request: (token: string) => Promise<T>): Promise<T>;
  /** The text of a cloud note or a text-table key. */
  text(key: string): string;
  fetch?: FetchFunction;
}

export function cloudChat(deps: CloudChatDeps) {
  const fetchImpl: FetchFunction = deps.fetch ?? ((input, init) => fetch(input, init));
  return {
    /** Why the model cannot be reached, or null when it can be asked. */
    unavailableReason(): string | null {
      const base = deps.cloudBase();
      return base.ok ? null : deps.text(CLOUD_BASE_TEXT_KEYS[base.reason]);
    },
    request: ((messages, tools, signal) => {
      const base = deps.cloudBase();
      if (!base.ok) return Promise.reject(new Error(deps.text(CLOUD_BASE_TEXT_KEYS[base.reason])));
      return deps.withAuthRetry((token) =>
        requestAiChat(base.url, messages, tools, token, (input, init) => fetchImpl(input, { ...init, signal })),
      );
    }) satisfies AiChatRequest,
  };
}

export type CloudChat = ReturnType<typeof cloudChat>;
