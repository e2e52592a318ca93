// Laying a loosely written style or animation patch over an overlay clip's
// style or animation: members that fail their test keep the base value, so a
// patch from the assistant or a command can never store a colour that does not
// parse or a number outside its range.
import colorString from 'color-string';
import { defaultOverlayAnimation, OVERLAY_ANIMATION_PRESETS, OVERLAY_MARKERS, type LabelMode, type OverlayAnimation, type OverlayStyle } from './timeline/overlayCatalogue';
import { clamp } from './numeric';
import { isRecord } from '../json/records';

export const OVERLAY_EFFECTS = ['solid', 'feather-gradient', 'water-surface', 'water-visual'] as const;
export const OVERLAY_LINE_PATTERNS = ['solid', 'road', 'railway', 'double', 'dashed', 'long-dash', 'dotted', 'dash-dot'] as const;
export const ROUTE_MARKER_MODES = ['default', 'image', 'model'] as const;
export const LABEL_MODES = ['none', 'field', 'asset', 'custom'] as const satisfies readonly LabelMode[];
export const OVERLAY_ANIMATION_PRESET_IDS: readonly string[] = OVERLAY_ANIMATION_PRESETS.map((preset) => preset.id);

/** A CSS colour: a colour name, #rgb, #rgba, #rrggbb, #rrggbbaa, rgb(), rgba(), hsl() or hsla(). */
export function isCssColor(value: unknown): value is string {
  if (typeof value !== 'string' || !value.trim()) return false;
  const parsed = colorString.get(value.trim());
  return parsed !== null && parsed.model !== 'hwb';
}

export const isAnimationPreset = (value: unknown): value is string =>
  typeof value === 'string' && OVERLAY_ANIMATION_PRESET_IDS.includes(value);

export const isOneOf = <T extends string>(list: readonly T[], value: unknown): value is T =>
  typeof value === 'string' && (list as readonly string[]).includes(value);

/**
 * A member's number: numbers, numeric texts (blanks around them allowed), a
 * blank text or null (0), true and false (1 and 0); anything else is no number.
 */
function numericMember(value: unknown): number | undefined {
  if (value === undefined) return undefined;
  if (typeof value === 'object' && value !== null) return undefined;
  if (typeof value === 'symbol' || typeof value === 'function' || typeof value === 'bigint') return undefined;
  const number = Number(value);
  return Number.isFinite(number) ? number : undefined;
}

/** An opacity given as a fraction (at most 1) or a percentage, as a percentage. */
const opacityPercent = (value: number) => clamp(value <= 1 ? value * 100 : value, 0, 100);

type Patch = Record<string, unknown>;

const asPatch = (value: unknown): Patch | undefined => (isRecord(value) ? value : undefined);

export function mergeOverlayStyle(patch: unknown, base: OverlayStyle | undefined): OverlayStyle {
  const style: OverlayStyle = { ...(base ?? {}) };
  const given = asPatch(patch);
  if (!given) return style;
  if (isCssColor(given.stroke)) style.stroke = given.stroke;
  if (isCssColor(given.fill)) style.fill = given.fill;
  const width = numericMember(given.width);
  if (width !== undefined) style.width = clamp(width, 1, 28);
  const opacity = numericMember(given.opacity);
  if (opacity !== undefined) style.opacity = style.strokeOpacity = opacityPercent(opacity);
  const strokeOpacity = numericMember(given.strokeOpacity);
  if (strokeOpacity !== undefined) style.strokeOpacity = style.opacity = opacityPercent(strokeOpacity);
  const fillOpacity = numericMember(given.fillOpacity);
  if (fillOpacity !== undefined) style.fillOpacity = opacityPercent(fillOpacity);
  if (isOneOf(OVERLAY_EFFECTS, given.effect)) style.effect = given.effect;
  if (isOneOf(OVERLAY_MARKERS, given.marker)) style.marker = given.marker;
  if (isOneOf(OVERLAY_LINE_PATTERNS, given.linePattern)) style.linePattern = given.linePattern;
  if (isCssColor(given.lineSecondaryColor)) style.lineSecondaryColor = given.lineSecondaryColor;
  if (isCssColor(given.lineShadowColor)) style.lineShadowColor = given.lineShadowColor;
  if (typeof given.lineShadow === 'boolean') style.lineShadow = given.lineShadow;
  const shadowOpacity = numericMember(given.lineShadowOpacity);
  if (shadowOpacity !== undefined) style.lineShadowOpacity = clamp(shadowOpacity, 0, 100);
  const shadowSize = numericMember(given.lineShadowSize);
  if (shadowSize !== undefined) style.lineShadowSize = clamp(shadowSize, 0, 30);
  const marker = asPatch(given.routeMarker);
  if (marker && isOneOf(ROUTE_MARKER_MODES, marker.mode)) {
    const scale = numericMember(marker.scale);
    const headingOffset = numericMember(marker.headingOffset);
    style.routeMarker = {
      mode: marker.mode,
      assetId: typeof marker.assetId === 'string' ? marker.assetId : undefined,
      scale: scale === undefined || scale === 0 ? 1 : clamp(scale, 0.05, 20),
      headingOffset: headingOffset ?? 0,
    };
  }
  return style;
}

export function mergeOverlayAnimation(patch: unknown, base: OverlayAnimation | undefined): OverlayAnimation {
  const animation: OverlayAnimation = { ...defaultOverlayAnimation(), ...(base ?? {}) };
  const given = asPatch(patch);
  if (!given) return animation;
  if (isAnimationPreset(given.preset)) animation.preset = given.preset;
  const speed = numericMember(given.speed);
  if (speed !== undefined) animation.speed = clamp(speed, 0.1, 5);
  const intensity = numericMember(given.intensity);
  if (intensity !== undefined) animation.intensity = clamp(intensity, 0, 1);
  return animation;
}
