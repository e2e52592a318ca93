// Rain, snow and night over the globe: the clips of the effect tracks shown as
// particle systems that stay centred on the camera and as a colour-grading
// stage. It also keeps the request-render scene drawing while anything moves.
import type * as CesiumTypes from 'cesium';
import type { EffectClip, TimelineTrack } from '../../model/timeline/timelineModel';
import { weatherParticleImage } from './weatherImages';
import {
  NIGHT_FRAGMENT_SHADER,
  NIGHT_STAGE_NAME,
  PARTICLE_KINDS,
  activeWeather,
  effectIntensity,
  emitterRadius,
  hasActiveParticles,
  hasEffectContent,
  particleDrift,
  particleSettings,
  type ParticleKind,
} from './weatherRules';

export interface SceneEffectsViewer {
  scene: {
    primitives: { add(primitive: CesiumTypes.ParticleSystem): unknown; remove(primitive: CesiumTypes.ParticleSystem): boolean };
    postProcessStages: { add(stage: CesiumTypes.PostProcessStage): unknown };
    requestRender(): void;
  };
  camera: Pick<CesiumTypes.Camera, 'positionWC' | 'rightWC' | 'positionCartographic'>;
}

export interface SceneEffectsDeps {
  effectTracks: readonly TimelineTrack<EffectClip>[];
  viewer: SceneEffectsViewer;
  /** Whether an animated overlay is on screen at the playhead. */
  hasActiveDynamicOverlay?(): boolean;
  hasVisiblePointParticleSystems?(): boolean;
  syncPointParticleMatrices?(): void;
  doc?: Document;
}

interface ParticleState {
  system: CesiumTypes.ParticleSystem | null;
  clipId: string | null;
  intensity: number;
  /** Made with the system, then reused for every move to the camera. */
  matrix: CesiumTypes.Matrix4 | null;
}

const IMAGE_SIZE: Record<ParticleKind, [number, number]> = { rain: [3, 36], snow: [7, 7] };
const SCALE: Record<ParticleKind, [number, number]> = { rain: [1, 0], snow: [0.55, 1.15] };
/**
 * CesiumJS emits (seconds since the last frame) x (rate) particles per frame,
 * and takes that time modulo the system's lifetime. A short looping lifetime
 * bounds what one slow frame emits, so a slow renderer does not fall further
 * behind with every frame; at ordinary frame rates it changes nothing.
 */
const EMISSION_WINDOW_SECONDS = 0.5;

