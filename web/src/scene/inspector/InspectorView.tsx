// The inspector's outer view: the selection head, the tab strip and the body
// holding the panel of the selection's kind and the active tab. The body is
// built afresh whenever the selection or the tab changes.
import { flushSync } from 'react-dom';
import { createMovableIslandMount } from '../../kit/islands';
import type { ProjectAsset } from '../../model/projectAsset';
import { CameraKeyframePanel } from './CameraKeyframePanel';
import { AudioClipPanel, EffectClipPanel } from './EffectAudioPanels';
import type { InspectorOverlayOperations, InspectorSelection } from './inspectorController';
import { SELECTION_KIND_KEYS, type InspectorTab, type InspectorTabId } from './inspectorTabs';
import { OverlayClipAnimationPanel, OverlayClipBasicPanel, OverlayClipStylePanel } from './OverlayClipPanels';
import { ScreenAnimationPanel, ScreenClipBasicPanel, ScreenStylePanel } from './ScreenClipPanels';
import './inspector.css';

export interface InspectorViewProps {
  selection: InspectorSelection | null;
  tabs: InspectorTab[];
  activeTab: InspectorTabId;
  title: string;
  assets: readonly ProjectAsset[];
  overlays: InspectorOverlayOperations;
  t(key: string): string;
  minClipDuration: number;
  selectTab(id: InspectorTabId): void;
}

function InspectorPanel({ selection, activeTab, assets, overlays, t, minClipDuration }: InspectorViewProps) {
  if (!selection) return <div className="empty-inspector">{t('selectTimelineItem')}</div>;
  switch (selection.kind) {
    case 'camera':
      return <CameraKeyframePanel keyframe={selection.item} t={t} />;
    case 'clip': {
      const props = { clip: selection.item, assets, overlays, t };
      if (activeTab === 'style') return <OverlayClipStylePanel {...props} />;
      if (activeTab === 'animation') return <OverlayClipAnimationPanel {...props} />;
      return <OverlayClipBasicPanel {...props} />;
    }
    case 'screen': {
      const props = { clip: selection.item, t };
      if (activeTab === 'style') return <ScreenStylePanel {...props} />;
      if (activeTab === 'animation') return <ScreenAnimationPanel {...props} />;
      return <ScreenClipBasicPanel {...props} />;
    }
    case 'effect':
      return <EffectClipPanel clip={selection.item} t={t} />;
    case 'audio':
      return <AudioClipPanel clip={selection.item} assets={assets} minClipDuration={minClipDuration} t={t} />;
  }
}

export function InspectorView(props: InspectorViewProps) {
  const { selection, tabs, activeTab, title, t, selectTab } = props;
  const identity = selection ? `${selection.kind}:${selection.item.id}:${activeTab}` : `empty:${activeTab}`;
  return (
    <>
      {selection && title.trim() ? (
        <div className="inspector-selection-head">
          <span>{t(SELECTION_KIND_KEYS[selection.kind])}</span>
          <strong title={title}>{title}</strong>
        </div>
      ) : null}
      <div className="property-tabs" role="tablist" aria-label={t('properties')}>
        {tabs.map((tab) => (
          <button
            key={tab.id}
            type="button"
            className={`property-tab${tab.id === activeTab ? ' active' : ''}`}
            role="tab"
            aria-selected={tab.id === activeTab}
            onClick={() => selectTab(tab.id)}
          >
            {tab.label}
          </button>
        ))}
      </div>
      <div key={identity} className="property-body">
        <InspectorPanel {...props} />
      </div>
    </>
  );
}

const mountView = createMovableIslandMount(InspectorView);

/** Draws the inspector into its host at once, so the controls exist when the call returns. */
export function mountInspectorView(host: HTMLElement, props: InspectorViewProps): void {
  flushSync(() => mountView(host, props));
}
