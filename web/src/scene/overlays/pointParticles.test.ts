import type * as CesiumTypes from 'cesium';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { createOverlayTestViewer, installRealCesium } from '../testing/realCesium';
import type { StyledClip } from '../../model/timeline/overlayCatalogue';
import { createPointParticleManager, particleSizeFactor } from './pointParticles';

let C: typeof CesiumTypes;
beforeAll(() => {
  C = installRealCesium();
});

const pointsText = (n: number) =>
  JSON.stringify({ type: 'MultiPoint', coordinates: Array.from({ length: n }, (_, i) => [100 + i * 0.01, 30]) });
const clip = (marker: string, width = 2): StyledClip => ({
  id: 'fire',
  assetId: 'pts',
  trackId: 't',
  name: 'Fires',
  start: 0,
  duration: 5,
  visible: true,
  style: { marker, width, opacity: 90 },
});

describe('point particle systems', () => {
  it('builds two systems for each of the first 120 points of a fire-smoke clip', () => {
    const viewer = createOverlayTestViewer(C);
    const manager = createPointParticleManager({ assets: [{ id: 'pts', sourceText: pointsText(150) }], viewer });
    expect(manager.setPointParticleClipVisible(clip('fire-smoke'), true)).toBe(true);
    expect(manager.countPointParticleSystems('fire')).toBe(240);
    expect(viewer.primitives).toHaveLength(240);
    expect(manager.hasVisiblePointParticleSystems()).toBe(true);
  });

  it('rebuilds at once on a marker change and removes everything when the clip leaves its window', () => {
    const viewer = createOverlayTestViewer(C);
    const manager = createPointParticleManager({ assets: [{ id: 'pts', sourceText: pointsText(3) }], viewer });
    const c = clip('fire');
    manager.setPointParticleClipVisible(c, true);
    const fireSystem = viewer.primitives[0] as CesiumTypes.ParticleSystem;
    expect(manager.setPointParticleClipVisible(c, true)).toBe(false);
    c.style = { ...c.style, marker: 'smoke' };
    expect(manager.setPointParticleClipVisible(c, true)).toBe(true);
    expect(viewer.primitives).toHaveLength(3);
    expect(viewer.primitives).not.toContain(fireSystem);
    expect((viewer.primitives[0] as CesiumTypes.ParticleSystem).emitter).toBeInstanceOf(C.CircleEmitter);
    expect(manager.setPointParticleClipVisible(c, false)).toBe(true);
    expect(viewer.primitives).toHaveLength(0);
    expect(manager.hasVisiblePointParticleSystems()).toBe(false);
    expect(manager.setPointParticleClipVisible(c, false)).toBe(false);
  });

  it('stands systems on terrain that loads later', () => {
    const viewer = createOverlayTestViewer(C);
    let clockMs = 0;
    const manager = createPointParticleManager({ assets: [{ id: 'pts', sourceText: pointsText(1) }], viewer, now: () => clockMs });
    manager.setPointParticleClipVisible(clip('smoke'), true);
    const system = viewer.primitives[0] as CesiumTypes.ParticleSystem;
    const heightOf = () => C.Cartographic.fromCartesian(C.Matrix4.getTranslation(system.modelMatrix, new C.Cartesian3())).height;
    expect(heightOf()).toBeCloseTo(0.6, 3);
    viewer.scene.globe.getHeight = () => 1500;
    clockMs = 600;
    manager.syncPointParticleMatrices();
    expect(heightOf()).toBeCloseTo(0.6, 3);
    clockMs = 1200;
    manager.syncPointParticleMatrices();
    expect(heightOf()).toBeCloseTo(1500.6, 3);
  });

  it('takes back the systems it had added when building throws, and does not retry on every pass', () => {
    const viewer = createOverlayTestViewer(C);
    const manager = createPointParticleManager({ assets: [{ id: 'pts', sourceText: pointsText(3) }], viewer });
    const add = viewer.scene.primitives.add;
    let calls = 0;
    viewer.scene.primitives.add = (primitive: unknown) => {
      calls += 1;
      if (calls === 3) throw new Error('no more room');
      return add(primitive);
    };
    const spy = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    manager.setPointParticleClipVisible(clip('fire'), true);
    manager.setPointParticleClipVisible(clip('fire'), true);
    expect(viewer.primitives).toHaveLength(0);
    expect(calls).toBe(3);
    expect(spy).toHaveBeenCalledTimes(1);
    spy.mockRestore();
  });

  it('sizes systems by the style width', () => {
    expect(particleSizeFactor({ style: { width: 12 } })).toBeCloseTo(0.65 + 12 / 5.2, 9);
    expect(particleSizeFactor({ style: { width: 1 } })).toBe(0.85);
  });
});
