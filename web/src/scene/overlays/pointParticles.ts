// Burning and smoking spots: point clips whose marker is "fire", "smoke" or
// "fire-smoke" get one or two particle systems standing on the ground at each
// of their points. The manager builds, restyles, shows, hides and removes
// them per clip and keeps them seated on the terrain as it loads.
import type * as CesiumTypes from 'cesium';
import { assetText, isPointParticleStyle, markerOf, parseAssetGeoJson, type OverlayAssetRecord, type StyledClip } from '../../model/timeline/overlayCatalogue';
import { geoJsonFeatures, geometryPoints, type Position } from '../../model/geojson';
import { iconSizeFactor } from './markerImages';
import { clamp, strokeAlpha } from '../../model/numeric';
import { fireTexture, smokeTexture } from './particleTextures';

export const MAX_PARTICLE_POINTS = 120;
const MATRIX_REFRESH_MS = 1200;

type ParticleKind = 'fire' | 'smoke';

export interface ParticleViewer {
  scene: {
    primitives: { add(primitive: CesiumTypes.ParticleSystem): unknown; remove(primitive: CesiumTypes.ParticleSystem): boolean };
    globe: { getHeight(cartographic: CesiumTypes.Cartographic): number | undefined };
  };
}

interface SystemRecord {
  system: CesiumTypes.ParticleSystem;
  point: Position;
  kind: ParticleKind;
  /** Size factor j and alpha of this system. */
  j: number;
  alpha: number;
  combined: boolean;
  /** The point's ground frame: origin and east, north, up axes, kept for the motion callback. */
  frame: { origin: CesiumTypes.Cartesian3; east: CesiumTypes.Cartesian3; north: CesiumTypes.Cartesian3; up: CesiumTypes.Cartesian3 };
}

/** A repeatable value in [0, 1) for a point. */
export function pointSeed([lon, lat]: Position): number {
  const x = Math.sin(lon * 12.9898 + lat * 78.233) * 43758.5453;
  return x - Math.floor(x);
}

export function particleSizeFactor(clip: Pick<StyledClip, 'style'>): number {
  return clamp(0.65 + iconSizeFactor(clip.style) / 5.2, 0.85, 3);
}

/** The systems a point gets for a marker: kind, size factor j, alpha and whether they are combined. */
export function particlePlan(marker: string, k: number, a: number): { kind: ParticleKind; j: number; alpha: number; combined: boolean }[] {
  if (marker === 'fire') return [{ kind: 'fire', j: k, alpha: a, combined: false }];
  if (marker === 'smoke') return [{ kind: 'smoke', j: k, alpha: a, combined: false }];
  if (marker === 'fire-smoke')
    return [
      { kind: 'fire', j: 1.45 * k, alpha: a, combined: true },
      { kind: 'smoke', j: 0.78 * k, alpha: 0.82 * a, combined: true },
    ];
  return [];
}

function wallSeconds(): number {
  return performance.now() / 1000;
}

