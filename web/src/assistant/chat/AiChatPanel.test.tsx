import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AiChatEntry } from '../agent/agentTypes';
import { AiChatPanel, type AiChatPanelProps } from './AiChatPanel';
import { splitMarkdownTables } from './markdownTables';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const labels = {
  aiAssistantTitle: 'AI video assistant',
  aiPlanResult: 'Conversation',
  aiNoPlanYet: 'Start a conversation.',
  aiPromptPlaceholder: 'Example',
  aiModeDesign: 'Design',
  aiModeProduce: 'Make',
  generateAiPlan: 'Send',
  aiGenerating: 'Thinking and editing...',
  close: 'Close',
  aiStop: 'Stop',
};

const hosts: HTMLElement[] = [];
afterEach(() => {
  for (const host of hosts.splice(0)) host.remove();
});

function renderPanel(overrides: Partial<AiChatPanelProps> = {}) {
  const host = document.createElement('div');
  document.body.append(host);
  hosts.push(host);
  const props: AiChatPanelProps = {
    assistantMode: 'design',
    busy: false,
    entries: [],
    labels,
    mode: 'dock',
    modelLabel: 'Backend AI',
    getRoleLabel: (entry) => `role:${entry.role}${entry.ok === false ? ':failed' : ''}`,
    onClose: vi.fn(),
    onModeChange: vi.fn(),
    onSubmit: vi.fn(),
    onStop: vi.fn(),
    ...overrides,
  };
  const root = createRoot(host);
  act(() => root.render(<AiChatPanel {...props} />));
  return { host, props, unmount: () => act(() => root.unmount()) };
}

const entry = (text: string, role: AiChatEntry['role'] = 'assistant', ok?: boolean): AiChatEntry => ({
  id: `${role}-${text.length}-${Math.random()}`,
  role,
  text,
  ...(ok === undefined ? {} : { ok }),
});

describe('chat panel markdown', () => {
  it('drops raw HTML and images, keeps text, and never renders a javascript: link', () => {
    const text = [
      'Hello <script>window.hacked = 1</script><b onclick="x()">bold</b>',
      '',
      '<img src=x onerror="alert(1)">',
      '',
      '![map](http://127.0.0.1/map.png) [evil](javascript:alert(1)) [site](https://example.org/a)',
      '',
      '<iframe src="https://example.org"></iframe>',
    ].join('\n');
    const { host } = renderPanel({ entries: [entry(text)] });
    const bubble = host.querySelector('.ai-chat-bubble') as HTMLElement;
    for (const tag of ['script', 'img', 'iframe', 'b']) expect(bubble.querySelector(tag), tag).toBeNull();
    expect(bubble.querySelector('[onclick], [onerror]')).toBeNull();
    expect(bubble.textContent).toContain('bold');
    const links = [...bubble.querySelectorAll('a')];
    expect(links.map((link) => link.getAttribute('href'))).toEqual(['', 'https://example.org/a']);
    expect(links.map((link) => link.textContent)).toEqual(['evil', 'site']);
    for (const link of links) {
      expect(link.target).toBe('_blank');
      expect(link.rel).toBe('noreferrer');
    }
    expect(bubble.innerHTML).not.toMatch(/javascript:/i);
  });

  it('unwraps elements outside the allowed set and keeps their text', () => {
    const { host } = renderPanel({ entries: [entry('# Plan\n\n---\n\n> quoted **strong** and `code`\n\n- one\n- two')] });
    const bubble = host.querySelector('.ai-chat-bubble') as HTMLElement;
    expect(bubble.querySelector('h1')?.textContent).toBe('Plan');
    expect(bubble.querySelector('hr')).toBeNull();
    expect(bubble.querySelector('blockquote strong')?.textContent).toBe('strong');
    expect(bubble.querySelectorAll('li')).toHaveLength(2);
  });

  it('renders a pipe table between paragraphs as a plain table with cells fitted to the header', () => {
    const text = 'Intro\n| Shot | Place | Note |\n| --- | :---: | ---: |\n| 1 | Paris | start | extra |\n| 2 | Lyon |\nOutro\n\n| a | b |\n| -- | -- |';
    expect(splitMarkdownTables(text).map((block) => block.type)).toEqual(['text', 'table', 'text']);
    const { host } = renderPanel({ entries: [entry(text)] });
    const table = host.querySelector('.ai-chat-bubble table') as HTMLTableElement;
    expect([...table.querySelectorAll('th')].map((cell) => cell.textContent)).toEqual(['Shot', 'Place', 'Note']);
    expect([...table.querySelectorAll('tbody tr')].map((row) => [...row.querySelectorAll('td')].map((cell) => cell.textContent))).toEqual([
      ['1', 'Paris', 'start'],
      ['2', 'Lyon', ''],
    ]);
    // A separator of two hyphens is not a table: it stays text.
    expect(host.querySelectorAll('.ai-chat-bubble table')).toHaveLength(1);
    expect(host.querySelector('.ai-chat-bubble')?.textContent).toContain('| a | b |');
  });

  it('keeps a text without any block whole', () => {
    expect(splitMarkdownTables('   ')).toEqual([{ type: 'text', text: '   ' }]);
  });
});

