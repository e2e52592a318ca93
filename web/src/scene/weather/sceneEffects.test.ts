import type * as CesiumTypes from 'cesium';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installRealCesium } from '../testing/realCesium';
import type { EffectClip, TimelineTrack } from '../../model/timeline/timelineModel';
import { sceneEffects } from './sceneEffects';
import { activeWeather, emitterRadius, hasActiveParticles, hasEffectContent, nightGrade, particleSettings } from './weatherRules';

let cesium: typeof CesiumTypes;
beforeAll(() => {
  cesium = installRealCesium();
});
afterEach(() => vi.clearAllMocks());

let nextId = 0;
const clip = (effect: EffectClip['effect'], start: number, duration: number, extra: Partial<EffectClip> = {}): EffectClip => ({
  id: `fx-${(nextId += 1)}`,
  trackId: 't',
  name: effect,
  start,
  duration,
  visible: true,
  effect,
  intensity: 0.5,
  ...extra,
});
const track = (clips: EffectClip[], visible = true): TimelineTrack<EffectClip> => ({ id: `track-${(nextId += 1)}`, name: 'Effects', visible, locked: false, clips });

describe('the weather rules', () => {
  it('takes the last active clip of each kind in track and clip order, ends included', () => {
    const early = clip('rain', 0, 10);
    const late = clip('rain', 5, 5);
    const snow = clip('snow', 10, 2);
    const night = clip('night', 2, 3);
    const tracks = [track([early, night]), track([late, snow])];
    expect(activeWeather(tracks, 7)).toEqual({ rain: late, snow: null, night: null });
    expect(activeWeather(tracks, 10)).toEqual({ rain: late, snow, night: null });
    expect(activeWeather(tracks, 2)).toEqual({ rain: early, snow: null, night });
    expect(activeWeather(tracks, 10.01)).toEqual({ rain: null, snow, night: null });
  });

  it('ignores hidden clips and hidden tracks, though they still count as content', () => {
    const tracks = [track([clip('rain', 0, 5, { visible: false })]), track([clip('snow', 0, 5)], false)];
    expect(activeWeather(tracks, 1)).toEqual({ rain: null, snow: null, night: null });
    expect(hasActiveParticles(tracks, 1)).toBe(false);
    expect(hasEffectContent(tracks)).toBe(true);
    expect(hasEffectContent([track([])])).toBe(false);
    expect(hasActiveParticles([track([clip('night', 0, 5)])], 1)).toBe(false);
  });

  it('scales the particles and the emitter with the intensity and the camera height', () => {
    expect(particleSettings('rain', 0.5)).toMatchObject({ emissionRate: 3000, minimumSpeed: expect.closeTo(3.55, 9), maximumSpeed: 7 });
    expect([100_000, 1_000_000].map((h) => emitterRadius('rain', 0.5, h))).toEqual([52_000, 230_000]);
    expect(emitterRadius('snow', 0, 500_000)).toBe(120_000);
  });

  it('grades a white pixel at full night to a dark blue', () => {
    nightGrade([1, 1, 1], 1).forEach((c, i) => expect(c).toBeCloseTo([0.33, 0.36, 0.44][i], 6));
    expect(nightGrade([1, 0.5, 0], 0)).toEqual([0.58, 0.29, 0]);
  });
});

function setup(tracks: TimelineTrack<EffectClip>[]) {
  const primitives: unknown[] = [];
  const stages: CesiumTypes.PostProcessStage[] = [];
  const position = cesium.Cartesian3.fromDegrees(10, 20, 200_000);
  const viewer = {
    renders: 0,
    scene: {
      primitives: {
        add: (p: unknown) => primitives.push(p),
        remove: (p: unknown) => primitives.splice(primitives.indexOf(p), 1).length > 0,
      },
      postProcessStages: { add: (s: CesiumTypes.PostProcessStage) => stages.push(s) },
      requestRender: () => {
        viewer.renders += 1;
      },
    },
    camera: { positionWC: position, rightWC: cesium.Cartesian3.UNIT_X, positionCartographic: cesium.Cartographic.fromCartesian(position) },
  };
  const effects = sceneEffects({ effectTracks: tracks, viewer });
  return { effects, primitives, stages, viewer, position };
}

describe('the scene effects', () => {
  it('makes the rain system at the camera and restarts it when the shown clip changes', () => {
    const first = clip('rain', 0, 4);
    const second = clip('rain', 4, 4, { intensity: 1 });
    const { effects, primitives, position } = setup([track([first, second])]);
    effects.update(2);
    const rain = effects.getParticleSystem('rain');
    expect(rain?.show).toBe(true);
    expect(primitives).toEqual([rain]);
    expect(rain?.emissionRate).toBe(3000);
    expect(cesium.Matrix4.getTranslation(rain!.modelMatrix, new cesium.Cartesian3())).toEqual(position);
    effects.update(3);
    expect(effects.getParticleSystem('rain')).toBe(rain);
    effects.update(6);
    const replaced = effects.getParticleSystem('rain');
    expect(replaced).not.toBe(rain);
    expect(primitives).toEqual([replaced]);
    effects.update(9);
    expect(replaced?.show).toBe(false);
    expect(primitives).toEqual([replaced]);
    expect(effects.hasActiveWeatherEffect(9)).toBe(false);
  });

  it('enables the night stage only with a night clip and clamps its intensity', () => {
    const { effects, stages } = setup([track([clip('night', 0, 2, { intensity: 3.5 })])]);
    effects.update(1);
    expect(stages.map((s) => s.name)).toEqual(['vistaroam-night-effect']);
    expect(effects.getNightState()).toEqual({ enabled: true, intensity: 1 });
    effects.update(5);
    expect(effects.getNightState()).toEqual({ enabled: false, intensity: 0 });
    expect(stages).toHaveLength(1);
  });

  it('resets rain and snow and leaves the night stage alone', () => {
    const { effects, primitives } = setup([track([clip('rain', 0, 2), clip('snow', 0, 2), clip('night', 0, 2)])]);
    effects.update(1);
    expect(primitives).toHaveLength(2);
    effects.resetAllWeather();
    expect(primitives).toHaveLength(0);
    expect(effects.getNightState().enabled).toBe(true);
  });

  it('moves falling particles down and to the side, faster with more rain', () => {
    const { effects } = setup([track([clip('rain', 0, 2, { intensity: 1 })])]);
    effects.update(1);
    const step = effects.getParticleSystem('rain')!.updateCallback!;
    const start = cesium.Cartesian3.fromDegrees(0, 0, 10_000);
    const particle = { position: cesium.Cartesian3.clone(start) } as CesiumTypes.Particle;
    step(particle, 0.1);
    // At (0, 0) the centre lies along -x; the camera's right is +x here as well.
    expect(start.x - particle.position.x).toBeCloseTo(445 - 38, 3);
  });
});
