// The vocabulary of overlay clips: their style, animation and label fields,
// the point markers, the style and animation presets, which presets suit which
// geometry, the defaults of a new clip and the label and timing rules.
import { capCharacters } from '../textLimit';
import { labelFontById } from '../labelFonts';
import { assumedGeometryKinds, geometryKinds, propertyText, type GeometryKind } from '../geojson';
import { clamp } from '../numeric';

export interface RouteMarkerStyle {
  mode?: string;
  assetId?: string;
  scale?: number;
  headingOffset?: number;
}

/** Colours are CSS colour strings; opacities are percentages 0..100. */
export interface OverlayStyle {
  stroke?: string;
  fill?: string;
  width?: number;
  opacity?: number;
  strokeOpacity?: number;
  fillOpacity?: number;
  effect?: string;
  marker?: string;
  linePattern?: string;
  lineSecondaryColor?: string;
  lineShadow?: boolean;
  lineShadowColor?: string;
  lineShadowOpacity?: number;
  lineShadowSize?: number;
  routeMarker?: RouteMarkerStyle;
}

export interface OverlayAnimation {
  preset: string;
  speed: number;
  intensity: number;
}

export interface OverlayLabelStyle {
  color: string;
  size: number;
  font: string;
  showBackground: boolean;
  backgroundColor: string;
  outlineColor: string;
  outlineWidth: number;
}

export type LabelMode = 'none' | 'field' | 'asset' | 'custom';

/** The style, animation, label and animation-timing fields of an overlay clip. */
export interface OverlayClipStyleFields {
  style?: OverlayStyle;
  animation?: OverlayAnimation;
  labelMode?: string;
  labelField?: string;
  labelText?: string;
  labelStyle?: Partial<OverlayLabelStyle>;
  labelVisibleDuration?: number;
  animationOffset?: number;
  animationSourceDuration?: number;
}

/** The parts of a clip that the overlay rules read. */
export interface StyledClip extends OverlayClipStyleFields {
  id: string;
  assetId: string;
  trackId: string;
  name: string;
  start: number;
  duration: number;
  visible: boolean;
}

/** Asset records as the project keeps them; fields are read defensively. */
/** The fields of a project asset that overlays read. */
export interface OverlayAssetRecord {
  id: string;
  name?: unknown;
  kind?: unknown;
  sourceText?: unknown;
  sourcePath?: unknown;
  sourceDataUrl?: unknown;
}

export const OVERLAY_MARKERS = [
  'dot',
  'label-only',
  'pin',
  'flag',
  'star',
  'warning',
  'camera',
  'target',
  'cone',
  'pulse-pin',
  'radar',
  'lift-column',
  'focus-ring',
  'fire',
  'smoke',
  'fire-smoke',
] as const;

const ANIMATED_MARKERS = new Set(['cone', 'pulse-pin', 'radar', 'lift-column', 'focus-ring']);
const PARTICLE_MARKERS = new Set(['fire', 'smoke', 'fire-smoke']);
const NON_ICON_MARKERS = new Set(['dot', 'label-only', ...PARTICLE_MARKERS]);

export function markerOf(style: OverlayStyle | undefined): string {
  return style?.marker || 'dot';
}

export function isAnimatedPointMarker(marker: string | undefined): boolean {
  return ANIMATED_MARKERS.has(marker ?? '');
}

export function isPointParticleStyle(marker: string | undefined): boolean {
  return PARTICLE_MARKERS.has(marker ?? '');
}

/** Markers drawn as an icon billboard (Part of the marker families). */
export function isIconMarker(marker: string | undefined): boolean {
  const m = marker || 'dot';
  return (OVERLAY_MARKERS as readonly string[]).includes(m) && !NON_ICON_MARKERS.has(m);
}

export interface OverlayStylePreset {
  id: string;
  label: string;
  description: string;
  kinds: GeometryKind[];
  stroke: string;
  fill: string;
  width: number;
  opacity: number;
  strokeOpacity?: number;
  fillOpacity?: number;
  marker?: string;
  linePattern?: string;
  lineSecondaryColor?: string;
  effect?: string;
}

