// Every material and time-dependent value of an overlay clip: line patterns,
// animated line copies, area fills with their effects, and the pulsing of
// points, icons and labels. One pulse of the animation clock drives them all;
// while previewing or exporting that clock is the timeline time, so a frame
// shows the animation state of its own time. Values that change are callback
// properties that CesiumJS evaluates when it draws.
import type * as CesiumTypes from 'cesium';
import { overlayAnimationEnvironment } from '../camera/animationClock';
import {
  clipAnimationSecondsAt,
  getClipLabelStyle,
  isAnimatedPointMarker,
  markerOf,
  createOverlayLabelFont,
  type OverlayAnimation,
  type OverlayStyle,
  type StyledClip,
} from '../../model/timeline/overlayCatalogue';
import { iconSizeFactor } from './markerImages';
import { AREA_RIPPLE_SHADER, FEATHER_AREA_SHADER, FLOW_LINE_SHADER, VISUAL_WATER_SHADER } from './materialShaders';
import { clamp, fillAlpha, isReducedMotion, strokeAlpha } from '../../model/numeric';

type Clip = Pick<StyledClip, 'start' | 'animationOffset' | 'style' | 'labelStyle'>;
type Color = CesiumTypes.Color;
type JulianDate = CesiumTypes.JulianDate;

// --- Clock and pulses ---------------------------------------------------------

const clockSeconds = () => overlayAnimationEnvironment.getAnimationClockSeconds();

export function reducedMotion(): boolean {
  const own = overlayAnimationEnvironment.isReducedMotion;
  return own ? own() : isReducedMotion();
}

/**
 * The speed as animated: a typed speed of 0, below or not a number runs at the
 * slowest rate the editors offer (0.1) rather than standing still or running
 * backwards; the stored value stays as typed.
 */
export function animationSpeed(animation: OverlayAnimation): number {
  const s = animation.speed;
  return typeof s === 'number' && Number.isFinite(s) && s > 0 ? s : 0.1;
}

/** The intensity as animated: limited to 0..1, the default 0.65 when not a number. */
export function animationIntensity(animation: OverlayAnimation): number {
  const i = animation.intensity;
  return typeof i === 'number' && Number.isFinite(i) ? clamp(i, 0, 1) : 0.65;
}

export function clipAnimationSeconds(clip: Clip | null | undefined): number {
  return clipAnimationSecondsAt(clip, clockSeconds());
}

const wave = (seconds: number, rate: number, phase: number) => (Math.sin(2 * Math.PI * (seconds * rate + phase)) + 1) / 2;

/** 0..1, 0.5 at the clip's start with no offset. */
export function pulse(clip: Clip | null | undefined, animation: OverlayAnimation, phase = 0): number {
  return wave(clipAnimationSeconds(clip), animationSpeed(animation), phase);
}

/** Mostly dark with short flashes. */
export function sharpPulse(clip: Clip | null | undefined, animation: OverlayAnimation, phase = 0): number {
  return Math.pow(pulse(clip, animation, phase), 3.2);
}

// --- Colours ------------------------------------------------------------------

/**
 * A CSS colour at that alpha; white when the text is no colour. Styles come
 * from project files, so a value that is no text at all counts as none: these
 * colours are evaluated inside the render, where a throw stops the globe.
 */
export function cssColor(css: unknown, alpha: number): Color {
  const parsed = typeof css === 'string' && css ? Cesium.Color.fromCssColorString(css) : undefined;
  return (parsed ?? Cesium.Color.WHITE).withAlpha(clamp(alpha, 0, 1));
}

const callback = <T>(evaluate: () => T) => new Cesium.CallbackProperty(evaluate, false);

// --- Custom material properties --------------------------------------------------

type Uniforms = Record<string, unknown>;

/**
 * A material property whose uniforms are computed from the clip and its
 * animation on every evaluation; never constant, raises no change events.
 */
