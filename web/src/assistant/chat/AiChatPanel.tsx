// The assistant's chat panel: the conversation, the mode tabs and the prompt
// box. It keeps no state of its own; the assistant controller renders it anew
// whenever its entries, busy flag or mode change.
import { useEffect, useRef, type FormEvent, type KeyboardEvent } from 'react';
import { Icon } from '../../kit/icon';
import { createMovableIslandMount } from '../../kit/islands';
import type { AiChatEntry, AssistantMode } from '../agent/agentTypes';
import { chatEntryIcon } from './chatEntries';
import { ChatMarkdown } from './ChatMarkdown';
import { DialogBackdrop } from '../../kit/dialog-backdrop';
import './chatPanel.css';

export interface AiChatPanelLabels {
  aiAssistantTitle: string;
  aiPlanResult: string;
  aiNoPlanYet: string;
  aiPromptPlaceholder: string;
  aiModeDesign: string;
  aiModeProduce: string;
  generateAiPlan: string;
  aiGenerating: string;
  close: string;
  /** The stop button's caption (shown while busy). */
  aiStop: string;
}

export interface AiChatPanelProps {
  assistantMode: AssistantMode;
  busy: boolean;
  entries: readonly AiChatEntry[];
  labels: AiChatPanelLabels;
  mode?: 'dock' | 'modal';
  modelLabel: string;
  open?: boolean;
  getRoleLabel(entry: AiChatEntry): string;
  onClose(): void;
  onModeChange(mode: AssistantMode): void;
  onSubmit(): void;
  onStop(): void;
}

/** An icon of the page's sprite by its reference ("#icon-<name>"). */
const SpriteIcon = ({ href }: { href: string }) => <Icon name={href.replace(/^#icon-/, '')} />;

function ChatBody(props: AiChatPanelProps) {
  const { assistantMode, busy, entries, labels } = props;
  const listRef = useRef<HTMLDivElement>(null);
  const lastText = entries.at(-1)?.text ?? '';

  useEffect(() => {
    const list = listRef.current;
    list?.scrollTo?.({ top: list.scrollHeight, behavior: 'smooth' });
  }, [busy, entries.length, lastText]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    props.onSubmit();
  };
  const keyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    props.onSubmit();
  };
  const modeTab = (mode: AssistantMode, label: string) => (
    <button
      type="button"
      role="tab"
      className={assistantMode === mode ? 'active' : ''}
      aria-selected={assistantMode === mode}
      disabled={busy}
      onClick={() => props.onModeChange(mode)}
    >
      {label}
    </button>
  );

  return (
    <div className="ai-assistant-body">
      <section className="ai-chat-panel">
        <div className="ai-result-head">
          <strong>{labels.aiPlanResult}</strong>
          <small>{props.modelLabel}</small>
        </div>
        <div id="aiPlanResult" className="ai-plan-result ai-message-list" ref={listRef}>
          {entries.length === 0 ? (
            <div className="ai-empty-chat">
              <span aria-hidden="true">
                <SpriteIcon href="#icon-spark" />
              </span>
              <strong>{labels.aiAssistantTitle}</strong>
              <p>{labels.aiNoPlanYet}</p>
            </div>
          ) : (
            entries.map((entry) => (
              <article key={entry.id} className={`ai-chat-message is-${entry.role}${entry.ok === false ? ' is-failed' : ''}`}>
                <div className="ai-message-mark" aria-hidden="true">
                  <SpriteIcon href={chatEntryIcon(entry)} />
                </div>
                <div className="ai-message-content">
                  <div className="ai-chat-role">{props.getRoleLabel(entry)}</div>
                  <div className="ai-chat-bubble ai-markdown">
                    <ChatMarkdown text={entry.text} />
                  </div>
                </div>
              </article>
            ))
          )}
        </div>
        <form id="aiPromptForm" className="ai-composer" onSubmit={submit}>
          <div className="ai-mode-switch" role="tablist" aria-label={labels.aiAssistantTitle}>
            {modeTab('design', labels.aiModeDesign)}
            {modeTab('produce', labels.aiModeProduce)}
          </div>
          <textarea id="aiPromptInput" rows={3} disabled={busy} placeholder={labels.aiPromptPlaceholder} onKeyDown={keyDown} />
          <div className="ai-composer-actions">
            {busy ? (
              <button id="stopAiPlan" className="ghost" type="button" onClick={props.onStop}>
                {labels.aiStop}
              </button>
            ) : null}
            <button id="generateAiPlan" className="primary icon-text" type="submit" disabled={busy}>
              <SpriteIcon href="#icon-spark" />
              <span>{busy ? labels.aiGenerating : labels.generateAiPlan}</span>
            </button>
          </div>
        </form>
      </section>
    </div>
  );
}

export function AiChatPanel(props: AiChatPanelProps) {
  if ((props.mode ?? 'modal') === 'dock') {
    return (
      <section className={`ai-assistant-dock${props.busy ? ' is-busy' : ''}`}>
        <ChatBody {...props} />
      </section>
    );
  }
  const open = props.open === true;
  return (
    <DialogBackdrop panel="aiAssistantModal" open={open}>
      <section className="ai-assistant-modal glass" role="dialog" aria-modal="true" aria-labelledby="aiAssistantTitle">
        <header className="modal-head">
          <strong id="aiAssistantTitle">{props.labels.aiAssistantTitle}</strong>
          <button type="button" className="drawer-close" title={props.labels.close} aria-label={props.labels.close} onClick={props.onClose}>
            <SpriteIcon href="#icon-window-close" />
          </button>
        </header>
        <ChatBody {...props} />
      </section>
    </DialogBackdrop>
  );
}

/** Renders the panel into a host element; a new host replaces the old root. */
export const mountAiChatPanel = createMovableIslandMount(AiChatPanel);