type PresetRow = [id: string, label: string, description: string, kind: GeometryKind, stroke: string, fill: string, width: number, opacities: [number, number?, number?], symbol?: string];

const LINE_PATTERNS = new Set(['solid', 'road', 'railway', 'double', 'dashed', 'long-dash', 'dotted', 'dash-dot']);
const AREA_EFFECTS = new Set(['feather-gradient', 'water-surface', 'water-visual']);

// Rows whose label the catalogue leaves blank carry a short label of our own
// (the text table translates it under the same key).
const PRESET_ROWS: PresetRow[] = [
  ['cyan', 'Cyan', 'Teaching point', 'point', '#55dce1', '#55dce1', 3, [76]],
  ['mint', 'Mint', 'Soft survey point', 'point', '#7ddf9b', '#61d78f', 3, [62]],
  ['coral', 'Coral', 'Warning point', 'point', '#ff7169', '#ff7169', 4, [78]],
  ['gold', 'Historical', 'Warm historical territory', 'area', '#f5bd62', '#b8833f', 3, [78, 88, 30]],
  ['route', 'Route', 'High-contrast movement route', 'line', '#ff8f70', '#ff8f70', 5, [90], 'solid'],
  ['hydro', 'River', 'River and waterway', 'line', '#58c7ff', '#2f9fe6', 3, [84], 'solid'],
  ['road', 'Road', 'Cased road line', 'line', '#3c3530', '#f7f1df', 7, [94], 'road'],
  ['highway', 'Highway', 'Prominent cased highway', 'line', '#6f321e', '#ffb45f', 8, [96], 'road'],
  ['secondary-road', 'Secondary road', 'Lightweight local road', 'line', '#55504a', '#ddd3bd', 5, [88], 'road'],
  ['railway', 'Railway', 'Alternating railway line', 'line', '#303335', '#f2eee3', 6, [94], 'railway'],
  ['double-line', 'Double', 'Parallel double line', 'line', '#f4cf72', '#11191c', 7, [92], 'double'],
  ['pipeline', 'Pipeline', 'Energy and utility pipeline', 'line', '#f2a24e', '#4a2b18', 7, [92], 'double'],
  ['dashed', 'Dashed', 'Standard dashed line', 'line', '#f4f6f2', '#f4f6f2', 3, [88], 'dashed'],
  ['long-dash', 'Long dash', 'Long cartographic dash', 'line', '#f4d06f', '#f4d06f', 3, [88], 'long-dash'],
  ['dotted', 'Dotted', 'Fine dotted line', 'line', '#76dfc0', '#76dfc0', 3, [88], 'dotted'],
  ['dash-dot', 'Dash dot', 'Dash-dot survey line', 'line', '#d4b4ff', '#d4b4ff', 3, [88], 'dash-dot'],
  ['walking-route', 'Walking route', 'Walking and sightseeing trail', 'line', '#f0c879', '#f0c879', 3, [90], 'dotted'],
  ['flight-route', 'Flight route', 'Flight and long-distance connection', 'line', '#8edcff', '#8edcff', 3, [90], 'dash-dot'],
  ['maritime-route', 'Maritime route', 'Shipping and maritime movement', 'line', '#65bfff', '#65bfff', 3, [88], 'long-dash'],
  ['water', 'Water', 'Cesium reflective water', 'area', '#9cecff', '#1d8bd6', 2, [64], 'water-surface'],
  ['water-fx', 'Water FX', 'Stylized animated water', 'area', '#8ff2ff', '#1486c9', 2, [58], 'water-visual'],
  ['territory-area', 'Territory', 'Clear territorial highlight', 'area', '#55dce1', '#2b9ba0', 3, [78, 90, 26]],
  ['forest-area', 'Forest', 'Woodland and ecological region', 'area', '#8fc47b', '#376f47', 2, [72, 84, 34]],
  ['grassland-area', 'Grassland', 'Grassland and agricultural region', 'area', '#c6d975', '#7e984c', 2, [70, 82, 30]],
  ['desert-area', 'Desert', 'Desert and dryland region', 'area', '#e8c16e', '#ad7d3c', 2, [72, 84, 32]],
  ['risk-area', 'Risk', 'Warning or affected region', 'area', '#ff8178', '#c94e4e', 3, [78, 92, 28]],
  ['focus-area', 'Focus', 'Selected or featured region', 'area', '#c4adff', '#735bbd', 3, [76, 90, 26]],
  ['border-only', 'Border only', 'Transparent region with a clear outline', 'area', '#f1e7c8', '#f1e7c8', 3, [92, 92, 0]],
  ['beacon', 'Beacon', 'Point locator', 'point', '#f8fbff', '#55dce1', 2, [92]],
  ['label-only', 'Text only', 'Text-only point label', 'point', '#f8fbff', '#dce8e5', 2, [92], 'label-only'],
  ['pin', 'Pin', 'Map location pin', 'point', '#f8fbff', '#55dce1', 2, [92], 'pin'],
  ['flag', 'Flag', 'Named place flag', 'point', '#11191c', '#f5bd62', 2, [94], 'flag'],
  ['star', 'Star', 'Important site', 'point', '#251804', '#ffd86b', 2, [96], 'star'],
  ['warn', 'Warn', 'Risk or event point', 'point', '#ffffff', '#ff7169', 2, [94], 'warning'],
  ['Cam', 'Cam', 'Camera or viewpoint', 'point', '#edf5f1', '#58c7ff', 2, [94], 'camera'],
  ['Aim', 'Aim', 'Target point', 'point', '#edf5f1', '#b69cff', 2, [94], 'target'],
  ['cone', 'Cone', 'Animated inverted cone for explained locations', 'point', '#f7fff9', '#55d98a', 3, [96], 'cone'],
  ['pulse-pin', 'Pulse pin', 'Breathing locator pin', 'point', '#f7fff9', '#56d8ff', 3, [94], 'pulse-pin'],
  ['radar', 'Radar', 'Scanning attention rings', 'point', '#eafff2', '#64e58e', 2, [90], 'radar'],
  ['lift-column', 'Column', 'Vertical emphasis column', 'point', '#fff7dc', '#ffbe55', 3, [92], 'lift-column'],
  ['focus-ring', 'Focus', 'Clean pulsing focus marker', 'point', '#f8fbff', '#9de66e', 2, [92], 'focus-ring'],
  ['fire', 'Fire', 'Flame particle point', 'point', '#ffd39a', '#ff6a18', 2, [94], 'fire'],
  ['smoke', 'Smoke', 'Smoke particle point', 'point', '#d9dde1', '#7f878f', 2, [72], 'smoke'],
  ['fire-smoke', 'Fire and smoke', 'Flame with dense white smoke', 'point', '#fff0c2', '#ff5c16', 3, [92], 'fire-smoke'],
  ['white', 'White', 'Minimal point', 'point', '#edf5f1', '#edf5f1', 2, [74]],
  ['violet', 'Violet', 'Focus point', 'point', '#b69cff', '#8f79f2', 3, [72]],
  ['lime', 'Lime', 'Ecology point', 'point', '#b7e66f', '#8ddf62', 3, [66]],
  ['ice', 'Ice', 'Cold region', 'area', '#b9f3ff', '#77d8f0', 2, [58]],
  ['lava', 'Lava', 'Hotspot point', 'point', '#ff9d4d', '#ff5f3d', 4, [80]],
  ['night', 'Night', 'Dark contrast point', 'point', '#1d2528', '#0f181b', 3, [70]],
  ['admin', 'Boundary', 'Administrative boundary', 'line', '#f2f5a3', '#f2f5a3', 2, [70], 'long-dash'],
  ['admin-area', 'Admin', 'Administrative area', 'area', '#f2f5a3', '#b7bb62', 2, [74, 84, 22]],
  ['trace', 'Trace', 'Fine dotted survey trace', 'line', '#46d39d', '#46d39d', 2, [86], 'dotted'],
  ['fuzzy', 'Fuzzy', 'Feathered climate or transition zone', 'area', '#cfe7a3', '#f0c982', 1, [46], 'feather-gradient'],
];

