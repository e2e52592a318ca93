// The camera keyframe record and its normaliser.
import { clamp } from './numeric';

export type KeyframeEasing = 'linear' | 'easeInOutCubic';
export type KeyframeTransition = 'smooth' | 'flyTo' | 'cut';

export interface CameraKeyframe {
  id: string;
  time: number;
  name: string;
  lon: number;
  lat: number;
  height: number;
  heading: number;
  pitch: number;
  roll: number;
  easing: KeyframeEasing;
  hold: number;
  transition: KeyframeTransition;
}

export const MAX_KEYFRAME_HOLD = 3600;

/** The pose fields that the camera reads from a keyframe or a sample. */
export type CameraPose = Pick<CameraKeyframe, 'lon' | 'lat' | 'height' | 'heading' | 'pitch' | 'roll'>;

export function normalizeEasing(value: unknown): KeyframeEasing {
  return value === 'linear' ? 'linear' : 'easeInOutCubic';
}

export function normalizeTransition(value: unknown): KeyframeTransition {
  return value === 'flyTo' || value === 'cut' ? value : 'smooth';
}

export function normalizeHold(value: unknown): number {
  const n = value === undefined || value === null ? 0 : Number(value);
  return Number.isFinite(n) ? clamp(n, 0, MAX_KEYFRAME_HOLD) : 0;
}

/** A copy of the key with easing, hold and transition brought into their ranges. */
export function normalizeCameraKeyframe<K extends Partial<CameraKeyframe>>(key: K): K & CameraKeyframe {
  return {
    ...key,
    easing: normalizeEasing(key.easing),
    hold: normalizeHold(key.hold),
    transition: normalizeTransition(key.transition),
  } as K & CameraKeyframe;
}
