// React access to the studio store: the actions provider and the selector hook.
import { createContext, useCallback, useContext, useMemo, useRef, useSyncExternalStore } from 'react';
import type { ReactNode } from 'react';
import { getStudioState, studioActions, subscribeStudioState } from './store';
import type { StudioActions, StudioState } from './store';

const StudioActionsContext = createContext<StudioActions | null>(null);

export function StudioProvider({ children }: { children?: ReactNode }) {
  const value = useMemo(() => studioActions, []);
  return <StudioActionsContext.Provider value={value}>{children}</StudioActionsContext.Provider>;
}

export function useStudioActions(): StudioActions {
  const actions = useContext(StudioActionsContext);
  if (!actions) throw new Error('useStudioActions must be used inside StudioProvider');
  return actions;
}

interface SelectorCache<T> {
  hasValue: boolean;
  state: StudioState | null;
  value: T | undefined;
}

/**
 * Returns selector(state) and re-renders only when the selected value changes
 * by `equality`. An equal new value hands back the previous value object, so
 * a component's memoised children see a stable reference.
 */
export function useStudioSelector<T>(
  selector: (state: StudioState) => T,
  equality: (a: T, b: T) => boolean = Object.is,
): T {
  const cache = useRef<SelectorCache<T>>({ hasValue: false, state: null, value: undefined });
  const getSnapshot = useCallback(() => {
    const state = getStudioState();
    const current = cache.current;
    if (current.hasValue && current.state === state) return current.value as T;
    const value = selector(state);
    if (current.hasValue && equality(current.value as T, value)) {
      cache.current = { hasValue: true, state, value: current.value };
      return current.value as T;
    }
    cache.current = { hasValue: true, state, value };
    return value;
  }, [selector, equality]);
  return useSyncExternalStore(subscribeStudioState, getSnapshot, getSnapshot);
}

/** Whether a named panel, modal or menu is open; an absent name reads as closed. */
export function usePanelOpen(name: string): boolean {
  return useStudioSelector(useCallback((state: StudioState) => state.ui.openPanels[name] === true, [name]));
}
