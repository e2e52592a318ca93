// The assistant controller: owns the conversation (entries, the two model
// histories, the busy flag and the mode), runs a design or produce request,
// lets the user stop a run, and renders the chat panel into its slot.
import { errorText } from '../../bridge/errorText';
import type { AiChatPanelLabels, AiChatPanelProps } from '../chat/AiChatPanel';
import { roleLabelKey } from '../chat/chatEntries';
import { stopText } from './agentTexts';
import type { AgentConversation, AiChatEntry, AiChatEntryRole, AiHistory, AssistantMode, DesignRunDeps, ProduceRunDeps } from './agentTypes';
import { runDesign } from './designRun';
import { runProduce } from './produceRun';
import { isStopFailure } from './runSupport';

export const ASSISTANT_PANEL = 'aiAssistantModal';
export const MODEL_LABEL = 'Backend AI';

type RunDeps = Omit<DesignRunDeps & ProduceRunDeps, 'refreshAfterTool'>;

export interface AiAssistantDeps extends RunDeps {
  /** Why the model cannot be reached now (no cloud service configured), or null. */
  chatUnavailableReason(): string | null;
  hasCameraKeyframes(): boolean;
  isPanelOpen(name: string): boolean;
  setPanelOpen(name: string, open: boolean): void;
  renderTimeline(): void;
  renderInspector(): void;
  refreshExportSummary(): void;
  syncOverlayVisibility(): void;
  syncSceneEffects(): void;
  setCameraAtCurrentTime(): void;
  getLanguage(): string;
  /** The chat panel's host element (the surface slot), or none while it is not on screen. */
  getPanelHost(): Element | null;
  mountPanel(host: Element, props: AiChatPanelProps): void;
  doc?: Document;
  requestFrame?(callback: () => void): void;
}

