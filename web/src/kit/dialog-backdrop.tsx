// The backdrop every dialog and the settings drawer sit on. One stacking rule
// for all of them: a dialog lies above every panel opened before it, so one
// opened from another dialog or from the drawer is on top and takes the clicks.
import { useCallback, type ReactNode } from 'react';
import type { StudioState } from './store';
import { useStudioSelector } from './studio-provider';

declare module 'react' {
  interface CSSProperties {
    /** The backdrop's place among the open panels (the stylesheet turns it into a z-index). */
    '--dialog-layer'?: number;
  }
}

/** 1 for the first panel opened, one more for each opened after it; 0 while closed. */
export function dialogLayer(state: StudioState, panel: string): number {
  return state.ui.panelStack.indexOf(panel) + 1;
}

export interface DialogBackdropProps {
  /** The panel's key in the open-panel map, also the backdrop's id. */
  panel: string;
  open: boolean;
  /** "modal-backdrop" for dialogs, "settings-backdrop" for the drawer. */
  className?: string;
  children: ReactNode;
}

export function DialogBackdrop({ panel, open, className = 'modal-backdrop', children }: DialogBackdropProps) {
  const layer = useStudioSelector(useCallback((state: StudioState) => dialogLayer(state, panel), [panel]));
  return (
    <div id={panel} className={`${className}${open ? ' open' : ''}`} style={{ '--dialog-layer': layer }} aria-hidden={!open}>
      {children}
    </div>
  );
}
