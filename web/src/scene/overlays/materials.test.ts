import type * as CesiumTypes from 'cesium';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installOverlayAnimationEnvironment } from '../camera/animationClock';
import { installRealCesium } from '../testing/realCesium';
import type { OverlayAnimation, StyledClip } from '../../model/timeline/overlayCatalogue';
import {
  AreaRippleMaterialProperty,
  FlowLineMaterialProperty,
  animatedLineMaterial,
  applyLabelTextStyle,
  areaMaterial,
  boundaryLineMaterial,
  labelBackgroundProperty,
  lineMaterialFor,
  pulse,
  registerOverlayMaterials,
  sharpPulse,
} from './materials';

let C: typeof CesiumTypes;
let clock = 0;
let reduced = false;
beforeAll(() => {
  C = installRealCesium();
  installOverlayAnimationEnvironment({ getAnimationClockSeconds: () => clock, isReducedMotion: () => reduced });
});
afterEach(() => {
  clock = 0;
  reduced = false;
});

const anim = (preset: string, speed = 1, intensity = 0.65): OverlayAnimation => ({ preset, speed, intensity });
const clip = (fields: Partial<StyledClip> = {}): StyledClip => ({
  id: 'c',
  assetId: 'a',
  trackId: 't',
  name: 'c',
  start: 10,
  duration: 5,
  visible: true,
  style: { stroke: '#ff0000', fill: '#00ff00', opacity: 100, strokeOpacity: 80, fillOpacity: 50 },
  ...fields,
});
const now = () => C.JulianDate.now();
const valueOf = (property: CesiumTypes.MaterialProperty) => property.getValue(now(), {}) as Record<string, unknown>;
const colorIn = (property: CesiumTypes.MaterialProperty, key = 'color') => valueOf(property)[key] as CesiumTypes.Color;

describe('pulses of the animation clock', () => {
  it('starts half-way at the clip start and runs from the clip’s animation offset', () => {
    clock = 10;
    expect(pulse(clip(), anim('point-pulse'))).toBeCloseTo(0.5, 9);
    expect(sharpPulse(clip(), anim('point-pulse'))).toBeCloseTo(Math.pow(0.5, 3.2), 9);
    clock = 10.25;
    expect(pulse(clip(), anim('point-pulse'))).toBeCloseTo(1, 9);
    // A split clip's right piece continues where the left piece stopped.
    const left = clip({ start: 0, duration: 4 });
    const right = clip({ start: 4, duration: 4, animationOffset: 4 });
    clock = 5.1;
    const flowLeft = new FlowLineMaterialProperty(left, anim('line-flow'));
    const flowRight = new FlowLineMaterialProperty(right, anim('line-flow'));
    expect(valueOf(flowRight).time).toBeCloseTo(valueOf(flowLeft).time as number, 9);
  });

  it('runs reverse flow against the line at the same speed', () => {
    clock = 13;
    const forward = valueOf(new FlowLineMaterialProperty(clip(), anim('line-flow', 2)));
    const backward = valueOf(new FlowLineMaterialProperty(clip(), anim('line-reverse-flow', 2)));
    expect(forward.time).toBeCloseTo(6, 9);
    expect(backward.time).toBeCloseTo(-6, 9);
    expect(forward.repeat).toBeCloseTo(10 + 14 * 0.65, 9);
    const comet = valueOf(new FlowLineMaterialProperty(clip(), anim('line-comet', 1, 1)));
    expect([comet.mode, comet.repeat, comet.intensity]).toEqual([2, 4, 1.4]);
  });

  it('animates a typed speed of zero or below at the slowest offered rate', () => {
    clock = 20;
    for (const speed of [0, -3, Number.NaN]) expect(valueOf(new FlowLineMaterialProperty(clip(), anim('line-flow', speed))).time).toBeCloseTo(1, 9);
  });
});

describe('area materials', () => {
  it('caps a breathing fill at full opacity', () => {
    clock = 10.25;
    const material = areaMaterial(clip(), anim('area-breathe', 1, 1), 0.9);
    expect(material.isConstant).toBe(false);
    expect(colorIn(material).alpha).toBe(1);
  });

  it('stands still under reduced motion: ripples become a plain fill, water keeps its colours at speed 0', () => {
    reduced = true;
    const ripple = areaMaterial(clip(), anim('area-ripple'), 0.5);
    expect(ripple).not.toBeInstanceOf(AreaRippleMaterialProperty);
    expect(colorIn(ripple).alpha).toBeCloseTo(0.5, 6);
    const water = areaMaterial(clip({ style: { fill: '#1d8bd6', stroke: '#9cecff', opacity: 64, effect: 'water-surface' } }), anim('none'), 0.2);
    expect(water.getType(now())).toBe('Water');
    const uniforms = valueOf(water);
    expect(uniforms.animationSpeed).toBe(0);
    expect((uniforms.baseWaterColor as CesiumTypes.Color).blue).toBeGreaterThan(0.8);
    reduced = false;
    expect(areaMaterial(clip(), anim('area-ripple'), 0.5)).toBeInstanceOf(AreaRippleMaterialProperty);
  });
});