function presetFromRow([id, label, description, kind, stroke, fill, width, [opacity, strokeOpacity, fillOpacity], symbol]: PresetRow): OverlayStylePreset {
  const preset: OverlayStylePreset = { id, label, description, kinds: [kind], stroke, fill, width, opacity };
  if (strokeOpacity !== undefined) preset.strokeOpacity = strokeOpacity;
  if (fillOpacity !== undefined) preset.fillOpacity = fillOpacity;
  if (symbol && AREA_EFFECTS.has(symbol)) preset.effect = symbol;
  else if (symbol && kind === 'line' && LINE_PATTERNS.has(symbol)) preset.linePattern = symbol;
  else if (symbol) preset.marker = symbol;
  if (symbol === 'road' || symbol === 'railway' || symbol === 'double') preset.lineSecondaryColor = fill;
  return preset;
}

export const OVERLAY_STYLE_PRESETS: readonly OverlayStylePreset[] = PRESET_ROWS.map(presetFromRow);

export interface OverlayAnimationPreset {
  id: string;
  label: string;
  description: string;
}

const ALL_KINDS = 'all';

const ANIMATION_ROWS: [id: string, label: string, description: string, kinds: GeometryKind | typeof ALL_KINDS][] = [
  ['none', 'None', 'Static vector style', ALL_KINDS],
  ['point-pulse', 'Pulsing points', 'Soft breathing point markers', 'point'],
  ['point-beacon', 'Beacon points', 'Sharper locator flash for key places', 'point'],
  ['line-flow', 'Flowing line', 'Travel-current glow along routes', 'line'],
  ['line-march', 'Marching dash', 'Directional dashed movement along a route', 'line'],
  ['line-comet', 'Comet', 'A bright locator gliding along the line', 'line'],
  ['line-reverse-flow', 'Reverse flow', 'Reverse-direction current for return routes', 'line'],
  ['line-pulse', 'Breathing glow', 'Soft rhythmic emphasis without hiding the base style', 'line'],
  ['route-trace', 'Route trace', 'Draw-on route with a moving locator', 'line'],
  ['line-blink', 'Blinking line', 'Intermittent warning or emphasis line', 'line'],
  ['line-scan', 'Scanning line', 'Slow survey sweep on boundaries or paths', 'line'],
  ['area-breathe', 'Breathing area', 'Subtle filled-region emphasis', 'area'],
  ['area-ripple', 'Area ripple', 'Hydrology or impact-zone pulse', 'area'],
  ['area-boundary-flow', 'Boundary flow', 'Animated perimeter emphasis', 'area'],
  ['area-center-glow', 'Center glow', 'Region focus from the inside outward', 'area'],
  ['label-pop', 'Label pop', 'Animated annotation reveal', ALL_KINDS],
];

