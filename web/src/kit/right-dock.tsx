// The right dock: the inspector tab, and the AI assistant tab while logged in.
import { useCallback, useEffect, useRef } from 'react';
import { useTranslate } from './shell-context';
import type { StudioState } from './store';
import { useStudioActions, useStudioSelector } from './studio-provider';
import { SurfaceSlot } from './surface-slots';

export const SYNC_AI_ASSISTANT_EVENT = 'vistaroam:sync-ai-assistant';

let inspectorHost: HTMLElement | null = null;

export function setInspectorHost(element: HTMLElement | null): void {
  inspectorHost = element;
}

export function getInspectorHost(): HTMLElement | null {
  return inspectorHost;
}

const selectAuthenticated = (state: StudioState) => state.ui.authenticated;
const selectTab = (state: StudioState) => state.ui.rightDockTab;

function DockTab({ active, label, onSelect }: { active: boolean; label: string; onSelect: () => void }) {
  return (
    <button className={`property-tab${active ? ' active' : ''}`} type="button" role="tab" aria-selected={active} onClick={onSelect}>
      {label}
    </button>
  );
}

export function RightDock() {
  const t = useTranslate();
  const actions = useStudioActions();
  const authenticated = useStudioSelector(selectAuthenticated);
  const storedTab = useStudioSelector(selectTab);
  const tab = authenticated ? storedTab : 'inspector';
  const hostRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    setInspectorHost(hostRef.current);
    return () => setInspectorHost(null);
  }, []);

  // The assistant's slot is new each time its pane is shown: ask for a re-sync.
  useEffect(() => {
    if (authenticated && tab === 'ai') window.dispatchEvent(new CustomEvent(SYNC_AI_ASSISTANT_EVENT));
  }, [authenticated, tab]);

  const showInspector = useCallback(() => actions.setRightDockTab('inspector'), [actions]);
  const showAssistant = useCallback(() => actions.setRightDockTab('ai'), [actions]);

  return (
    <aside className="property-panel glass right-dock">
      <div className="right-dock-tabs" role="tablist">
        <DockTab active={tab === 'inspector'} label={t('inspector')} onSelect={showInspector} />
        {authenticated ? <DockTab active={tab === 'ai'} label={t('aiAssistant')} onSelect={showAssistant} /> : null}
      </div>
      <div className={`right-dock-pane${tab === 'inspector' ? ' active' : ''}`}>
        <div ref={hostRef} className="inspector-host" />
      </div>
      {authenticated ? (
        <div className={`right-dock-pane${tab === 'ai' ? ' active' : ''}`}>
          <SurfaceSlot name="aiAssistantModal" className="ai-dock-surface" />
        </div>
      ) : null}
    </aside>
  );
}
