// Colour texts of on-screen elements: parsing, and the fills that combine a
// colour with an opacity percentage.
import type { ScreenChartStyle, ScreenTableStyle, ScreenTextStyle } from './screenElements';

export interface ScreenColor {
  r: number;
  g: number;
  b: number;
  a: number;
}

const FALLBACK: ScreenColor = { r: 5, g: 12, b: 14, a: 0.62 };

export function clampNumber(value: number, min: number, max: number): number {
  if (!Number.isFinite(value)) return min;
  return Math.min(max, Math.max(min, value));
}

export function parseScreenColor(text: string): ScreenColor {
  const value = String(text ?? '').trim();
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(value);
  if (hex) {
    const digits = hex[1].length === 3 ? [...hex[1]].map((d) => d + d).join('') : hex[1];
    return { r: parseInt(digits.slice(0, 2), 16), g: parseInt(digits.slice(2, 4), 16), b: parseInt(digits.slice(4, 6), 16), a: 1 };
  }
  const lower = value.toLowerCase();
  if ((lower.startsWith('rgb(') || lower.startsWith('rgba(')) && lower.endsWith(')')) {
    const parts = value.slice(value.indexOf('(') + 1, -1).split(',').map((p) => p.trim());
    const channel = (part: string | undefined) => {
      const n = Number(part);
      return clampNumber(Math.round(Number.isFinite(n) && part !== '' ? n : 0), 0, 255);
    };
    // A fourth part that is not a number counts as opaque, like an absent one.
    const alphaNumber = parts[3] === undefined || parts[3] === '' ? NaN : Number(parts[3]);
    return { r: channel(parts[0]), g: channel(parts[1]), b: channel(parts[2]), a: clampNumber(Number.isFinite(alphaNumber) ? alphaNumber : 1, 0, 1) };
  }
  return { ...FALLBACK };
}

const rgba = ({ r, g, b }: ScreenColor, a: number) => `rgba(${r}, ${g}, ${b}, ${a})`;

export function colorWithOpacity(color: string, percent: number): string {
  const parsed = parseScreenColor(color);
  return rgba(parsed, clampNumber((percent / 100) * parsed.a, 0, 1));
}

const textBackgroundAlpha = (style: Pick<ScreenTextStyle, 'backgroundColor' | 'backgroundOpacity'>) =>
  typeof style.backgroundOpacity === 'number'
    ? clampNumber(style.backgroundOpacity / 100, 0, 1)
    : parseScreenColor(style.backgroundColor).a;

/** The percentage replaces the colour's own alpha rather than multiplying it. */
export const textBackgroundFill = (style: Pick<ScreenTextStyle, 'backgroundColor' | 'backgroundOpacity'>): string =>
  rgba(parseScreenColor(style.backgroundColor), textBackgroundAlpha(style));

export const tableCellFill = (style: ScreenTableStyle) => colorWithOpacity(style.cellBackground, style.cellBackgroundOpacity ?? 100);
export const tableHeaderFill = (style: ScreenTableStyle) => colorWithOpacity(style.headerBackground, style.headerBackgroundOpacity ?? 100);
export const chartBackgroundFill = (style: Pick<ScreenChartStyle, 'backgroundColor' | 'backgroundOpacity'>) =>
  colorWithOpacity(style.backgroundColor, style.backgroundOpacity ?? 100);

const hex2 = (n: number) => n.toString(16).padStart(2, '0');
export function textBackgroundHex(style: Pick<ScreenTextStyle, 'backgroundColor'>): string {
  const { r, g, b } = parseScreenColor(style.backgroundColor);
  return `#${hex2(r)}${hex2(g)}${hex2(b)}`;
}
export const textBackgroundOpacityPercent = (style: Pick<ScreenTextStyle, 'backgroundColor' | 'backgroundOpacity'>) =>
  Math.round(100 * textBackgroundAlpha(style));