export const OVERLAY_ANIMATION_PRESETS: readonly OverlayAnimationPreset[] = ANIMATION_ROWS.map(([id, label, description]) => ({
  id,
  label,
  description,
}));

const ANIMATION_KINDS = new Map(ANIMATION_ROWS.map(([id, , , kinds]) => [id, kinds]));

export function defaultOverlayAnimation(): OverlayAnimation {
  return { preset: 'none', speed: 1, intensity: 0.65 };
}

export function defaultOverlayLabelStyle(): OverlayLabelStyle {
  return {
    color: '#ffffff',
    size: 13,
    font: 'Inter',
    showBackground: false,
    backgroundColor: '#051012',
    outlineColor: '#000000',
    outlineWidth: 3,
  };
}

type StyleDefaults = [stroke: string, fill: string, width: number, opacity: number, strokeOpacity: number, fillOpacity: number, marker: string];

const POINT_DEFAULTS: StyleDefaults = ['#11191c', '#f5bd62', 2, 94, 94, 30, 'flag'];
const KIND_DEFAULTS: Record<string, StyleDefaults> = {
  kml: ['#7ce9ee', '#7ce9ee', 4, 72, 72, 23, 'dot'],
  gpx: ['#ff6d65', '#ff6d65', 4, 78, 78, 25, 'dot'],
  shp: ['#f5bd62', '#f5bd62', 3, 62, 62, 20, 'dot'],
};
const OTHER_DEFAULTS: StyleDefaults = ['#7ddf9b', '#7ddf9b', 3, 58, 58, 19, 'dot'];

