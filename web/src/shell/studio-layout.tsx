// The studio frame: the root component and the grid of header, side panels,
// stage, right dock, transport bar and timeline. Surfaces that belong to other
// subsystems (asset list, settings drawer, dialogs, export mask) are passed in
// by the composition root; without them the frame shows only its own parts.
import type { ReactNode } from 'react';
import { IconSprite } from '../kit/icon-sprite';
import { PanelBoundary } from '../kit/panel-boundary';
import { useSidePanelLayout } from './panel-layout';
import type { PanelSide, SidePanelLayout } from './panel-layout';
import { RightDock } from '../kit/right-dock';
import { SceneViewport } from './scene-viewport';
import { ShellProvider, useTranslate } from '../kit/shell-context';
import { StatusLine } from './status-line';
import type { StudioState } from '../kit/store';
import { StudioHeader } from './studio-header';
import { StudioProvider, useStudioSelector } from '../kit/studio-provider';
import { SurfaceSlot } from '../kit/surface-slots';
import { TransportBar } from './transport-bar';
import type { TransportServices } from './transport-bar';

export interface StudioSurfaces {
  assetPanel?: ReactNode;
  screenLayer?: ReactNode;
  settingsDrawer?: ReactNode;
  labelPackModal?: ReactNode;
  modalHost?: ReactNode;
  renderMask?: ReactNode;
  transportServices?: TransportServices;
}

/** The left panel's frame with its list slot, until the asset panel itself is passed in. */
function AssetPanelFrame() {
  const t = useTranslate();
  return (
    <aside className="asset-panel glass">
      <div className="section-title">
        <strong>{t('assets')}</strong>
      </div>
      <SurfaceSlot name="assetLibrary" className="asset-list" />
    </aside>
  );
}

function SidePanelResizer({ side, layout }: { side: PanelSide; layout: SidePanelLayout }) {
  const label = side === 'left' ? 'Resize asset panel' : 'Resize inspector panel';
  return (
    <button
      className={`side-panel-resizer ${side}-panel-resizer`}
      type="button"
      title={label}
      aria-label={label}
      onPointerDown={(event) => layout.startResize(side, event)}
      onPointerMove={layout.updateResize}
      onPointerUp={layout.stopResize}
      onPointerCancel={layout.stopResize}
      onDoubleClick={() => layout.resetResize(side)}
    >
      <span />
    </button>
  );
}

const selectOpening = (state: StudioState) => state.ui.projectOpening;

export function ProjectOpeningMask() {
  const t = useTranslate();
  const opening = useStudioSelector(selectOpening);
  return (
    <div className={`project-opening-mask${opening ? ' open' : ''}`} aria-hidden={!opening} role="status" aria-live="polite">
      <div className="project-opening-card glass">
        <span className="project-opening-spinner" />
        <span>{t('openingProject')}</span>
      </div>
    </div>
  );
}

/** The drawer and dialogs that lie over the studio, each behind its own barrier. */
function layeredSurfaces(surfaces: StudioSurfaces): [string, ReactNode][] {
  const layered: [string, ReactNode][] = [
    ['settings', surfaces.settingsDrawer],
    ['label-packs', surfaces.labelPackModal],
    ['dialogs', surfaces.modalHost],
  ];
  return layered.filter(([, surface]) => surface !== undefined && surface !== null);
}

export function StudioLayout({ surfaces = {} }: { surfaces?: StudioSurfaces }) {
  const layout = useSidePanelLayout();
  return (
    <>
      <IconSprite />
      <main className={`studio${layout.resizingSide ? ' is-resizing-side-panel' : ''}`} style={layout.style}>
        <PanelBoundary name="header" className="topbar glass">
          <StudioHeader status={<StatusLine />} />
        </PanelBoundary>
        <PanelBoundary name="assets" className="asset-panel glass">
          {surfaces.assetPanel ?? <AssetPanelFrame />}
        </PanelBoundary>
        <SidePanelResizer side="left" layout={layout} />
        <SceneViewport
          screenLayer={
            surfaces.screenLayer ? (
              <PanelBoundary name="screen-layer" className="panel-fault-overlay">
                {surfaces.screenLayer}
              </PanelBoundary>
            ) : undefined
          }
        />
        <SidePanelResizer side="right" layout={layout} />
        <PanelBoundary name="right-dock" className="property-panel glass right-dock">
          <RightDock />
        </PanelBoundary>
        <PanelBoundary name="transport" className="transport-bar glass">
          <TransportBar services={surfaces.transportServices} />
        </PanelBoundary>
        {layeredSurfaces(surfaces).map(([name, surface]) => (
          <PanelBoundary key={name} name={name} className="panel-fault-overlay">
            {surface}
          </PanelBoundary>
        ))}
        <ProjectOpeningMask />
        {surfaces.renderMask ? (
          <PanelBoundary name="render-mask" className="panel-fault-overlay">
            {surfaces.renderMask}
          </PanelBoundary>
        ) : null}
      </main>
    </>
  );
}

export function StudioApp({ surfaces }: { surfaces?: StudioSurfaces }) {
  return (
    <StudioProvider>
      <ShellProvider>
        <StudioLayout surfaces={surfaces} />
      </ShellProvider>
    </StudioProvider>
  );
}
