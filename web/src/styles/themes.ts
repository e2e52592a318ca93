// The six colour themes, in the order the theme select offers them. A theme
// is applied by writing its id into data-theme on the root element.
export const THEMES = [
  { id: 'carbon', label: 'Carbon' },
  { id: 'obsidian', label: 'Obsidian' },
  { id: 'deep-ocean', label: 'Deep Ocean' },
  { id: 'forest', label: 'Forest' },
  { id: 'graphite', label: 'Graphite' },
  { id: 'volcanic', label: 'Volcanic' },
] as const;

export type ThemeId = (typeof THEMES)[number]['id'];

export const DEFAULT_THEME: ThemeId = 'carbon';

export function normalizeTheme(theme: unknown): ThemeId {
  return THEMES.some((entry) => entry.id === theme) ? (theme as ThemeId) : DEFAULT_THEME;
}

export function applyThemeAttribute(theme: string, root: HTMLElement = document.documentElement): void {
  root.setAttribute('data-theme', theme);
}