abstract class ClipMaterialProperty {
  readonly isConstant = false;
  readonly definitionChanged: CesiumTypes.Event = new Cesium.Event();
  constructor(
    readonly clip: Clip,
    readonly animation: OverlayAnimation,
  ) {}
  abstract getType(time?: JulianDate): string;
  protected abstract uniforms(): Uniforms;
  getValue(_time?: JulianDate, result?: Uniforms): Uniforms {
    return Object.assign(result ?? {}, this.uniforms());
  }
  equals(other?: unknown): boolean {
    return other instanceof ClipMaterialProperty && other.constructor === this.constructor && other.clip === this.clip && other.animation === this.animation;
  }
}

export class FlowLineMaterialProperty extends ClipMaterialProperty {
  getType() {
    return 'SkyloomFlowLine';
  }
  protected uniforms(): Uniforms {
    const style = this.clip.style ?? {};
    const s = animationSpeed(this.animation);
    const i = animationIntensity(this.animation);
    const preset = this.animation.preset;
    const a = strokeAlpha(style);
    const time = clipAnimationSeconds(this.clip) * s;
    let repeat = 10 + 14 * i;
    if (preset === 'area-boundary-flow' || preset === 'line-march') repeat = 18 + 18 * i;
    else if (preset === 'line-comet') repeat = 1.5 + 2.5 * i;
    return {
      color: cssColor(style.stroke, a),
      trailColor: cssColor(style.stroke, a * 0.2),
      time: preset === 'line-reverse-flow' ? -time : time,
      repeat,
      mode: preset === 'line-march' ? 1 : preset === 'line-comet' ? 2 : 0,
      intensity: 0.45 + 0.95 * i,
    };
  }
}

export class AreaRippleMaterialProperty extends ClipMaterialProperty {
  getType() {
    return 'SkyloomAreaRipple';
  }
  protected uniforms(): Uniforms {
    const style = this.clip.style ?? {};
    const s = animationSpeed(this.animation);
    const i = animationIntensity(this.animation);
    return {
      fillColor: cssColor(style.fill, fillAlpha(style) * 0.68),
      rippleColor: cssColor(style.stroke, strokeAlpha(style)),
      time: clipAnimationSeconds(this.clip) * Math.max(0.15, s) * 0.7,
      repeat: 2.2 + 2.8 * i,
      intensity: 0.35 + 0.65 * i,
    };
  }
}

export class FeatherAreaMaterialProperty extends ClipMaterialProperty {
  getType() {
    return 'SkyloomFeatherArea';
  }
  protected uniforms(): Uniforms {
    const style = this.clip.style ?? {};
    const i = animationIntensity(this.animation);
    const k = this.animation.preset === 'none' || reducedMotion() ? 1 : 0.78 + 0.22 * i * pulse(this.clip, this.animation, 0.17);
    return {
      fillColor: cssColor(style.fill, fillAlpha(style) * 0.5 * k),
      edgeColor: cssColor(style.stroke, strokeAlpha(style) * 0.03 * k),
      falloff: 0.88,
    };
  }
}

export class VisualWaterMaterialProperty extends ClipMaterialProperty {
  getType() {
    return 'SkyloomVisualWaterArea';
  }
  protected uniforms(): Uniforms {
    const style = this.clip.style ?? {};
    const s = animationSpeed(this.animation);
    const i = animationIntensity(this.animation);
    const k = this.animation.preset === 'none' || reducedMotion() ? 0.78 : 0.72 + 0.18 * i * pulse(this.clip, this.animation, 0.09);
    return {
      deepColor: cssColor(style.fill, fillAlpha(style) * 0.58 * k),
      shallowColor: cssColor(style.stroke, strokeAlpha(style) * 0.34),
      highlightColor: cssColor('#ffffff', fillAlpha(style) * 0.42),
      time: clipAnimationSeconds(this.clip) * (0.18 + 0.22 * s),
      waveScale: 16 + 18 * i,
    };
  }
}

