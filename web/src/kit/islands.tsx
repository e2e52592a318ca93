// Islands: small React trees that controllers outside React render into
// surface slots. Each island has one rendering root for the life of the page;
// mounting again only renders new props into it. Labels arrive as props, so
// islands never use the shell context.
import { createRoot } from 'react-dom/client';
import type { Root } from 'react-dom/client';
import type { ComponentType } from 'react';
import { PanelBoundary } from './panel-boundary';
import { usePanelOpen } from './studio-provider';
import { DialogBackdrop } from './dialog-backdrop';
import { DialogHead } from './dialog-head';

export type IslandMount<P> = (element: Element | null | undefined, props: P) => void;

/** An island behind its own fault barrier; new props give a faulted island another try. */
function renderIsland<P extends object>(root: Root, Island: ComponentType<P>, props: P): void {
  root.render(
    <PanelBoundary name={Island.displayName ?? Island.name ?? 'island'} resetKey={props}>
      <Island {...props} />
    </PanelBoundary>,
  );
}

/** A mount operation whose root is created on the first element it is given and reused after. */
export function createIslandMount<P extends object>(Island: ComponentType<P>): IslandMount<P> {
  let root: Root | null = null;
  return (element, props) => {
    if (!element) return;
    root ??= createRoot(element);
    renderIsland(root, Island, props);
  };
}

/** Like `createIslandMount`, but a new element replaces the root (a slot that comes and goes). */
export function createMovableIslandMount<P extends object>(Island: ComponentType<P>): IslandMount<P> {
  let root: Root | null = null;
  let host: Element | null = null;
  return (element, props) => {
    if (!element) return;
    if (root && host !== element) {
      root.unmount();
      root = null;
    }
    if (!root) {
      root = createRoot(element);
      host = element;
    }
    renderIsland(root, Island, props);
  };
}

export interface CanvasAspectEntry {
  id: string;
  label: string;
  width: number;
  height: number;
}

export function aspectShapeClass(aspect: { width: number; height: number }): 'portrait' | 'square' | 'landscape' {
  if (aspect.width < aspect.height) return 'portrait';
  if (aspect.width === aspect.height) return 'square';
  return 'landscape';
}

export interface AspectMenuProps {
  activeAspectId: string;
  aspects: readonly CanvasAspectEntry[];
}

export function AspectMenuIsland({ activeAspectId, aspects }: AspectMenuProps) {
  return (
    <>
      {aspects.map((aspect) => (
        <button
          key={aspect.id}
          type="button"
          className={`aspect-option ${aspect.id === activeAspectId ? 'active' : ''}`}
          data-aspect-id={aspect.id}
        >
          <span>{aspect.label}</span>
          <i className={aspectShapeClass(aspect)} />
        </button>
      ))}
    </>
  );
}

export interface InfoPanelProps {
  title: string;
  body: string;
  closeLabel: string;
  kind: 'about' | 'terms' | string;
  websiteLabel: string;
  websiteUrl: string;
}

export function InfoPanelIsland({ title, body, closeLabel, kind, websiteLabel, websiteUrl }: InfoPanelProps) {
  const open = usePanelOpen('infoModal');
  return (
    <DialogBackdrop panel="infoModal" open={open}>
      <section className="info-modal glass" role="dialog" aria-modal="true" aria-labelledby="infoModalTitle">
        <DialogHead titleId="infoModalTitle" title={title} closeLabel={closeLabel} closesPanel="" />
        <div className="info-modal-body">
          {kind === 'about' ? (
            <div className="about-product-card">
              <img src="/logo.png" alt="" />
              <div>
                <strong>Vistaroam</strong>
                <a href={websiteUrl} target="_blank" rel="noreferrer">
                  <span>{websiteLabel}</span>
                  <b>{websiteUrl}</b>
                </a>
              </div>
            </div>
          ) : null}
          <p id="infoModalBody">{body}</p>
        </div>
      </section>
    </DialogBackdrop>
  );
}

export const mountAspectMenu = createIslandMount(AspectMenuIsland);
export const mountInfoModal = createIslandMount(InfoPanelIsland);
