// The shell context: the active language and its translation for the React tree.
import { createContext, useCallback, useContext, useMemo } from 'react';
import type { ReactNode } from 'react';
import { translate } from '../i18n';
import type { StudioState } from './store';
import { useStudioSelector } from './studio-provider';

export interface ShellContextValue {
  activeLanguage: string;
  imagerySaturation: number;
  t: (key: string) => string;
}

const ShellContext = createContext<ShellContextValue | null>(null);

const selectLanguage = (state: StudioState) => state.preferences.language;
const selectSaturation = (state: StudioState) => state.preferences.imagerySaturation;

export function ShellProvider({ children }: { children?: ReactNode }) {
  const activeLanguage = useStudioSelector(selectLanguage);
  const imagerySaturation = useStudioSelector(selectSaturation);
  const t = useCallback((key: string) => translate(key, activeLanguage), [activeLanguage]);
  const value = useMemo(() => ({ activeLanguage, imagerySaturation, t }), [activeLanguage, imagerySaturation, t]);
  return <ShellContext.Provider value={value}>{children}</ShellContext.Provider>;
}

export function useShellContext(): ShellContextValue {
  const value = useContext(ShellContext);
  if (!value) throw new Error('useShellContext must be used inside ShellProvider.');
  return value;
}

export function useTranslate(): (key: string) => string {
  return useShellContext().t;
}