/** The style of a new clip, by its asset kind and (when single) its geometry kind. */
export function defaultOverlayStyle(assetKind: string | null | undefined, geometryKind?: GeometryKind | null): OverlayStyle {
  const [stroke, fill, width, opacity, strokeOpacity, fillOpacity, marker] =
    geometryKind === 'point' ? POINT_DEFAULTS : (KIND_DEFAULTS[assetKind ?? ''] ?? OTHER_DEFAULTS);
  return { stroke, fill, width, opacity, strokeOpacity, fillOpacity, marker };
}

// --- Compatibility -------------------------------------------------------

export function isAnimationPresetCompatibleWithKinds(kinds: readonly GeometryKind[], presetId: string): boolean {
  const presetKinds = ANIMATION_KINDS.get(presetId);
  if (presetKinds === undefined) return false;
  if (presetKinds === ALL_KINDS || kinds.length === 0) return true;
  return kinds.includes(presetKinds);
}

export function compatibleStylePresetsForKinds(kinds: readonly GeometryKind[]): OverlayStylePreset[] {
  if (kinds.length === 0) return [...OVERLAY_STYLE_PRESETS];
  return OVERLAY_STYLE_PRESETS.filter((preset) => preset.kinds.some((kind) => kinds.includes(kind)));
}

export function compatibleAnimationFromKinds(kinds: readonly GeometryKind[], animation: OverlayAnimation | undefined): OverlayAnimation {
  const current = animation ?? defaultOverlayAnimation();
  return isAnimationPresetCompatibleWithKinds(kinds, current.preset) ? current : { ...current, preset: 'none' };
}

function assetById(assets: readonly OverlayAssetRecord[], id: string | undefined): OverlayAssetRecord | undefined {
  return id ? assets.find((asset) => asset.id === id) : undefined;
}

/** A text field of a clip or asset as stored; a project file may hold anything there, which counts as none. */
const storedText = (value: unknown): string => (typeof value === 'string' ? value : '');

/**
 * The longest overlay label drawn, in characters. Every character is a glyph
 * the globe lays out each frame (and a placement of its own along a line), so
 * a feature property or stored text of 100,000 characters would hold the
 * studio for seconds per frame.
 */
export const OVERLAY_LABEL_TEXT_LIMIT = 200;

/** A stored text as a label: no text when it is not one, cut to the limit without splitting a character. */
export function overlayLabelText(value: unknown): string {
  return capCharacters(storedText(value), OVERLAY_LABEL_TEXT_LIMIT);
}

export function assetText(asset: OverlayAssetRecord | undefined, field: 'name' | 'kind' | 'sourceText' | 'sourcePath' | 'sourceDataUrl'): string {
  return storedText(asset?.[field]);
}

