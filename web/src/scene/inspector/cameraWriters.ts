// How each camera keyframe field of the inspector is written into the keyframe.
import { MAX_KEYFRAME_HOLD, normalizeEasing, normalizeTransition, type CameraKeyframe } from '../../model/keyframes';
import { clamp, normalizeRoll } from '../../model/numeric';
import { freeNumberOf, numberOf, textOf, type PropertyValue } from './propertyValues';

export interface CameraWriteContext {
  getTimelineDuration(): number;
}

type CameraWriter = (key: CameraKeyframe, value: PropertyValue, ctx: CameraWriteContext) => void;

export const CAMERA_WRITERS: ReadonlyMap<string, CameraWriter> = new Map<string, CameraWriter>([
  ['camera.name', (key, value) => void (key.name = textOf(value))],
  ['camera.time', (key, value, ctx) => void (key.time = clamp(numberOf(value), 0, ctx.getTimelineDuration()))],
  ['camera.easing', (key, value) => void (key.easing = normalizeEasing(value))],
  ['camera.hold', (key, value) => void (key.hold = clamp(numberOf(value), 0, MAX_KEYFRAME_HOLD))],
  ['camera.transition', (key, value) => void (key.transition = normalizeTransition(value))],
  ['camera.lon', (key, value) => void (key.lon = freeNumberOf(value))],
  ['camera.lat', (key, value) => void (key.lat = freeNumberOf(value))],
  ['camera.height', (key, value) => void (key.height = freeNumberOf(value))],
  ['camera.heading', (key, value) => void (key.heading = freeNumberOf(value))],
  ['camera.pitch', (key, value) => void (key.pitch = freeNumberOf(value))],
  ['camera.roll', (key, value) => void (key.roll = normalizeRoll(freeNumberOf(value)))],
]);