export class WaterSurfaceMaterialProperty extends ClipMaterialProperty {
  getType() {
    return Cesium.Material.WaterType;
  }
  protected uniforms(): Uniforms {
    const style = this.clip.style ?? {};
    const i = animationIntensity(this.animation);
    const k = this.animation.preset === 'none' ? 0.55 : animationSpeed(this.animation);
    const speedFactor = reducedMotion() ? 0 : Math.max(0.25, k);
    return {
      baseWaterColor: cssColor(style.fill, fillAlpha(style) * 0.68),
      blendColor: cssColor(style.stroke, strokeAlpha(style) * 0.48),
      normalMap: Cesium.buildModuleUrl('Assets/Textures/waterNormals.jpg'),
      frequency: 900 + 420 * i,
      animationSpeed: 0.018 * speedFactor,
      amplitude: 3.2 + 3.8 * i,
      specularIntensity: 0.55 + 0.5 * i,
    };
  }
}

// --- Lines ------------------------------------------------------------------------

type PolylineMaterial = CesiumTypes.MaterialProperty;

/** The line pattern of a style; with a blink animation and a clip its alpha flashes per frame. */
export function lineMaterialFor(style: OverlayStyle, blink?: OverlayAnimation | null, clip?: Clip | null): PolylineMaterial {
  const a = strokeAlpha(style);
  const second = style.lineSecondaryColor || style.fill;
  const animated = blink && clip;
  const colorOf = (css: string | undefined): Color | CesiumTypes.CallbackProperty =>
    animated
      ? callback(() => cssColor(css, a * (0.22 + animationIntensity(blink) * 0.78 * sharpPulse(clip, blink))))
      : cssColor(css, a);
  const transparent = Cesium.Color.TRANSPARENT;
  switch (style.linePattern) {
    case 'road':
      return new Cesium.PolylineOutlineMaterialProperty({ color: colorOf(second), outlineColor: colorOf(style.stroke), outlineWidth: 2 });
    case 'double':
      return new Cesium.PolylineOutlineMaterialProperty({ color: colorOf(second), outlineColor: colorOf(style.stroke), outlineWidth: 1.5 });
    case 'railway':
      return new Cesium.PolylineDashMaterialProperty({ color: colorOf(style.stroke), gapColor: colorOf(second), dashLength: 14, dashPattern: 0xff00 });
    case 'dashed':
      return new Cesium.PolylineDashMaterialProperty({ color: colorOf(style.stroke), gapColor: transparent, dashLength: 18, dashPattern: 0xff00 });
    case 'long-dash':
      return new Cesium.PolylineDashMaterialProperty({ color: colorOf(style.stroke), gapColor: transparent, dashLength: 28, dashPattern: 0xfff0 });
    case 'dotted':
      return new Cesium.PolylineDashMaterialProperty({ color: colorOf(style.stroke), gapColor: transparent, dashLength: 8, dashPattern: 0xaaaa });
    case 'dash-dot':
      return new Cesium.PolylineDashMaterialProperty({ color: colorOf(style.stroke), gapColor: transparent, dashLength: 24, dashPattern: 0xe4e4 });
    default:
      return new Cesium.ColorMaterialProperty(colorOf(style.stroke));
  }
}

export function boundaryLineMaterial(clip: Clip, animation: OverlayAnimation): PolylineMaterial {
  const blink = animation.preset === 'line-blink' && !reducedMotion();
  return lineMaterialFor(clip.style ?? {}, blink ? animation : null, blink ? clip : null);
}

const FLOW_PRESETS = new Set(['line-flow', 'line-march', 'line-comet', 'line-reverse-flow', 'area-boundary-flow']);

export function animatedLineMaterial(clip: Clip, animation: OverlayAnimation): PolylineMaterial {
  if (FLOW_PRESETS.has(animation.preset)) return new FlowLineMaterialProperty(clip, animation);
  const style = clip.style ?? {};
  const i = animationIntensity(animation);
  const linePulse = animation.preset === 'line-pulse';
  return new Cesium.PolylineGlowMaterialProperty({
    taperPower: 0.72,
    color: callback(() => {
      let n: number;
      if (linePulse) n = pulse(clip, animation, 0);
      else if (animation.preset === 'line-blink') n = sharpPulse(clip, animation, 0.35);
      else n = pulse(clip, animation, 0.35);
      return cssColor(style.stroke, strokeAlpha(style) * clamp(0.34 + 0.9 * i * n, 0.18, 1));
    }),
    glowPower: callback(() => (linePulse ? 0.08 + 0.38 * i * pulse(clip, animation, 0) : 0.12 + 0.22 * i * pulse(clip, animation, 0.2))),
  });
}