/** Parses an asset's GeoJSON text; null when there is none or it does not parse. */
export function parseAssetGeoJson(asset: OverlayAssetRecord | undefined): unknown {
  const text = assetText(asset, 'sourceText');
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/**
 * The geometry-kind rules over the live asset list, with the kinds cached per
 * asset against its exact text.
 */
export function createOverlayCompatibility(assets: readonly OverlayAssetRecord[]) {
  const cache = new Map<string, { sourceText: string; kinds: GeometryKind[] }>();

  const kindsOfAsset = (asset: OverlayAssetRecord): GeometryKind[] => {
    const text = assetText(asset, 'sourceText');
    const cached = cache.get(asset.id);
    if (cached && cached.sourceText === text) return cached.kinds;
    let kinds: GeometryKind[];
    if (!text) kinds = assumedGeometryKinds(assetText(asset, 'kind'));
    else {
      try {
        kinds = geometryKinds(JSON.parse(text));
      } catch {
        kinds = assumedGeometryKinds(assetText(asset, 'kind'));
      }
    }
    cache.set(asset.id, { sourceText: text, kinds });
    return kinds;
  };

  const getOverlayClipGeometryKinds = (clip: Pick<StyledClip, 'assetId'>): GeometryKind[] => {
    const asset = assetById(assets, clip.assetId);
    return asset ? kindsOfAsset(asset) : assumedGeometryKinds(null);
  };

  return {
    getOverlayClipGeometryKinds,
    isOverlayAnimationPresetCompatible: (clip: Pick<StyledClip, 'assetId'>, presetId: string) =>
      isAnimationPresetCompatibleWithKinds(getOverlayClipGeometryKinds(clip), presetId),
    getCompatibleOverlayAnimationPresets: (clip: Pick<StyledClip, 'assetId'>) => {
      const kinds = getOverlayClipGeometryKinds(clip);
      return OVERLAY_ANIMATION_PRESETS.filter((preset) => isAnimationPresetCompatibleWithKinds(kinds, preset.id));
    },
    getCompatibleOverlayAnimation: (clip: Pick<StyledClip, 'assetId' | 'animation'>) =>
      compatibleAnimationFromKinds(getOverlayClipGeometryKinds(clip), clip.animation),
    getCompatibleOverlayStylePresets: (clip: Pick<StyledClip, 'assetId'>) => compatibleStylePresetsForKinds(getOverlayClipGeometryKinds(clip)),
  };
}

export type OverlayCompatibility = ReturnType<typeof createOverlayCompatibility>;

// --- Applying presets ----------------------------------------------------

const KEPT_STYLE_FIELDS = ['routeMarker', 'lineShadow', 'lineShadowColor', 'lineShadowOpacity', 'lineShadowSize'] as const;

/** The style a preset gives, keeping the clip's route marker and line shadow. */
export function styleWithPreset(current: OverlayStyle | undefined, preset: OverlayStylePreset): OverlayStyle {
  const next: OverlayStyle = {
    stroke: preset.stroke,
    fill: preset.fill,
    width: preset.width,
    opacity: preset.opacity,
    strokeOpacity: preset.strokeOpacity ?? preset.opacity,
    fillOpacity: preset.fillOpacity ?? Math.round(preset.opacity * 0.32),
    effect: preset.effect ?? 'solid',
    marker: preset.marker ?? 'dot',
    linePattern: preset.linePattern ?? 'solid',
  };
  if (preset.lineSecondaryColor !== undefined) next.lineSecondaryColor = preset.lineSecondaryColor;
  for (const field of KEPT_STYLE_FIELDS) {
    if (current?.[field] !== undefined) Object.assign(next, { [field]: current[field] });
  }
  return next;
}

/** Applies a compatible preset to the clip's style; any other id changes nothing. Answers whether it applied. */
export function applyOverlayStylePreset(clip: StyledClip, presetId: string, compatibility: OverlayCompatibility): boolean {
  const preset = compatibility.getCompatibleOverlayStylePresets(clip).find((p) => p.id === presetId);
  if (!preset) return false;
  clip.style = styleWithPreset(clip.style, preset);
  return true;
}

const sameText = (a: string | undefined, b: string | undefined) => (a ?? '').toLowerCase() === (b ?? '').toLowerCase();

export function isOverlayStylePresetActive(style: OverlayStyle | undefined, preset: OverlayStylePreset): boolean {
  if (!style) return false;
  const fillPercent = (s: { fillOpacity?: number; opacity?: number }) => Math.round(s.fillOpacity ?? (s.opacity ?? 0) * 0.32);
  return (
    sameText(style.stroke, preset.stroke) &&
    sameText(style.fill, preset.fill) &&
    style.width === preset.width &&
    style.opacity === preset.opacity &&
    (style.strokeOpacity ?? style.opacity) === (preset.strokeOpacity ?? preset.opacity) &&
    fillPercent(style) === fillPercent(preset) &&
    (style.effect || 'solid') === (preset.effect || 'solid') &&
    (style.marker || 'dot') === (preset.marker || 'dot') &&
    (style.linePattern || 'solid') === (preset.linePattern || 'solid') &&
    sameText(style.lineSecondaryColor || style.fill, preset.lineSecondaryColor || preset.fill)
  );
}

/** The animation the inspector stores: the chosen preset only when it suits the clip. */
export function animationForChoice(compatibility: OverlayCompatibility, clip: StyledClip, presetId: string, speed: number, intensity: number): OverlayAnimation {
  return { preset: compatibility.isOverlayAnimationPresetCompatible(clip, presetId) ? presetId : 'none', speed, intensity };
}

// --- Labels ---------------------------------------------------------------

export function getClipLabelMode(clip: Pick<StyledClip, 'labelMode' | 'labelField'>): LabelMode {
  const mode = clip.labelMode;
  if (mode === 'none' || mode === 'field' || mode === 'asset' || mode === 'custom') return mode;
  return clip.labelField ? 'field' : 'none';
}

export function getClipLabelStyle(clip: Pick<StyledClip, 'labelStyle'>): OverlayLabelStyle {
  const style = defaultOverlayLabelStyle();
  const stored = clip.labelStyle;
  if (stored && typeof stored === 'object') {
    for (const key of Object.keys(style) as (keyof OverlayLabelStyle)[]) {
      if (stored[key] !== undefined && stored[key] !== null) Object.assign(style, { [key]: stored[key] });
    }
  }
  return style;
}

export function createOverlayLabelFont(style: Pick<OverlayLabelStyle, 'font' | 'size'>): string {
  const font = labelFontById(style.font);
  return `${font.weight} ${style.size}px ${font.family}`;
}

function withoutLastExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return (dot >= 0 ? name.slice(0, dot) : name).trim();
}

