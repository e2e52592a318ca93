import { afterEach, describe, expect, it } from 'vitest';
import type { AiChatMessage } from '../../media/account/cloudService';
import type { AiChatPanelProps } from '../chat/AiChatPanel';
import { agentFixture, textReply, toolReply } from './agentTesting';
import { aiAssistantController } from './aiAssistantController';
import { STOP_ROLLBACK_MESSAGE } from './agentTexts';

afterEach(() => {
  document.body.innerHTML = '';
});

function setup(options: { unavailable?: string; chat?: (messages: AiChatMessage[], signal: AbortSignal) => Promise<AiChatMessage> } = {}) {
  document.body.innerHTML = '<div id="slot"><div id="aiPlanResult"></div><textarea id="aiPromptInput"></textarea></div>';
  const fixture = agentFixture({ script: [toolReply(['camera_create_shot']), textReply('done')] });
  const chatCalls: AiChatMessage[][] = [];
  const panels: AiChatPanelProps[] = [];
  const opened: string[] = [];
  const controller = aiAssistantController({
    ...fixture.deps,
    designSystemPrompt: 'DESIGN',
    chat: (messages, tools, signal) => {
      chatCalls.push(structuredClone(messages));
      return options.chat ? options.chat(messages, signal) : fixture.deps.chat(messages, tools, signal);
    },
    chatUnavailableReason: () => options.unavailable ?? null,
    hasCameraKeyframes: () => true,
    isPanelOpen: () => true,
    setPanelOpen: (name, open) => void opened.push(`${name}:${open}`),
    renderTimeline: () => undefined,
    renderInspector: () => undefined,
    refreshExportSummary: () => undefined,
    syncOverlayVisibility: () => undefined,
    syncSceneEffects: () => undefined,
    setCameraAtCurrentTime: () => undefined,
    getLanguage: () => 'en',
    getPanelHost: () => document.getElementById('slot'),
    mountPanel: (_host, props) => void panels.push(props),
    requestFrame: (callback) => callback(),
  });
  const ask = (text: string) => {
    (document.getElementById('aiPromptInput') as HTMLTextAreaElement).value = text;
    return controller.generateAiPlan();
  };
  return { controller, fixture, chatCalls, panels, opened, ask, lastPanel: () => panels.at(-1) as AiChatPanelProps };
}

describe('assistant controller', () => {
  it('answers a design request without tools or a transaction, keeping the design history', async () => {
    const { controller, fixture, chatCalls, ask, lastPanel } = setup({ chat: async () => textReply('## 方案\n1. 总体构思') });
    await ask('  设计一段飞行  ');
    await ask('再短一点');
    expect(fixture.transactions).toEqual([]);
    expect(chatCalls[1].map((message) => message.role)).toEqual(['system', 'user', 'assistant', 'user']);
    expect(chatCalls[1][0].content).toBe('DESIGN');
    expect(chatCalls[1][1].content).toMatch(/^用户本轮需求：\n设计一段飞行\n\n当前项目上下文：\n/);
    expect(controller.getEntries().map((entry) => [entry.role, entry.text])).toEqual([
      ['user', '设计一段飞行'],
      ['assistant', '## 方案\n1. 总体构思'],
      ['user', '再短一点'],
      ['assistant', '## 方案\n1. 总体构思'],
    ]);
    expect(fixture.status.at(-1)).toBe('<aiDesignComplete>');
    expect(fixture.log.map((record) => `${record.mode}:${record.type}`).slice(0, 4)).toEqual([
      'design:session_started',
      'design:model_request',
      'design:model_response',
      'design:session_completed',
    ]);
    expect(lastPanel()).toMatchObject({ busy: false, mode: 'dock', modelLabel: 'Backend AI' });
    expect((document.getElementById('aiPromptInput') as HTMLTextAreaElement).value).toBe('');
  });

  it('says so and sends nothing when no cloud service is configured', async () => {
    const { controller, fixture, chatCalls, opened, ask } = setup({ unavailable: 'The cloud service is not configured' });
    controller.setMode('produce');
    await ask('飞越巴黎');
    expect(chatCalls).toHaveLength(0);
    expect(fixture.transactions).toEqual([]);
    expect(fixture.log).toEqual([]);
    expect(controller.getEntries().at(-1)).toMatchObject({ role: 'error', text: '<aiRequestFailed>: The cloud service is not configured', ok: false });
    expect(opened).toContain('aiAssistantModal:true');
    expect(controller.isBusy()).toBe(false);
  });

  it('shows a failed request as an error entry and opens the panel', async () => {
    const { controller, opened, ask } = setup({ chat: async () => Promise.reject(new Error('Your session has expired')) });
    await ask('设计');
    expect(controller.getEntries().at(-1)).toMatchObject({ role: 'error', text: '<aiRequestFailed>: Your session has expired', ok: false });
    expect(opened).toEqual(['aiAssistantModal:true']);
  });

  it('is busy for the whole run, refuses a second request and mode changes, and stops on request', async () => {
    const { controller, fixture, chatCalls, ask, lastPanel } = setup({
      chat: (_messages, signal) =>
        new Promise((_resolve, reject) => signal.addEventListener('abort', () => reject(Object.assign(new Error('aborted'), { name: 'AbortError' })))),
    });
    controller.setMode('produce');
    const running = ask('飞越巴黎');
    await Promise.resolve();
    expect(controller.isBusy()).toBe(true);
    expect(lastPanel().busy).toBe(true);
    controller.setMode('design');
    expect(controller.getMode()).toBe('produce');
    await ask('another');
    expect(chatCalls).toHaveLength(1);
    lastPanel().onStop();
    await running;
    expect(fixture.transactions.at(-1)).toBe(`rollback tx ${STOP_ROLLBACK_MESSAGE}`);
    expect(controller.getEntries().at(-1)).toMatchObject({ role: 'assistant', text: 'The run was stopped and its changes were rolled back.', ok: false });
    expect(controller.isBusy()).toBe(false);
    expect(lastPanel().busy).toBe(false);
  });

  it('clears both histories and the entries', async () => {
    const { controller, chatCalls, ask } = setup();
    controller.setMode('produce');
    await ask('飞越巴黎');
    controller.clearAiAgentSession();
    expect(controller.getEntries()).toEqual([]);
    await ask('再来');
    expect(chatCalls[1].map((message) => message.role)).toEqual(['system', 'user', 'assistant', 'tool']);
    expect(chatCalls.at(-1)?.map((message) => message.role)).toEqual(['system', 'user']);
    expect(chatCalls.at(-1)?.[1].content).toMatch(/^用户本轮要求：\n再来/);
  });
});
