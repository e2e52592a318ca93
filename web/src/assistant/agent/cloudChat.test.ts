import { describe, expect, it } from 'vitest';
import { resolveCloudBase } from '../../media/account/cloudService';
import { extractToolCalls } from '../actions/toolCalls';
import { cloudChat } from './cloudChat';

function setup(base: string | undefined, message: unknown = { role: 'assistant', content: 'hi' }) {
  const sent: { url: string; init: RequestInit }[] = [];
  const chat = cloudChat({
    cloudBase: () => resolveCloudBase(base),
    withAuthRetry: (request) => request('token-1'),
    text: (key) => `note:${key}`,
    fetch: async (url, init) => {
      sent.push({ url, init });
      return new Response(JSON.stringify({ choices: [{ message }] }), { status: 200 });
    },
  });
  return { chat, sent };
}

describe('assistant chat through the cloud service', () => {
  it.each([
    [undefined, 'note:cloudServiceNotConfigured'],
    ['http://example.org', 'note:cloudServiceInsecure'],
  ])('with the address %s it says why and sends nothing', async (base, reason) => {
    const { chat, sent } = setup(base);
    expect(chat.unavailableReason()).toBe(reason);
    await expect(chat.request([{ role: 'user', content: 'x' }], [], new AbortController().signal)).rejects.toThrow(reason);
    expect(sent).toEqual([]);
  });

  it('posts the conversation with the token and the run signal', async () => {
    const { chat, sent } = setup('http://127.0.0.1:9/');
    const controller = new AbortController();
    expect(chat.unavailableReason()).toBeNull();
    expect(await chat.request([{ role: 'user', content: 'x' }], [], controller.signal)).toEqual({ role: 'assistant', content: 'hi' });
    expect(sent[0].url).toBe('http://127.0.0.1:9/api/ai/chat');
    expect(sent[0].init.signal).toBe(controller.signal);
    expect(new Headers(sent[0].init.headers).get('Authorization')).toBe('Bearer token-1');
    expect(JSON.parse(String(sent[0].init.body))).toEqual({ messages: [{ role: 'user', content: 'x' }], tools: [], temperature: 0.25 });
  });

  // Providers differ: the calls may come as `toolCalls`, without an id, or with
  // their arguments as an object; the assistant reads them all as text.
  it.each([
    ['tool_calls', { tool_calls: [{ id: 'c1', type: 'function', function: { name: 'camera_create_shot', arguments: '{"id":"a"}' } }] }, 'c1'],
    ['toolCalls', { toolCalls: [{ id: 'c1', type: 'function', function: { name: 'camera_create_shot', arguments: '{"id":"a"}' } }] }, 'c1'],
    ['arguments as an object, no id', { tool_calls: [{ type: 'function', function: { name: 'camera_create_shot', arguments: { id: 'a' } } }] }, ''],
  ])('passes the tool calls of a reply with %s on to the assistant', async (_what, calls, id) => {
    const { chat } = setup('http://127.0.0.1:9/', { role: 'assistant', content: null, ...calls });
    const reply = await chat.request([{ role: 'user', content: 'x' }], [], new AbortController().signal);
    expect(extractToolCalls(reply)).toEqual([{ id, type: 'function', function: { name: 'camera_create_shot', arguments: '{"id":"a"}' } }]);
  });
});