export function sceneEffects(deps: SceneEffectsDeps) {
  const { viewer } = deps;
  const states: Record<ParticleKind, ParticleState> = {
    rain: { system: null, clipId: null, intensity: 0, matrix: null },
    snow: { system: null, clipId: null, intensity: 0, matrix: null },
  };
  let nightStage: CesiumTypes.PostProcessStage | null = null;
  let nightIntensity = 0;

  const requestRender = () => viewer.scene.requestRender();
  const cameraHeight = () => viewer.camera.positionCartographic?.height ?? 1;

  /** Falls toward the Earth's centre and drifts along the camera's right-hand side. */
  function particleStep(kind: ParticleKind) {
    const down = new Cesium.Cartesian3();
    const side = new Cesium.Cartesian3();
    return (particle: CesiumTypes.Particle, dt: number) => {
      const { fall, side: sideSpeed } = particleDrift(kind, states[kind].intensity);
      const position = particle.position;
      Cesium.Cartesian3.normalize(position, down);
      Cesium.Cartesian3.multiplyByScalar(down, -fall * dt, down);
      Cesium.Cartesian3.add(position, down, position);
      const sway = kind === 'rain' ? 1 : Math.sin((position.x + position.y + position.z) * 0.00021);
      Cesium.Cartesian3.multiplyByScalar(viewer.camera.rightWC, sway * sideSpeed * dt, side);
      Cesium.Cartesian3.add(position, side, position);
    };
  }

  function makeSystem(kind: ParticleKind): CesiumTypes.ParticleSystem {
    const [width, height] = IMAGE_SIZE[kind];
    const [startScale, endScale] = SCALE[kind];
    const system = new Cesium.ParticleSystem({
      show: false,
      emitter: new Cesium.SphereEmitter(emitterRadius(kind, 0.5, cameraHeight())),
      image: weatherParticleImage(kind, deps.doc),
      imageSize: new Cesium.Cartesian2(width, height),
      sizeInMeters: false,
      startScale,
      endScale,
      modelMatrix: (states[kind].matrix ??= new Cesium.Matrix4()),
      lifetime: EMISSION_WINDOW_SECONDS,
      loop: true,
      updateCallback: particleStep(kind),
    });
    viewer.scene.primitives.add(system);
    return system;
  }

  function removeSystem(kind: ParticleKind): void {
    const state = states[kind];
    if (state.system) viewer.scene.primitives.remove(state.system);
    state.system = null;
  }

  /** Centres the kind's system on the camera and sizes its emitter for the intensity. */
  function followCamera(kind: ParticleKind): void {
    const state = states[kind];
    if (!state.system) return;
    state.matrix = Cesium.Matrix4.fromTranslation(viewer.camera.positionWC, state.matrix ?? new Cesium.Matrix4());
    state.system.modelMatrix = state.matrix;
    const radius = emitterRadius(kind, state.intensity, cameraHeight());
    const emitter = state.system.emitter;
    if (emitter instanceof Cesium.SphereEmitter) emitter.radius = radius;
    else state.system.emitter = new Cesium.SphereEmitter(radius);
  }

  function applyParticleRule(kind: ParticleKind, clip: EffectClip | null): void {
    const state = states[kind];
    if (!clip) {
      if (state.system) state.system.show = false;
      state.clipId = null;
      return;
    }
    if (clip.id !== state.clipId) {
      removeSystem(kind);
      state.clipId = clip.id;
    }
    const system = state.system ?? (state.system = makeSystem(kind));
    const x = effectIntensity(clip.intensity);
    state.intensity = x;
    followCamera(kind);
    const settings = particleSettings(kind, x);
    const [r, g, b] = settings.color;
    system.show = true;
    system.emissionRate = settings.emissionRate;
    system.minimumSpeed = settings.minimumSpeed;
    system.maximumSpeed = settings.maximumSpeed;
    system.minimumParticleLife = settings.minimumParticleLife;
    system.maximumParticleLife = settings.maximumParticleLife;
    system.startColor = new Cesium.Color(r, g, b, settings.startAlpha);
    system.endColor = new Cesium.Color(r, g, b, 0);
    requestRender();
  }

  function ensureNightStage(): CesiumTypes.PostProcessStage {
    if (!nightStage) {
      nightStage = new Cesium.PostProcessStage({
        name: NIGHT_STAGE_NAME,
        fragmentShader: NIGHT_FRAGMENT_SHADER,
        uniforms: { intensity: () => nightIntensity },
      });
      nightStage.enabled = false;
      viewer.scene.postProcessStages.add(nightStage);
    }
    return nightStage;
  }

  function applyNightRule(clip: EffectClip | null): void {
    // A stored intensity outside [0, 1] would overshoot the grading.
    nightIntensity = clip ? effectIntensity(clip.intensity) : 0;
    // The stage is made when night first falls; until then there is nothing to disable.
    if (clip || nightStage) ensureNightStage().enabled = clip !== null;
  }

  function resetWeather(kind: ParticleKind): void {
    removeSystem(kind);
    states[kind].clipId = null;
  }

  const isShown = (kind: ParticleKind) => Boolean(states[kind].system?.show);

  return {
    update(t: number): void {
      const active = activeWeather(deps.effectTracks, t);
      applyParticleRule('rain', active.rain);
      applyParticleRule('snow', active.snow);
      applyNightRule(active.night);
    },
    hasContent: () => hasEffectContent(deps.effectTracks),
    hasActiveWeatherEffect: (t: number) => hasActiveParticles(deps.effectTracks, t),
    resetWeather,
    resetAllWeather(): void {
      for (const kind of PARTICLE_KINDS) resetWeather(kind);
      requestRender();
    },
    updateRenderLoop(): void {
      for (const kind of PARTICLE_KINDS) if (isShown(kind)) followCamera(kind);
      const points = deps.hasVisiblePointParticleSystems?.() ?? false;
      if (points) deps.syncPointParticleMatrices?.();
      if (PARTICLE_KINDS.some(isShown) || points || deps.hasActiveDynamicOverlay?.()) requestRender();
    },
    /** The shown system of a kind, for inspection. */
    getParticleSystem: (kind: ParticleKind) => states[kind].system,
    getNightState: () => ({ enabled: nightStage?.enabled ?? false, intensity: nightIntensity }),
  };
}

export type SceneEffectsController = ReturnType<typeof sceneEffects>;
