// How each overlay clip field of the inspector is written into the clip.
import { mergeOverlayStyle } from '../../model/overlayPatches';
import {
  applyOverlayStylePreset,
  assetText,
  defaultOverlayAnimation,
  getClipLabelStyle,
  type OverlayAnimation,
  type OverlayAssetRecord,
  type OverlayCompatibility,
  type OverlayLabelStyle,
  type OverlayStyle,
  type RouteMarkerStyle,
} from '../../model/timeline/overlayCatalogue';
import { clamp } from '../../model/numeric';
import type { OverlayClip } from '../../model/timeline/timelineModel';
import { flagOf, freeNumberOf, numberOf, textOf, writeClipDuration, writeClipStart, type PropertyValue, type TimingContext } from './propertyValues';

export interface OverlayWriteContext extends TimingContext {
  assets: readonly OverlayAssetRecord[];
  compatibility: OverlayCompatibility;
}

type OverlayWriter = (clip: OverlayClip, value: PropertyValue, ctx: OverlayWriteContext) => void;

/** A style field through the shared style rules, which keep only colours and names that are valid. */
const styleField =
  (field: keyof OverlayStyle): OverlayWriter =>
  (clip, value) =>
    void (clip.style = mergeOverlayStyle({ [field]: value }, clip.style));

const styleNumber =
  (field: 'fillOpacity' | 'lineShadowOpacity' | 'lineShadowSize', min: number, max: number): OverlayWriter =>
  (clip, value) =>
    void (clip.style = { ...clip.style, [field]: clamp(numberOf(value), min, max) });

/** Every label style edit gives the clip its own full label style first. */
const labelStyleField =
  <K extends keyof OverlayLabelStyle>(field: K, read: (value: PropertyValue) => OverlayLabelStyle[K]): OverlayWriter =>
  (clip, value) =>
    void (clip.labelStyle = { ...getClipLabelStyle(clip), [field]: read(value) });

const labelNumber = (min: number, max: number) => (value: PropertyValue) => clamp(numberOf(value), min, max);

/** A new animation record: the current one (or the default) with one field replaced. */
const animationWith = (clip: OverlayClip, patch: Partial<OverlayAnimation>): OverlayAnimation => ({ ...(clip.animation ?? defaultOverlayAnimation()), ...patch });

const routeMarkerOf = (clip: OverlayClip): RouteMarkerStyle => clip.style?.routeMarker ?? {};

const withRouteMarker = (clip: OverlayClip, marker: RouteMarkerStyle) => void (clip.style = { ...clip.style, routeMarker: marker });

const ROUTE_MARKER_MODES = new Set(['default', 'image', 'model']);