describe('chat panel', () => {
  it('shows the empty state without entries', () => {
    const { host } = renderPanel();
    const empty = host.querySelector('#aiPlanResult .ai-empty-chat');
    expect(empty?.querySelector('strong')?.textContent).toBe('AI video assistant');
    expect(empty?.querySelector('p')?.textContent).toBe('Start a conversation.');
    expect(host.querySelector('.ai-assistant-dock')).not.toBeNull();
  });

  it('marks entries by role and failure', () => {
    const { host } = renderPanel({ entries: [entry('hi', 'user'), entry('clip_move: no clip', 'tool', false), entry('ok', 'tool', true)] });
    const articles = [...host.querySelectorAll('article.ai-chat-message')];
    expect(articles.map((article) => article.className)).toEqual([
      'ai-chat-message is-user',
      'ai-chat-message is-tool is-failed',
      'ai-chat-message is-tool',
    ]);
    expect(articles.map((article) => article.querySelector('.ai-message-mark use')?.getAttribute('href'))).toEqual([
      '#icon-user',
      '#icon-warning',
      '#icon-settings',
    ]);
    expect(articles[1].querySelector('.ai-chat-role')?.textContent).toBe('role:tool:failed');
  });

  it('disables the composer while busy and offers the stop button', () => {
    const { host, props } = renderPanel({ busy: true, assistantMode: 'produce' });
    const tabs = [...host.querySelectorAll('.ai-mode-switch button')] as HTMLButtonElement[];
    expect(tabs.map((tab) => [tab.disabled, tab.className, tab.getAttribute('aria-selected')])).toEqual([
      [true, '', 'false'],
      [true, 'active', 'true'],
    ]);
    expect((host.querySelector('#aiPromptInput') as HTMLTextAreaElement).disabled).toBe(true);
    const send = host.querySelector('#generateAiPlan') as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    expect(send.textContent).toBe('Thinking and editing...');
    expect(host.querySelector('.ai-assistant-dock')?.classList.contains('is-busy')).toBe(true);
    act(() => (host.querySelector('#stopAiPlan') as HTMLButtonElement).click());
    expect(props.onStop).toHaveBeenCalledTimes(1);
  });

  it('sends on Enter and on submit, not on Shift+Enter; mode tabs report their mode', () => {
    const { host, props } = renderPanel();
    const input = host.querySelector('#aiPromptInput') as HTMLTextAreaElement;
    act(() => void input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', shiftKey: true, bubbles: true })));
    expect(props.onSubmit).not.toHaveBeenCalled();
    act(() => void input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    act(() => (host.querySelector('#generateAiPlan') as HTMLButtonElement).click());
    expect(props.onSubmit).toHaveBeenCalledTimes(2);
    expect(host.querySelector('#stopAiPlan')).toBeNull();
    act(() => (host.querySelectorAll('.ai-mode-switch button')[1] as HTMLButtonElement).click());
    expect(props.onModeChange).toHaveBeenCalledWith('produce');
  });

  it('has a modal form with the close button', () => {
    const { host, props } = renderPanel({ mode: 'modal', open: false });
    const backdrop = host.querySelector('#aiAssistantModal') as HTMLElement;
    expect(backdrop.className).toBe('modal-backdrop');
    expect(backdrop.getAttribute('aria-hidden')).toBe('true');
    expect(backdrop.querySelector('[role="dialog"]')?.getAttribute('aria-labelledby')).toBe('aiAssistantTitle');
    act(() => (host.querySelector('.drawer-close') as HTMLButtonElement).click());
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });
});