export function createPointParticleManager(deps: { assets: readonly OverlayAssetRecord[]; viewer: ParticleViewer; now?: () => number }) {
  const now = deps.now ?? (() => performance.now());
  const systemsByClip = new Map<string, SystemRecord[]>();
  const builtMarker = new Map<string, string>();
  const shown = new Set<string>();
  const groundMatrices = new Map<string, { matrix: CesiumTypes.Matrix4; time: number }>();

  const groundMatrix = ([lon, lat]: Position): CesiumTypes.Matrix4 => {
    const key = `${lon.toFixed(7)},${lat.toFixed(7)}`;
    const cached = groundMatrices.get(key);
    const t = now();
    if (cached && t - cached.time < MATRIX_REFRESH_MS) return cached.matrix;
    const height = deps.viewer.scene.globe.getHeight(Cesium.Cartographic.fromDegrees(lon, lat)) ?? 0;
    const matrix = Cesium.Transforms.eastNorthUpToFixedFrame(Cesium.Cartesian3.fromDegrees(lon, lat, height + 0.6));
    groundMatrices.set(key, { matrix, time: t });
    return matrix;
  };

  const frameOf = (matrix: CesiumTypes.Matrix4): SystemRecord['frame'] => {
    const column = (i: number) => Cesium.Matrix4.getColumn(matrix, i, new Cesium.Cartesian4());
    const axis = (i: number) => {
      const c = column(i);
      return new Cesium.Cartesian3(c.x, c.y, c.z);
    };
    return { east: axis(0), north: axis(1), up: axis(2), origin: axis(3) };
  };

  const emitterMatrix = (kind: ParticleKind, point: Position, j: number, combined: boolean): CesiumTypes.Matrix4 => {
    if (kind === 'smoke') return Cesium.Matrix4.fromTranslation(new Cesium.Cartesian3(0, 0, (combined ? 5.2 : 1.2) * j));
    const h = pointSeed(point);
    const tilt = new Cesium.HeadingPitchRoll(2 * Math.PI * h, Cesium.Math.toRadians(3 + 6 * h), Cesium.Math.toRadians(-5 + 10 * ((3.17 * h) % 1)));
    return Cesium.Matrix4.fromRotationTranslation(Cesium.Matrix3.fromHeadingPitchRoll(tilt));
  };

  /** Sets every value of the settings table on a system from its size factor and alpha. */
  const applySettings = (record: SystemRecord) => {
    const { system, kind, j, alpha, combined, point } = record;
    if (kind === 'fire') {
      system.emitter = new Cesium.ConeEmitter(Cesium.Math.toRadians(15 + 2.2 * j));
      system.startColor = new Cesium.Color(1, 0.72, 0.22, alpha);
      system.endColor = new Cesium.Color(0.78, 0.05, 0.01, 0);
      system.startScale = 1.16 * j;
      system.endScale = 0.34 * j;
      system.minimumParticleLife = 0.34;
      system.maximumParticleLife = 0.82;
      system.minimumSpeed = 2 * j;
      system.maximumSpeed = 6.3 * j;
      system.emissionRate = 82 * j;
      system.minimumImageSize = new Cesium.Cartesian2(3.8 * j, 10.5 * j);
      system.maximumImageSize = new Cesium.Cartesian2(3.8 * j, 10.5 * j);
    } else {
      system.emitter = new Cesium.CircleEmitter((combined ? 0.9 : 1.3) * j);
      system.startColor = new Cesium.Color(0.96, 0.96, 0.92, 0.84 * alpha);
      system.endColor = new Cesium.Color(0.82, 0.84, 0.82, 0);
      system.startScale = 0.72 * j;
      system.endScale = 3.35 * j;
      system.minimumParticleLife = 2;
      system.maximumParticleLife = 4.4;
      system.minimumSpeed = 0.42 * j;
      system.maximumSpeed = 2.15 * j;
      system.emissionRate = (combined ? 24 : 32) * j;
      const [w, h] = combined ? [4.8 * j, 13.5 * j] : [5.6 * j, 15.5 * j];
      system.minimumImageSize = new Cesium.Cartesian2(w, h);
      system.maximumImageSize = new Cesium.Cartesian2(w, h);
    }
    system.emitterModelMatrix = emitterMatrix(kind, point, j, combined);
  };

  /** Moves particles in the point's east-north-up frame (they live in world coordinates). */
  const motion = (record: SystemRecord) => {
    const v = pointSeed(record.point);
    const local = new Cesium.Cartesian3();
    const scratch = new Cesium.Cartesian3();
    return (particle: CesiumTypes.Particle, dt: number) => {
      const { origin, east, north, up } = record.frame;
      const j = record.j;
      Cesium.Cartesian3.subtract(particle.position, origin, scratch);
      let x = Cesium.Cartesian3.dot(scratch, east);
      let y = Cesium.Cartesian3.dot(scratch, north);
      let z = Cesium.Cartesian3.dot(scratch, up);
      const t = wallSeconds();
      if (record.kind === 'smoke') {
        x += Math.sin((t + z) * 0.8) * 0.18 * dt * j;
        y += Math.cos((t + x) * 0.7) * 0.14 * dt * j;
        z += (1.25 + Math.abs(Math.sin(x)) * 0.7) * dt * j;
      } else {
        const w = Math.sin(13 * t + 9.7 * v + 0.14 * z);
        x += (0.42 * Math.sin(9 * t + 12.3 * v + 0.08 * y) + 0.22 * w) * dt * j;
        y += (0.38 * Math.cos(7.4 * t + 8.1 * v + 0.06 * x) - 0.18 * w) * dt * j;
        z += (0.68 + 0.44 * Math.abs(w)) * dt * j;
        z = Math.max(0.05, z);
      }
      Cesium.Cartesian3.clone(origin, local);
      Cesium.Cartesian3.add(local, Cesium.Cartesian3.multiplyByScalar(east, x, scratch), local);
      Cesium.Cartesian3.add(local, Cesium.Cartesian3.multiplyByScalar(north, y, scratch), local);
      Cesium.Cartesian3.add(local, Cesium.Cartesian3.multiplyByScalar(up, z, scratch), local);
      Cesium.Cartesian3.clone(local, particle.position);
    };
  };

  const clipValues = (clip: StyledClip) => ({ k: particleSizeFactor(clip), a: strokeAlpha(clip.style) });

  const removePointParticleSystems = (clipId: string) => {
    for (const record of systemsByClip.get(clipId) ?? []) {
      record.system.show = false;
      deps.viewer.scene.primitives.remove(record.system);
    }
    systemsByClip.delete(clipId);
    builtMarker.delete(clipId);
    if (systemsByClip.size === 0) groundMatrices.clear();
  };

  const syncPointParticleMatrices = (clipId?: string) => {
    const lists = clipId === undefined ? [...systemsByClip.values()] : [systemsByClip.get(clipId) ?? []];
    for (const list of lists) {
      for (const record of list) {
        const matrix = groundMatrix(record.point);
        if (!Cesium.Matrix4.equals(record.system.modelMatrix, matrix)) {
          record.system.modelMatrix = matrix;
          record.frame = frameOf(matrix);
        }
      }
    }
  };

  const syncPointParticleStyle = (clip: StyledClip) => {
    const list = systemsByClip.get(clip.id);
    if (!list) return;
    const { k, a } = clipValues(clip);
    const plan = particlePlan(builtMarker.get(clip.id) ?? '', k, a);
    list.forEach((record, index) => {
      const entry = plan[index % Math.max(1, plan.length)];
      if (!entry) return;
      record.j = entry.j;
      record.alpha = entry.alpha;
      applySettings(record);
    });
  };

  const ensurePointParticleSystems = (clip: StyledClip) => {
    const marker = markerOf(clip.style);
    if (!isPointParticleStyle(marker)) {
      removePointParticleSystems(clip.id);
      return;
    }
    if (systemsByClip.has(clip.id) && builtMarker.get(clip.id) === marker) {
      syncPointParticleStyle(clip);
      return;
    }
    removePointParticleSystems(clip.id);
    const asset = deps.assets.find((a) => a.id === clip.assetId);
    if (!assetText(asset, 'sourceText')) return;
    const value = parseAssetGeoJson(asset);
    if (value === null) return;
    const points = geoJsonFeatures(value).flatMap((feature) => geometryPoints(feature.geometry)).slice(0, MAX_PARTICLE_POINTS);
    if (points.length === 0) return;
    const { k, a } = clipValues(clip);
    const plan = particlePlan(marker, k, a);
    const list: SystemRecord[] = [];
    try {
      for (const point of points) {
        const matrix = groundMatrix(point);
        for (const entry of plan) {
          const system = new Cesium.ParticleSystem({
            show: false,
            image: entry.kind === 'fire' ? fireTexture() : smokeTexture(),
            sizeInMeters: true,
            modelMatrix: matrix,
          });
          const record: SystemRecord = { system, point, ...entry, frame: frameOf(matrix) };
          applySettings(record);
          system.updateCallback = motion(record);
          deps.viewer.scene.primitives.add(system);
          list.push(record);
        }
      }
    } catch (error) {
      // Nothing half-built stays in the scene. The clip keeps an empty set for this
      // marker, so the visibility pass does not try again on every frame.
      for (const record of list) deps.viewer.scene.primitives.remove(record.system);
      list.length = 0;
      console.error('Failed to build fire and smoke', clip.name, error);
    }
    systemsByClip.set(clip.id, list);
    builtMarker.set(clip.id, marker);
    syncPointParticleMatrices(clip.id);
  };

  const setPointParticleClipVisible = (clip: StyledClip, visible: boolean): boolean => {
    if (visible) {
      const marker = markerOf(clip.style);
      const wasShown = shown.has(clip.id);
      const markerChanged = systemsByClip.has(clip.id) && builtMarker.get(clip.id) !== marker;
      if (!wasShown || !systemsByClip.has(clip.id) || markerChanged) ensurePointParticleSystems(clip);
      for (const record of systemsByClip.get(clip.id) ?? []) record.system.show = true;
      shown.add(clip.id);
      return !wasShown || markerChanged;
    }
    if (!shown.has(clip.id) && !systemsByClip.has(clip.id)) return false;
    removePointParticleSystems(clip.id);
    shown.delete(clip.id);
    return true;
  };

  return {
    ensurePointParticleSystems,
    syncPointParticleStyle,
    setPointParticleClipVisible,
    removePointParticleSystems: (clipId: string) => {
      removePointParticleSystems(clipId);
      shown.delete(clipId);
    },
    syncPointParticleMatrices,
    hasVisiblePointParticleSystems: () => [...systemsByClip.values()].some((list) => list.some((record) => record.system.show)),
    /** The number of systems a clip has (for tests and benchmarks). */
    countPointParticleSystems: (clipId: string) => systemsByClip.get(clipId)?.length ?? 0,
  };
}

export type PointParticleManager = ReturnType<typeof createPointParticleManager>;