export function aiAssistantController(deps: AiAssistantDeps) {
  const doc = deps.doc ?? document;
  const requestFrame = deps.requestFrame ?? ((callback: () => void) => void requestAnimationFrame(callback));
  const randomUUID = deps.randomUUID ?? (() => crypto.randomUUID());
  const produceHistory: AiHistory = { messages: [] };
  const designHistory: AiHistory = { messages: [] };
  let entries: AiChatEntry[] = [];
  let busy = false;
  let mode: AssistantMode = 'design';
  let running: AbortController | null = null;
  // Settles once the running request has ended and a produce run has committed or rolled back.
  let runEnded: Promise<void> = Promise.resolve();

  const promptInput = () => {
    const element = doc.getElementById('aiPromptInput');
    return element instanceof HTMLTextAreaElement ? element : null;
  };

  function labels(): AiChatPanelLabels {
    const t = deps.t;
    return {
      aiAssistantTitle: t('aiAssistantTitle'),
      aiPlanResult: t('aiPlanResult'),
      aiNoPlanYet: t('aiNoPlanYet'),
      aiPromptPlaceholder: t('aiPromptPlaceholder'),
      aiModeDesign: t('aiModeDesign'),
      aiModeProduce: t('aiModeProduce'),
      generateAiPlan: t('generateAiPlan'),
      aiGenerating: t('aiGenerating'),
      close: t('close'),
      aiStop: stopText(deps.getLanguage(), 'aiStop'),
    };
  }

  function syncAiAssistantDialog(): void {
    const host = deps.getPanelHost();
    if (!host) return;
    deps.mountPanel(host, {
      assistantMode: mode,
      busy,
      entries,
      labels: labels(),
      mode: 'dock',
      modelLabel: MODEL_LABEL,
      getRoleLabel: (entry) => deps.t(roleLabelKey(entry)),
      onClose: () => deps.setPanelOpen(ASSISTANT_PANEL, false),
      onModeChange: setMode,
      onSubmit: () => void generateAiPlan(),
      onStop: () => void stopAiRun(),
    });
  }

  function renderAiConversation(): void {
    syncAiAssistantDialog();
    requestFrame(() => {
      const list = doc.getElementById('aiPlanResult');
      if (list) list.scrollTop = list.scrollHeight;
    });
  }

  function focusPrompt(): void {
    requestFrame(() => promptInput()?.focus());
  }

  function setMode(next: AssistantMode): void {
    if (busy) return;
    mode = next;
    syncAiAssistantDialog();
    focusPrompt();
  }

  const conversation: AgentConversation = {
    appendEntry(role: AiChatEntryRole, text: string, ok?: boolean) {
      entries = [...entries, { id: randomUUID(), role, text, ...(ok === undefined ? {} : { ok }) }];
      renderAiConversation();
    },
    setAssistantText(text: string) {
      const last = entries.at(-1);
      if (last?.role === 'assistant') {
        entries = [...entries.slice(0, -1), { ...last, text }];
        renderAiConversation();
      } else {
        conversation.appendEntry('assistant', text);
      }
    },
  };

  const runDeps: DesignRunDeps & ProduceRunDeps = {
    ...deps,
    refreshAfterTool() {
      deps.renderTimeline();
      deps.renderInspector();
      deps.refreshExportSummary();
      deps.syncOverlayVisibility();
      deps.syncSceneEffects();
      if (deps.hasCameraKeyframes()) deps.setCameraAtCurrentTime();
    },
  };

  function showFailure(text: string): void {
    conversation.appendEntry('error', `${deps.t('aiRequestFailed')}: ${text}`, false);
    deps.setPanelOpen(ASSISTANT_PANEL, true);
  }

  async function generateAiPlan(): Promise<void> {
    const input = promptInput();
    const request = input?.value.trim() ?? '';
    const list = doc.getElementById('aiPlanResult');
    if (!request || !list?.isConnected || busy) return;
    const runMode = mode;
    conversation.appendEntry('user', request);
    conversation.appendEntry('assistant', deps.t(runMode === 'design' ? 'aiDesigning' : 'aiGenerating'));
    if (input) input.value = '';
    const unavailable = deps.chatUnavailableReason();
    if (unavailable) {
      showFailure(unavailable);
      deps.setStatus(unavailable);
      focusPrompt();
      return;
    }
    const controller = new AbortController();
    running = controller;
    busy = true;
    syncAiAssistantDialog();
    const run = runRequest(runMode, request, controller);
    runEnded = run;
    await run;
  }

  async function runRequest(runMode: AssistantMode, request: string, controller: AbortController): Promise<void> {
    try {
      if (runMode === 'design') await runDesign(runDeps, conversation, designHistory, request, controller.signal);
      else await runProduce(runDeps, conversation, produceHistory, request, controller.signal);
    } catch (error) {
      if (isStopFailure(error, controller.signal)) {
        const text = stopText(deps.getLanguage(), runMode === 'produce' ? 'aiStoppedRolledBack' : 'aiStopped');
        conversation.appendEntry('assistant', text, false);
        deps.setStatus(text);
      } else {
        showFailure(errorText(error));
      }
    } finally {
      running = null;
      busy = false;
      syncAiAssistantDialog();
      focusPrompt();
    }
  }

  /**
   * Stops the running request: the chat request is aborted, no further tool runs,
   * and a produce run rolls back. Settles once the run has ended.
   */
  function stopAiRun(): Promise<void> {
    running?.abort();
    return runEnded;
  }

  function clearAiAgentSession(): void {
    produceHistory.messages = [];
    designHistory.messages = [];
    entries = [];
    renderAiConversation();
  }

  return {
    generateAiPlan,
    stopAiRun,
    clearAiAgentSession,
    renderAiConversation,
    syncAiAssistantDialog,
    isBusy: () => busy,
    getMode: () => mode,
    setMode,
    getEntries: (): readonly AiChatEntry[] => entries,
  };
}

export type AiAssistantController = ReturnType<typeof aiAssistantController>;
