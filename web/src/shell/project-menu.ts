// The header's project menu: its open flag, the outside-click close, the
// focus-mode label and the window events its items raise.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { RefObject, SyntheticEvent } from 'react';

export const PROJECT_MENU_EVENTS = {
  saveAs: 'vistaroam:save-project-as',
  openProject: 'vistaroam:open-project-picker',
  closeProject: 'vistaroam:close-project',
  toggleFocusMode: 'vistaroam:toggle-focus-mode',
  openHelp: 'vistaroam:open-help',
  openFeedback: 'vistaroam:open-feedback',
  openInfoPanel: 'vistaroam:open-info-panel',
  focusModeChanged: 'vistaroam:focus-mode-changed',
} as const;

export interface ProjectMenu {
  menuRef: RefObject<HTMLDivElement | null>;
  triggerRef: RefObject<HTMLButtonElement | null>;
  open: boolean;
  focusMode: boolean;
  close(): void;
  toggle(event: SyntheticEvent): void;
  saveAs(event: SyntheticEvent): void;
  openProject(event: SyntheticEvent): void;
  closeProject(event: SyntheticEvent): void;
  toggleFocusMode(event: SyntheticEvent): void;
  openHelp(event: SyntheticEvent): void;
  openTerms(event: SyntheticEvent): void;
  openFeedback(event: SyntheticEvent): void;
  openAbout(event: SyntheticEvent): void;
}

export function useProjectMenu(askBeforeClosing: boolean, question: string): ProjectMenu {
  const [open, setOpen] = useState(false);
  const [focusMode, setFocusMode] = useState(() => document.body.classList.contains('is-focus-mode'));
  const menuRef = useRef<HTMLDivElement | null>(null);
  const triggerRef = useRef<HTMLButtonElement | null>(null);

  const close = useCallback(() => setOpen(false), []);

  useEffect(() => {
    if (!open) return;
    const onWindowClick = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target && (triggerRef.current?.contains(target) || menuRef.current?.contains(target))) return;
      setOpen(false);
    };
    window.addEventListener('click', onWindowClick);
    return () => window.removeEventListener('click', onWindowClick);
  }, [open]);

  useEffect(() => {
    const onFocusModeChanged = (event: Event) => {
      setFocusMode(Boolean((event as CustomEvent<{ open?: unknown }>).detail?.open));
    };
    window.addEventListener(PROJECT_MENU_EVENTS.focusModeChanged, onFocusModeChanged);
    return () => window.removeEventListener(PROJECT_MENU_EVENTS.focusModeChanged, onFocusModeChanged);
  }, []);

  const raise = useCallback((name: string, detail?: unknown) => {
    return (event: SyntheticEvent) => {
      event.stopPropagation();
      window.dispatchEvent(detail === undefined ? new CustomEvent(name) : new CustomEvent(name, { detail }));
      setOpen(false);
    };
  }, []);

  const closeProject = useCallback(
    (event: SyntheticEvent) => {
      event.stopPropagation();
      if (askBeforeClosing && !window.confirm(question)) return;
      window.dispatchEvent(new CustomEvent(PROJECT_MENU_EVENTS.closeProject));
      setOpen(false);
    },
    [askBeforeClosing, question],
  );

  return {
    menuRef,
    triggerRef,
    open,
    focusMode,
    close,
    toggle(event) {
      event.stopPropagation();
      setOpen((value) => !value);
    },
    saveAs: raise(PROJECT_MENU_EVENTS.saveAs),
    openProject: raise(PROJECT_MENU_EVENTS.openProject),
    closeProject,
    toggleFocusMode: raise(PROJECT_MENU_EVENTS.toggleFocusMode),
    openHelp: raise(PROJECT_MENU_EVENTS.openHelp),
    openTerms: raise(PROJECT_MENU_EVENTS.openInfoPanel, { panel: 'terms' }),
    openFeedback: raise(PROJECT_MENU_EVENTS.openFeedback),
    openAbout: raise(PROJECT_MENU_EVENTS.openInfoPanel, { panel: 'about' }),
  };
}