// --- Areas ------------------------------------------------------------------------

export function areaMaterial(clip: Clip, animation: OverlayAnimation, alpha: number): CesiumTypes.MaterialProperty {
  const style = clip.style ?? {};
  const reduced = reducedMotion();
  if (style.effect === 'feather-gradient') return new FeatherAreaMaterialProperty(clip, animation);
  if (style.effect === 'water-surface') return new WaterSurfaceMaterialProperty(clip, animation);
  if (style.effect === 'water-visual') return new VisualWaterMaterialProperty(clip, animation);
  if (animation.preset === 'area-ripple' && !reduced) return new AreaRippleMaterialProperty(clip, animation);
  const breathing = animation.preset === 'area-breathe' || animation.preset === 'area-center-glow';
  if (reduced || !breathing) return new Cesium.ColorMaterialProperty(cssColor(style.fill, alpha));
  const i = animationIntensity(animation);
  // The breathing alpha is capped at 1: brighter than opaque means nothing.
  return new Cesium.ColorMaterialProperty(callback(() => cssColor(style.fill, Math.min(1, alpha * (0.55 + 0.85 * i * pulse(clip, animation, 0.12))))));
}

// --- Points, icons and labels ---------------------------------------------------------

export function pointColorProperty(clip: Clip, animation: OverlayAnimation): Color | CesiumTypes.CallbackProperty {
  const style = clip.style ?? {};
  const a = strokeAlpha(style);
  if (reducedMotion() || animation.preset === 'none') return cssColor(style.stroke, a);
  const i = animationIntensity(animation);
  return callback(() => {
    const n = animation.preset === 'point-beacon' ? sharpPulse(clip, animation) : pulse(clip, animation);
    return cssColor(style.stroke, a * clamp(0.38 + 0.95 * i * n, 0.2, 1));
  });
}

export function pointSizeProperty(clip: Clip, animation: OverlayAnimation): number | CesiumTypes.CallbackProperty {
  const base = 7 + 1.7 * iconSizeFactor(clip.style);
  const pulsing = animation.preset === 'point-pulse' || animation.preset === 'point-beacon';
  if (!pulsing || reducedMotion()) return base;
  const i = animationIntensity(animation);
  return callback(() => base + 0.75 * i * base * pulse(clip, animation));
}

export function iconScaleProperty(clip: Clip, animation: OverlayAnimation): number | CesiumTypes.CallbackProperty {
  if (reducedMotion()) return 1;
  if (animation.preset === 'point-pulse' || animation.preset === 'point-beacon') {
    const i = animationIntensity(animation);
    return callback(() => 1 + 0.32 * i * pulse(clip, animation));
  }
  const marker = markerOf(clip.style);
  if (!isAnimatedPointMarker(marker)) return 1;
  const radar = marker === 'radar';
  const m = radar || marker === 'focus-ring' ? 0.16 : 0.1;
  const ownRate: OverlayAnimation = { preset: animation.preset, speed: radar ? 0.9 : 0.65, intensity: animation.intensity };
  return callback(() => 1 + m * pulse(clip, ownRate));
}

// Label pulses follow the clock itself, not the clip's own animation time.
const labelPulse = (animation: OverlayAnimation, phase = 0) => wave(clockSeconds(), animationSpeed(animation), phase);
const labelPops = (animation: OverlayAnimation) => animation.preset === 'label-pop' && !reducedMotion();

export function labelScaleProperty(animation: OverlayAnimation): number | CesiumTypes.CallbackProperty {
  if (!labelPops(animation)) return 1;
  const i = animationIntensity(animation);
  return callback(() => 0.92 + 0.22 * i * labelPulse(animation));
}

export function labelFillColorProperty(clip: Clip, animation: OverlayAnimation): Color | CesiumTypes.CallbackProperty {
  const style = getClipLabelStyle(clip);
  if (!labelPops(animation)) return cssColor(style.color, 1);
  const i = animationIntensity(animation);
  return callback(() => cssColor(style.color, 0.72 + 0.28 * i * labelPulse(animation)));
}