describe('line patterns', () => {
  it('maps each pattern to its material', () => {
    const types = ['road', 'double', 'railway', 'dashed', 'long-dash', 'dotted', 'dash-dot', 'solid'].map((linePattern) =>
      lineMaterialFor({ stroke: '#ffffff', fill: '#000000', opacity: 80, linePattern }).getType(now()),
    );
    expect(types).toEqual(['PolylineOutline', 'PolylineOutline', 'PolylineDash', 'PolylineDash', 'PolylineDash', 'PolylineDash', 'PolylineDash', 'Color']);
    const dotted = valueOf(lineMaterialFor({ stroke: '#ffffff', opacity: 80, linePattern: 'dotted' }));
    expect([dotted.dashLength, dotted.dashPattern]).toEqual([8, 0xaaaa]);
    const railway = valueOf(lineMaterialFor({ stroke: '#ffffff', fill: '#000000', lineSecondaryColor: '#0000ff', opacity: 80, linePattern: 'railway' }));
    expect((railway.gapColor as CesiumTypes.Color).blue).toBe(1);
  });

  it('draws colours a stored style gives as no text in white, frame after frame, instead of throwing inside the render', () => {
    // As a project file read from disk may hold them: numbers and records where colour texts belong.
    const damaged = clip(JSON.parse('{"style":{"stroke":5,"fill":{"css":"#fff"},"lineSecondaryColor":[1],"opacity":100}}'));
    for (const material of [boundaryLineMaterial(damaged, anim('line-blink')), lineMaterialFor(damaged.style ?? {}, anim('line-blink'), damaged)]) {
      expect((colorIn(material) ?? colorIn(material, 'outlineColor')).red).toBe(1);
    }
    expect(colorIn(new FlowLineMaterialProperty(damaged, anim('line-flow'))).red).toBe(1);
  });

  it('blinks boundaries only for the blink preset, and glows for pulse and scan', () => {
    expect(boundaryLineMaterial(clip(), anim('line-blink')).isConstant).toBe(false);
    expect(boundaryLineMaterial(clip(), anim('none')).isConstant).toBe(true);
    expect(animatedLineMaterial(clip(), anim('line-scan')).getType(now())).toBe('PolylineGlow');
    expect(animatedLineMaterial(clip(), anim('area-boundary-flow')).getType(now())).toBe('SkyloomFlowLine');
  });
});

describe('labels', () => {
  it('gives a label without background a transparent background whatever the animation', () => {
    clock = 3;
    const background = labelBackgroundProperty(clip(), anim('label-pop'));
    expect(background).toBeInstanceOf(C.Color);
    expect((background as CesiumTypes.Color).alpha).toBe(0);
    const shown = labelBackgroundProperty(clip({ labelStyle: { showBackground: true } }), anim('label-pop'));
    expect(shown).toBeInstanceOf(C.CallbackProperty);
  });

  it('applies outline, style and font from the label style', () => {
    const label = new C.LabelGraphics();
    applyLabelTextStyle(label, clip({ labelStyle: { outlineWidth: 0, font: 'serif', size: 18 } }));
    expect(label.style?.getValue(now())).toBe(C.LabelStyle.FILL);
    expect(label.font?.getValue(now())).toBe('650 18px Georgia, Times New Roman, serif');
  });
});

describe('registration', () => {
  it('adds the four custom materials once', () => {
    const material: object = C.Material;
    const cache = Reflect.get(material, '_materialCache') as { addMaterial(type: string, m: unknown): void };
    const spy = vi.spyOn(cache, 'addMaterial');
    registerOverlayMaterials(window);
    registerOverlayMaterials(window);
    expect(spy.mock.calls.map(([type]) => type)).toEqual(['SkyloomFlowLine', 'SkyloomAreaRipple', 'SkyloomFeatherArea', 'SkyloomVisualWaterArea']);
  });
});
