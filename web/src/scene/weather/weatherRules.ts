// Which weather clips are active at a time, and the numbers that turn a clip's
// intensity into particle settings, emitter sizes and the night grading.
import { clamp } from '../../model/numeric';
import type { EffectClip, SceneEffectKind, TimelineTrack } from '../../model/timeline/timelineModel';

export type ParticleKind = 'rain' | 'snow';
export const PARTICLE_KINDS: readonly ParticleKind[] = ['rain', 'snow'];

export type ActiveWeather = Record<SceneEffectKind, EffectClip | null>;

/** Visible clips of visible tracks whose span covers t, both ends included, in track and clip order. */
export function activeEffectClips(tracks: readonly TimelineTrack<EffectClip>[], t: number): EffectClip[] {
  const active: EffectClip[] = [];
  for (const track of tracks) {
    if (!track.visible) continue;
    for (const clip of track.clips) {
      if (clip.visible && clip.start <= t && t <= clip.start + clip.duration) active.push(clip);
    }
  }
  return active;
}

/** The last active clip of each kind. */
export function activeWeather(tracks: readonly TimelineTrack<EffectClip>[], t: number): ActiveWeather {
  const result: ActiveWeather = { rain: null, snow: null, night: null };
  for (const clip of activeEffectClips(tracks, t)) {
    if (clip.effect in result) result[clip.effect] = clip;
  }
  return result;
}

/** Whether falling particles show at t; night does not count. */
export function hasActiveParticles(tracks: readonly TimelineTrack<EffectClip>[], t: number): boolean {
  return activeEffectClips(tracks, t).some((clip) => clip.effect === 'rain' || clip.effect === 'snow');
}

/** Whether any effect track, visible or not, holds a clip. */
export function hasEffectContent(tracks: readonly TimelineTrack<EffectClip>[]): boolean {
  return tracks.some((track) => track.clips.length > 0);
}

/** A stored intensity as the effects apply it: within [0, 1], anything else 0. */
export function effectIntensity(value: unknown): number {
  return typeof value === 'number' ? clamp(value, 0, 1) : 0;
}

export interface ParticleSettings {
  emissionRate: number;
  minimumSpeed: number;
  maximumSpeed: number;
  minimumParticleLife: number;
  maximumParticleLife: number;
  /** RGB in [0, 1] and the start alpha; the end colour is the same RGB at alpha 0. */
  color: readonly [number, number, number];
  startAlpha: number;
}

const RAIN_RGB = [0.62, 0.78, 0.94] as const;
const SNOW_RGB = [1, 1, 1] as const;

export function particleSettings(kind: ParticleKind, x: number): ParticleSettings {
  return kind === 'rain'
    ? {
        emissionRate: 1200 + 3600 * x,
        minimumSpeed: 2.2 + 2.7 * x,
        maximumSpeed: 4.4 + 5.2 * x,
        minimumParticleLife: 0.24,
        maximumParticleLife: 0.48,
        color: RAIN_RGB,
        startAlpha: 0.7 + 0.22 * x,
      }
    : {
        emissionRate: 520 + 2100 * x,
        minimumSpeed: 0.7 + 0.8 * x,
        maximumSpeed: 1.6 + 2 * x,
        minimumParticleLife: 1.35,
        maximumParticleLife: 2.55,
        color: SNOW_RGB,
        startAlpha: 0.72 + 0.24 * x,
      };
}

/** The sphere emitter's radius in metres for a camera `height` metres above the ellipsoid. */
export function emitterRadius(kind: ParticleKind, x: number, height: number): number {
  const h = Math.max(1, Number.isFinite(height) ? height : 1);
  return kind === 'rain' ? clamp(h * 0.2 * (1 + 0.45 * x), 52_000, 230_000) : clamp(h * 0.24 * (1 + 0.45 * x), 62_000, 300_000);
}

/** Metres per second towards the Earth's centre, and sideways along the camera's right. */
export function particleDrift(kind: ParticleKind, intensity: number): { fall: number; side: number } {
  return kind === 'rain' ? { fall: 1750 + 2700 * intensity, side: 120 + 260 * intensity } : { fall: 120 + 190 * intensity, side: 24 + 42 * intensity };
}

/** The night grading of one colour; the shader does the same per pixel. */
export function nightGrade(rgb: readonly [number, number, number], intensity: number): [number, number, number] {
  const tint = [0.05, 0.08, 0.16];
  return rgb.map((c, i) => (1 - intensity) * 0.58 * c + intensity * (tint[i] + 0.28 * c)) as [number, number, number];
}

export const NIGHT_STAGE_NAME = 'vistaroam-night-effect';

export const NIGHT_FRAGMENT_SHADER = `
uniform sampler2D colorTexture;
uniform float intensity;
in vec2 v_textureCoordinates;
void main() {
  vec4 c = texture(colorTexture, v_textureCoordinates);
  vec3 graded = mix(c.rgb * 0.58, vec3(0.05, 0.08, 0.16) + c.rgb * 0.28, intensity);
  out_FragColor = vec4(graded, c.a);
}
`;
