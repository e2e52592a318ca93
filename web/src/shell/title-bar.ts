// The frameless window's title bar: free areas of the header drag the window
// once a press has moved 4 px, a double click toggles maximize, and the three
// window buttons minimize, maximize and close.
import { useCallback, useMemo, useRef } from 'react';
import type { MouseEvent as ReactMouseEvent, PointerEvent as ReactPointerEvent, SyntheticEvent } from 'react';
import { closeWindow, minimizeWindow, startDraggingWindow, toggleMaximizeWindow } from '../bridge';

export const DRAG_THRESHOLD_PX = 4;
const INTERACTIVE_SELECTOR = "button, input, select, textarea, [contenteditable='true'], .app-menu";

export function isInteractiveTarget(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(INTERACTIVE_SELECTOR) !== null;
}

function runWindowOperation(operation: () => Promise<unknown>, failure: string): void {
  try {
    operation().catch((error) => console.error(failure, error));
  } catch (error) {
    console.error(failure, error);
  }
}

interface Press {
  pointerId: number;
  x: number;
  y: number;
  dragging: boolean;
}

export interface WindowTitleBar {
  close(event: SyntheticEvent): void;
  minimize(event: SyntheticEvent): void;
  toggleMaximize(event?: SyntheticEvent): void;
  onTitlebarPointerDown(event: ReactPointerEvent<HTMLElement>): void;
  onTitlebarPointerMove(event: ReactPointerEvent<HTMLElement>): void;
  onTitlebarPointerEnd(event: ReactPointerEvent<HTMLElement>): void;
  onTitlebarDoubleClick(event: ReactMouseEvent<HTMLElement>): void;
}

export function useWindowTitleBar(): WindowTitleBar {
  const press = useRef<Press | null>(null);
  // Set when a press with a click count above one already toggled, so that
  // the double-click event of the same gesture does not toggle back.
  const toggledByPress = useRef(false);

  const toggle = useCallback(() => runWindowOperation(toggleMaximizeWindow, 'Window maximize failed'), []);

  const onTitlebarPointerDown = useCallback(
    (event: ReactPointerEvent<HTMLElement>) => {
      if (event.button !== 0 || isInteractiveTarget(event.target)) return;
      if (event.detail > 1) {
        press.current = null;
        toggledByPress.current = true;
        toggle();
        return;
      }
      toggledByPress.current = false;
      press.current = { pointerId: event.pointerId, x: event.clientX, y: event.clientY, dragging: false };
      try {
        event.currentTarget.setPointerCapture?.(event.pointerId);
      } catch {
        // Capture is a convenience; the drag threshold works without it.
      }
    },
    [toggle],
  );

  const onTitlebarPointerMove = useCallback((event: ReactPointerEvent<HTMLElement>) => {
    const current = press.current;
    if (!current || current.pointerId !== event.pointerId || current.dragging) return;
    if (Math.hypot(event.clientX - current.x, event.clientY - current.y) < DRAG_THRESHOLD_PX) return;
    current.dragging = true;
    runWindowOperation(startDraggingWindow, 'Window drag failed');
  }, []);

  const onTitlebarPointerEnd = useCallback((event: ReactPointerEvent<HTMLElement>) => {
    if (press.current?.pointerId === event.pointerId) press.current = null;
  }, []);

  const onTitlebarDoubleClick = useCallback(
    (event: ReactMouseEvent<HTMLElement>) => {
      if (isInteractiveTarget(event.target)) return;
      event.preventDefault();
      if (toggledByPress.current) {
        toggledByPress.current = false;
        return;
      }
      toggle();
    },
    [toggle],
  );

  return useMemo(
    () => ({
      close(event: SyntheticEvent) {
        event.stopPropagation();
        runWindowOperation(closeWindow, 'Window close failed');
      },
      minimize(event: SyntheticEvent) {
        event.stopPropagation();
        runWindowOperation(minimizeWindow, 'Window minimize failed');
      },
      toggleMaximize(event?: SyntheticEvent) {
        event?.stopPropagation();
        toggle();
      },
      onTitlebarPointerDown,
      onTitlebarPointerMove,
      onTitlebarPointerEnd,
      onTitlebarDoubleClick,
    }),
    [toggle, onTitlebarPointerDown, onTitlebarPointerMove, onTitlebarPointerEnd, onTitlebarDoubleClick],
  );
}