/** The clip's label text for one feature; an empty text means no label. */
export function clipLabelText(clip: StyledClip, properties: Record<string, unknown> | null | undefined, assets: readonly OverlayAssetRecord[]): string {
  return overlayLabelText(uncappedClipLabelText(clip, properties, assets));
}

function uncappedClipLabelText(clip: StyledClip, properties: Record<string, unknown> | null | undefined, assets: readonly OverlayAssetRecord[]): string {
  switch (getClipLabelMode(clip)) {
    case 'field':
      return propertyText(properties ?? null, clip.labelField);
    case 'asset': {
      const asset = assetById(assets, clip.assetId);
      return withoutLastExtension(asset ? assetText(asset, 'name') : storedText(clip.name));
    }
    case 'custom':
      return storedText(clip.labelText).trim();
    default:
      return '';
  }
}

/** True while labels show: for the whole clip, or up to start + the label duration. */
export function isInLabelWindow(clip: StyledClip, t: number): boolean {
  const limit = clip.labelVisibleDuration;
  if (typeof limit !== 'number' || !Number.isFinite(limit)) return true;
  return t <= clip.start + clamp(limit, 0, clip.duration);
}

// --- Timing ---------------------------------------------------------------

/** Seconds of the clip's animation played at clock time c. */
export function clipAnimationSecondsAt(clip: Pick<StyledClip, 'start' | 'animationOffset'> | null | undefined, c: number): number {
  return Math.max(0, c - (clip?.start ?? 0) + (clip?.animationOffset ?? 0));
}

/** Progress 0..1 of progress-based animations (the route trace) at timeline time t. */
export function routeProgress(clip: StyledClip, t: number): number {
  const length = clip.animationSourceDuration ?? clip.duration;
  return clamp((t - clip.start + Math.max(0, clip.animationOffset ?? 0)) / Math.max(0.001, length), 0, 1);
}

// --- Derived drawing values ---------------------------------------------------

export function lineShadowSpec(style: OverlayStyle): { color: string; width: number; alpha: number } {
  const strokePercent = style.strokeOpacity ?? style.opacity;
  const strokeFraction = clamp(strokePercent as number, 0, 100) / 100;
  return {
    color: style.lineShadowColor || '#061012',
    width: positiveWidth(style.width) + clamp(style.lineShadowSize ?? 5, 1, 18),
    alpha: (strokeFraction * clamp(style.lineShadowOpacity ?? 38, 0, 100)) / 100,
  };
}

export function routeMarkerSpec(style: OverlayStyle): { mode: string; assetId: string; scale: number; headingOffset: number } {
  const marker = style.routeMarker ?? {};
  return {
    mode: marker.mode || 'default',
    assetId: marker.assetId ?? '',
    scale: clamp(marker.scale ?? 1, 0.2, 8),
    headingOffset: clamp(marker.headingOffset ?? 0, -180, 180),
  };
}

/**
 * A line width as drawn: a width typed as 0, negative or not a number draws
 * as one pixel; the stored value stays as typed.
 */
export function positiveWidth(width: number | undefined): number {
  return typeof width === 'number' && Number.isFinite(width) && width > 0 ? width : 1;
}