/** The label text a custom label starts from: the asset's name without its extension, else the clip's name. */
export function overlayLabelTextFallback(clip: OverlayClip, assets: readonly OverlayAssetRecord[]): string {
  const asset = assets.find((candidate) => candidate.id === clip.assetId);
  if (!asset) return clip.name;
  const name = assetText(asset, 'name');
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

export const OVERLAY_WRITERS: ReadonlyMap<string, OverlayWriter> = new Map<string, OverlayWriter>([
  ['clip.name', (clip, value) => void (clip.name = textOf(value))],
  ['clip.visible', (clip, value) => void (clip.visible = flagOf(value))],
  ['clip.start', writeClipStart],
  ['clip.duration', writeClipDuration],
  [
    'clip.labelMode',
    (clip, value) => {
      const mode = textOf(value);
      if (mode !== 'none' && mode !== 'field' && mode !== 'asset' && mode !== 'custom') return;
      clip.labelMode = mode;
      if (mode !== 'field') clip.labelField = '';
      if (mode === 'custom' && !clip.labelText) clip.labelText = clip.name;
    },
  ],
  [
    'clip.labelField',
    (clip, value) => {
      clip.labelField = textOf(value);
      clip.labelMode = clip.labelField ? 'field' : 'none';
    },
  ],
  [
    'clip.labelText',
    (clip, value) => {
      clip.labelText = textOf(value);
      clip.labelMode = clip.labelText.trim() ? 'custom' : 'none';
    },
  ],
  [
    'clip.labelAlwaysVisible',
    (clip, value) => {
      if (flagOf(value)) delete clip.labelVisibleDuration;
      else clip.labelVisibleDuration = Math.min(3, clip.duration);
    },
  ],
  [
    'clip.labelVisibleDuration',
    (clip, value) => {
      if (textOf(value).trim() === '') delete clip.labelVisibleDuration;
      else clip.labelVisibleDuration = clamp(numberOf(value), 0.1, clip.duration);
    },
  ],
  ['clip.style.preset', (clip, value, ctx) => void applyOverlayStylePreset(clip, textOf(value), ctx.compatibility)],
  ['clip.style.marker', styleField('marker')],
  ['clip.style.stroke', styleField('stroke')],
  ['clip.style.fill', styleField('fill')],
  ['clip.style.linePattern', styleField('linePattern')],
  ['clip.style.lineSecondaryColor', styleField('lineSecondaryColor')],
  // The width is stored as typed; only its stepper keeps to 1..12.
  ['clip.style.width', (clip, value) => void (clip.style = { ...clip.style, width: freeNumberOf(value) })],
  [
    'clip.style.strokeOpacity',
    (clip, value) => {
      const percent = clamp(numberOf(value), 0, 100);
      clip.style = { ...clip.style, strokeOpacity: percent, opacity: percent };
    },
  ],
  ['clip.style.fillOpacity', styleNumber('fillOpacity', 0, 100)],
  ['clip.style.lineShadow', (clip, value) => void (clip.style = { ...clip.style, lineShadow: flagOf(value) })],
  ['clip.style.lineShadowColor', styleField('lineShadowColor')],
  ['clip.style.lineShadowOpacity', styleNumber('lineShadowOpacity', 0, 100)],
  ['clip.style.lineShadowSize', styleNumber('lineShadowSize', 1, 18)],
  ['clip.labelStyle.font', labelStyleField('font', textOf)],
  ['clip.labelStyle.color', labelStyleField('color', textOf)],
  ['clip.labelStyle.size', labelStyleField('size', labelNumber(10, 36))],
  ['clip.labelStyle.showBackground', labelStyleField('showBackground', flagOf)],
  ['clip.labelStyle.backgroundColor', labelStyleField('backgroundColor', textOf)],
  ['clip.labelStyle.outlineColor', labelStyleField('outlineColor', textOf)],
  ['clip.labelStyle.outlineWidth', labelStyleField('outlineWidth', labelNumber(0, 8))],
  [
    'clip.animation.preset',
    (clip, value, ctx) => {
      const id = textOf(value);
      clip.animation = animationWith(clip, { preset: ctx.compatibility.isOverlayAnimationPresetCompatible(clip, id) ? id : 'none' });
    },
  ],
  // Speed and intensity are stored as typed; their steppers keep to their ranges.
  ['clip.animation.speed', (clip, value) => void (clip.animation = animationWith(clip, { speed: freeNumberOf(value) }))],
  ['clip.animation.intensity', (clip, value) => void (clip.animation = animationWith(clip, { intensity: freeNumberOf(value) }))],
  [
    'clip.style.routeMarker.mode',
    (clip, value) => {
      const mode = textOf(value);
      if (!ROUTE_MARKER_MODES.has(mode)) return;
      const old = routeMarkerOf(clip);
      withRouteMarker(clip, { mode, assetId: '', scale: old.scale ?? 1, headingOffset: old.headingOffset ?? 0 });
    },
  ],
  [
    'clip.style.routeMarker.assetId',
    (clip, value) => {
      const old = routeMarkerOf(clip);
      withRouteMarker(clip, { mode: old.mode ?? 'image', assetId: textOf(value), scale: old.scale ?? 1, headingOffset: old.headingOffset ?? 0 });
    },
  ],
  [
    'clip.style.routeMarker.scale',
    (clip, value) => {
      const old = routeMarkerOf(clip);
      withRouteMarker(clip, { mode: old.mode ?? 'default', assetId: old.assetId, scale: clamp(numberOf(value), 0.2, 8), headingOffset: old.headingOffset ?? 0 });
    },
  ],
  [
    'clip.style.routeMarker.headingOffset',
    (clip, value) => {
      const old = routeMarkerOf(clip);
      withRouteMarker(clip, { mode: old.mode ?? 'default', assetId: old.assetId, scale: old.scale ?? 1, headingOffset: clamp(numberOf(value), -180, 180) });
    },
  ],
]);

/** Label ids whose edit rebuilds the clip's entities. */
export function isOverlayLabelProperty(id: string): boolean {
  return id === 'clip.labelMode' || id === 'clip.labelField' || id === 'clip.labelText' || id.startsWith('clip.labelStyle.');
}
