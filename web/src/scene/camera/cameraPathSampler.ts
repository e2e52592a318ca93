// Turns a time-sorted keyframe list into one camera pose per instant: holds,
// cuts, eased flights and Hermite curves. A sampler keeps copies of the keys,
// so a run plays the path as it was when the sampler was built.
import {
  clamp,
  easeInOutCubic,
  lerp,
  lerpAngle,
  normalizeHeading,
  normalizeRoll,
  unwrapAngleNear,
} from '../../model/numeric';
import { normalizeCameraKeyframe, type CameraKeyframe, type KeyframeTransition } from '../../model/keyframes';

/** Pieces shorter than this are dropped from the path. */
const MIN_PIECE_SECONDS = 0.001;

export interface CameraPathSegment {
  kind: 'hold' | 'transition';
  mode: KeyframeTransition;
  p0: CameraKeyframe;
  p1: CameraKeyframe;
  p2: CameraKeyframe;
  p3: CameraKeyframe;
  startTime: number;
  endTime: number;
  duration: number;
}

export interface CameraPathSampler {
  frames: CameraKeyframe[];
  segments: CameraPathSegment[];
  segmentIndex: number;
}

export function createCameraTimelineSampler(keyframes: readonly Partial<CameraKeyframe>[]): CameraPathSampler {
  const frames = keyframes.map((k) => normalizeCameraKeyframe(k));
  const segments: CameraPathSegment[] = [];
  const last = frames.length - 1;
  for (let i = 0; i < last; i += 1) {
    const a = frames[i];
    const b = frames[i + 1];
    const gap = Math.max(0, b.time - a.time);
    if (gap === 0) continue;
    const hold = clamp(a.hold, 0, gap);
    const holdEnd = a.time + hold;
    const p0 = frames[Math.max(0, i - 1)];
    const p3 = frames[Math.min(last, i + 2)];
    const piece = (kind: CameraPathSegment['kind'], mode: KeyframeTransition, p2: CameraKeyframe, startTime: number, endTime: number) =>
      segments.push({ kind, mode, p0, p1: a, p2, p3, startTime, endTime, duration: Math.max(MIN_PIECE_SECONDS, endTime - startTime) });
    if (hold > MIN_PIECE_SECONDS) piece('hold', 'smooth', a, a.time, holdEnd);
    if (b.time - holdEnd > MIN_PIECE_SECONDS) piece('transition', b.transition, b, holdEnd, b.time);
  }
  return { frames, segments, segmentIndex: 0 };
}

/** Finds the segment of t starting from the last one found; a boundary belongs to the later segment. */
function lookupSegment(sampler: CameraPathSampler, t: number): CameraPathSegment {
  const { segments } = sampler;
  const lastIndex = segments.length - 1;
  let index = Math.min(sampler.segmentIndex, lastIndex);
  while (index > 0 && t < segments[index].startTime) index -= 1;
  while (index < lastIndex && t >= segments[index].endTime) index += 1;
  sampler.segmentIndex = index;
  return segments[index];
}

function sampleCopy(frame: CameraKeyframe, t: number): CameraKeyframe {
  return { ...frame, id: 'sample', name: 'sample', time: t };
}

function withPose(p2: CameraKeyframe, t: number, pose: Pick<CameraKeyframe, 'lon' | 'lat' | 'height' | 'heading' | 'pitch' | 'roll'>): CameraKeyframe {
  return { id: 'sample', time: t, name: 'sample', ...pose, easing: p2.easing, hold: p2.hold, transition: p2.transition };
}

function flyToSample(segment: CameraPathSegment, u: number, t: number): CameraKeyframe {
  const { p1, p2 } = segment;
  const e = p2.easing === 'linear' ? u : easeInOutCubic(u);
  return withPose(p2, t, {
    lon: lerp(p1.lon, p2.lon, e),
    lat: lerp(p1.lat, p2.lat, e),
    height: lerp(p1.height, p2.height, e),
    pitch: lerp(p1.pitch, p2.pitch, e),
    heading: lerpAngle(p1.heading, p2.heading, e),
    roll: lerpAngle(p1.roll, p2.roll, e),
  });
}

/** Tangent at the middle key, per second, limited by the secant of the interval after it. */
export function keyTangent(y0: number, y1: number, y2: number, t0: number, t1: number, t2: number): number {
  const dtPrev = Math.max(0.001, t1 - t0);
  const dtNext = Math.max(0.001, t2 - t1);
  if (t0 === t1) return (y2 - y1) / dtNext;
  if (t2 === t1) return (y1 - y0) / dtPrev;
  const central = (y2 - y0) / (dtPrev + dtNext);
  const limit = Math.max(2.4 * Math.abs((y2 - y1) / dtNext), 0.000001);
  return clamp(central, -limit, limit);
}

function hermite(y: readonly number[], times: readonly number[], duration: number, u: number): number {
  const [t0, t1, t2, t3] = times;
  const m1 = keyTangent(y[0], y[1], y[2], t0, t1, t2);
  const m2 = keyTangent(y[1], y[2], y[3], t1, t2, t3);
  const u2 = u * u;
  const u3 = u2 * u;
  const h00 = 2 * u3 - 3 * u2 + 1;
  const h10 = u3 - 2 * u2 + u;
  const h01 = -2 * u3 + 3 * u2;
  const h11 = u3 - u2;
  return h00 * y[1] + h10 * duration * m1 + h01 * y[2] + h11 * duration * m2;
}

function smoothSample(segment: CameraPathSegment, u: number, t: number): CameraKeyframe {
  const keys = [segment.p0, segment.p1, segment.p2, segment.p3];
  const times = keys.map((k) => k.time);
  const channel = (field: 'lon' | 'lat' | 'height' | 'pitch') =>
    hermite(keys.map((k) => k[field]), times, segment.duration, u);
  const angle = (field: 'heading' | 'roll') => {
    const a1 = keys[1][field];
    const a0 = unwrapAngleNear(keys[0][field], a1);
    const a2 = unwrapAngleNear(keys[2][field], a1);
    const a3 = unwrapAngleNear(keys[3][field], a2);
    return hermite([a0, a1, a2, a3], times, segment.duration, u);
  };
  return withPose(segment.p2, t, {
    lon: channel('lon'),
    lat: channel('lat'),
    height: channel('height'),
    pitch: channel('pitch'),
    heading: normalizeHeading(angle('heading')),
    roll: normalizeRoll(angle('roll')),
  });
}

function sampleSampler(sampler: CameraPathSampler, t: number): CameraKeyframe | null {
  const { frames, segments } = sampler;
  if (frames.length === 0) return null;
  const first = frames[0];
  const last = frames[frames.length - 1];
  if (t <= first.time) return first;
  if (t >= last.time) return last;
  if (segments.length === 0) return first;
  const segment = lookupSegment(sampler, t);
  const u = clamp((t - segment.startTime) / segment.duration, 0, 1);
  if (segment.kind === 'hold') return sampleCopy(segment.p1, t);
  switch (segment.mode) {
    case 'cut':
      return sampleCopy(u === 0 ? segment.p1 : segment.p2, t);
    case 'flyTo':
      return flyToSample(segment, u, t);
    default:
      return smoothSample(segment, u, t);
  }
}

/**
 * The pose at time t, or null without keyframes. With a sampler the list is
 * ignored; without one a sampler is built for this call only.
 */
export function sampleCameraPath(
  t: number,
  keyframes: readonly Partial<CameraKeyframe>[],
  sampler?: CameraPathSampler | null,
): CameraKeyframe | null {
  return sampleSampler(sampler ?? createCameraTimelineSampler(keyframes), t);
}