export function labelBackgroundProperty(clip: Clip, animation: OverlayAnimation): Color | CesiumTypes.CallbackProperty {
  const style = getClipLabelStyle(clip);
  if (!style.showBackground) return cssColor(style.backgroundColor, 0);
  if (!labelPops(animation)) return cssColor(style.backgroundColor, 0.68);
  const i = animationIntensity(animation);
  return callback(() => cssColor(style.backgroundColor, 0.5 + 0.34 * i * labelPulse(animation, 0.15)));
}

export function applyLabelTextStyle(label: CesiumTypes.LabelGraphics, clip: Clip): void {
  const style = getClipLabelStyle(clip);
  label.outlineColor = new Cesium.ConstantProperty(cssColor(style.outlineColor, 1));
  label.outlineWidth = new Cesium.ConstantProperty(style.outlineWidth);
  label.style = new Cesium.ConstantProperty(style.outlineWidth > 0 ? Cesium.LabelStyle.FILL_AND_OUTLINE : Cesium.LabelStyle.FILL);
  label.font = new Cesium.ConstantProperty(createOverlayLabelFont(style));
  label.showBackground = new Cesium.ConstantProperty(style.showBackground);
}

// --- Registration ---------------------------------------------------------------------------

interface MaterialCache {
  addMaterial(type: string, material: { fabric: { type: string; uniforms: Uniforms; source: string }; translucent: boolean }): void;
}

function hasMaterialCache(material: object): material is { _materialCache: MaterialCache } {
  return '_materialCache' in material;
}

const CUSTOM_MATERIALS: { type: string; flag: string; uniforms: () => Uniforms; source: string }[] = [
  {
    type: 'SkyloomFlowLine',
    flag: '__skyloomFlowLineMaterialRegistered',
    uniforms: () => ({ color: Cesium.Color.WHITE.clone(), trailColor: Cesium.Color.TRANSPARENT.clone(), time: 0, repeat: 12, mode: 0, intensity: 1 }),
    source: FLOW_LINE_SHADER,
  },
  {
    type: 'SkyloomAreaRipple',
    flag: '__skyloomAreaRippleMaterialRegistered',
    uniforms: () => ({ fillColor: Cesium.Color.WHITE.clone(), rippleColor: Cesium.Color.WHITE.clone(), time: 0, repeat: 3, intensity: 0.7 }),
    source: AREA_RIPPLE_SHADER,
  },
  {
    type: 'SkyloomFeatherArea',
    flag: '__skyloomFeatherAreaMaterialRegistered',
    uniforms: () => ({ fillColor: Cesium.Color.WHITE.clone(), edgeColor: Cesium.Color.TRANSPARENT.clone(), falloff: 0.72 }),
    source: FEATHER_AREA_SHADER,
  },
  {
    type: 'SkyloomVisualWaterArea',
    flag: '__skyloomVisualWaterAreaMaterialRegistered',
    uniforms: () => ({
      deepColor: cssColor('#1486c9', 0.42),
      shallowColor: cssColor('#8ff2ff', 0.22),
      highlightColor: cssColor('#ffffff', 0.24),
      time: 0,
      waveScale: 24,
    }),
    source: VISUAL_WATER_SHADER,
  },
];

/** Adds the custom materials to CesiumJS's material cache once per window. */
export function registerOverlayMaterials(win: Window = window): void {
  const material: object = Cesium.Material;
  if (!hasMaterialCache(material)) throw new Error('CesiumJS offers no material cache');
  for (const entry of CUSTOM_MATERIALS) {
    if (Reflect.get(win, entry.flag) === true) continue;
    material._materialCache.addMaterial(entry.type, {
      fabric: { type: entry.type, uniforms: entry.uniforms(), source: entry.source },
      translucent: true,
    });
    Reflect.set(win, entry.flag, true);
  }
}

export const CUSTOM_MATERIAL_TYPES = CUSTOM_MATERIALS.map((entry) => entry.type);
