// Widths of the two side panels: stored per side, kept within bounds and
// within the share of the window that the stage leaves them, and changed by
// dragging the resizers.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { CSSProperties, PointerEvent as ReactPointerEvent } from 'react';

export const LEFT_PANEL_WIDTH_KEY = 'vistaroam.leftPanelWidth';
export const RIGHT_PANEL_WIDTH_KEY = 'vistaroam.rightPanelWidth';
export const DEFAULT_LEFT_PANEL_WIDTH = 304;
export const DEFAULT_RIGHT_PANEL_WIDTH = 344;
export const MIN_PANEL_WIDTH = 240;
export const MAX_PANEL_WIDTH = 520;

export type PanelSide = 'left' | 'right';

export function clampPanelWidth(width: number): number {
  return Math.min(MAX_PANEL_WIDTH, Math.max(MIN_PANEL_WIDTH, Math.round(width)));
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    // A page whose storage is switched off still lays out its panels.
    return null;
  }
}

export function readStoredPanelWidth(key: string, fallback: number): number {
  const text = storage()?.getItem(key);
  if (text == null || text.trim() === '') return fallback;
  const value = Number(text);
  return Number.isFinite(value) ? clampPanelWidth(value) : fallback;
}

function writeStoredPanelWidth(key: string, width: number): void {
  try {
    storage()?.setItem(key, String(width));
  } catch {
    // A full or refused storage only costs the remembered width.
  }
}

/** The width both panels may share: at least 552 px of the window stay outside them. */
export function panelBudget(windowWidth: number): number {
  return Math.max(480, Math.max(windowWidth || 0, 960) - 552);
}

export function fitSidePanelWidths(
  left: number,
  right: number,
  giving: PanelSide,
  windowWidth: number = globalThis.innerWidth,
): { leftWidth: number; rightWidth: number } {
  const budget = panelBudget(windowWidth);
  let leftWidth = clampPanelWidth(left);
  let rightWidth = clampPanelWidth(right);
  if (leftWidth + rightWidth > budget) {
    if (giving === 'left') leftWidth = Math.max(MIN_PANEL_WIDTH, budget - rightWidth);
    else rightWidth = Math.max(MIN_PANEL_WIDTH, budget - leftWidth);
  }
  return { leftWidth: Math.round(leftWidth), rightWidth: Math.round(rightWidth) };
}

interface DragRecord {
  side: PanelSide;
  startX: number;
  startLeftWidth: number;
  startRightWidth: number;
}

export interface SidePanelLayout {
  resizingSide: PanelSide | null;
  style: CSSProperties;
  startResize(side: PanelSide, event: ReactPointerEvent<HTMLElement>): void;
  updateResize(event: ReactPointerEvent<HTMLElement>): void;
  stopResize(event: ReactPointerEvent<HTMLElement>): void;
  resetResize(side: PanelSide): void;
}

export function useSidePanelLayout(): SidePanelLayout {
  const [leftWidth, setLeftWidth] = useState(() => readStoredPanelWidth(LEFT_PANEL_WIDTH_KEY, DEFAULT_LEFT_PANEL_WIDTH));
  const [rightWidth, setRightWidth] = useState(() =>
    readStoredPanelWidth(RIGHT_PANEL_WIDTH_KEY, DEFAULT_RIGHT_PANEL_WIDTH),
  );
  const [resizingSide, setResizingSide] = useState<PanelSide | null>(null);
  const drag = useRef<DragRecord | null>(null);
  const pendingFrame = useRef<number | null>(null);

  useEffect(() => writeStoredPanelWidth(LEFT_PANEL_WIDTH_KEY, leftWidth), [leftWidth]);
  useEffect(() => writeStoredPanelWidth(RIGHT_PANEL_WIDTH_KEY, rightWidth), [rightWidth]);

  // Keep both widths inside the budget, the right panel giving way.
  const fitToWindow = useCallback(() => {
    const fitted = fitSidePanelWidths(leftWidth, rightWidth, 'right');
    if (fitted.leftWidth !== leftWidth) setLeftWidth(fitted.leftWidth);
    if (fitted.rightWidth !== rightWidth) setRightWidth(fitted.rightWidth);
  }, [leftWidth, rightWidth]);

  useEffect(() => {
    fitToWindow();
    window.addEventListener('resize', fitToWindow);
    return () => window.removeEventListener('resize', fitToWindow);
  }, [fitToWindow]);

  // One window "resize" per animation frame, however many changes it holds.
  const scheduleResizeNotice = useCallback(() => {
    if (pendingFrame.current !== null) return;
    pendingFrame.current = requestAnimationFrame(() => {
      pendingFrame.current = null;
      window.dispatchEvent(new Event('resize'));
    });
  }, []);

  useEffect(
    () => () => {
      if (pendingFrame.current !== null) cancelAnimationFrame(pendingFrame.current);
    },
    [],
  );

  const startResize = useCallback(
    (side: PanelSide, event: ReactPointerEvent<HTMLElement>) => {
      event.preventDefault();
      event.currentTarget.setPointerCapture?.(event.pointerId);
      drag.current = { side, startX: event.clientX, startLeftWidth: leftWidth, startRightWidth: rightWidth };
      setResizingSide(side);
    },
    [leftWidth, rightWidth],
  );

  const updateResize = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      const record = drag.current;
      if (!record) return;
      const dx = event.clientX - record.startX;
      const fitted =
        record.side === 'left'
          ? fitSidePanelWidths(record.startLeftWidth + dx, record.startRightWidth, 'left')
          : fitSidePanelWidths(record.startLeftWidth, record.startRightWidth - dx, 'right');
      setLeftWidth(fitted.leftWidth);
      setRightWidth(fitted.rightWidth);
      scheduleResizeNotice();
    },
    [scheduleResizeNotice],
  );

  const stopResize = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      if (!drag.current) return;
      try {
        event.currentTarget.releasePointerCapture?.(event.pointerId);
      } catch {
        // The capture may already be gone; nothing to undo.
      }
      drag.current = null;
      setResizingSide(null);
      scheduleResizeNotice();
    },
    [scheduleResizeNotice],
  );

  const resetResize = useCallback(
    (side: PanelSide) => {
      if (side === 'left') setLeftWidth(DEFAULT_LEFT_PANEL_WIDTH);
      else setRightWidth(DEFAULT_RIGHT_PANEL_WIDTH);
      scheduleResizeNotice();
    },
    [scheduleResizeNotice],
  );

  const style = {
    '--left-panel-width': `${leftWidth}px`,
    '--right-panel-width': `${rightWidth}px`,
  } as CSSProperties;

  return { resizingSide, style, startResize, updateResize, stopResize, resetResize };
}
