// Semantic camera shots: a description of what the viewer should see (targets,
// shot type, framing, distance, direction, pitch style, safe area, transition,
// hold) solved deterministically into camera keyframes, with a mathematical
// analysis of the result in place of looking at rendered pictures.
import type { CameraKeyframe } from '../../model/keyframes';
import { buildRouteFollowKeyframes, routeOfAsset, type RouteFollowOptions } from '../../scene/camera/routeFollow';
import { clamp, normalizeHeading, roundToTenth } from '../../model/numeric';
import type { CameraShot, CameraShotIntent } from '../../model/project/projectTypes';
import { assetGeoBounds, haversineMeters, type SpatialAssetRecord } from './geoMaths';
import type { LookAtSolver } from './lookAtSolver';

export const SHOT_TYPES = [
  'establish',
  'focus',
  'push_in',
  'pull_out',
  'orbit',
  'fly_over',
  'reveal',
  'station',
  'route_follow',
  'overview_to_detail',
  'multi_target',
  'drift',
] as const;
export const SHOT_FRAMINGS = ['close', 'medium', 'full', 'context'] as const;
export const PITCH_STYLES = ['top', 'oblique', 'low'] as const;
export const SAFE_AREAS = ['none', 'subtitle', 'title'] as const;
export const SHOT_TRANSITIONS = ['smooth', 'flyTo', 'cut'] as const;

export type CameraIntent = CameraShotIntent;

export interface GeographicTarget {
  name: string;
  assetId?: string;
  lon?: number;
  lat?: number;
  [field: string]: unknown;
}

export interface ResolvedShotTarget {
  lon: number;
  lat: number;
  radiusMeters: number;
  assetIds: string[];
}

export interface ShotPose {
  distance: number;
  bearing: number;
  pitch: number;
}

export interface ShotAnalysis {
  estimatedTargetCoverage: number;
  maximumLinearSpeed: number;
  maximumAngularSpeed: number;
  durationValid: boolean;
  continuityPassed: boolean;
  warnings: string[];
}

export interface CameraShotRequest {
  id?: string;
  storyboardShotId?: string;
  name: string;
  start: number;
  duration: number;
  targets: GeographicTarget[];
  intent: CameraIntent;
}

/** The scene's route-follow generator (the inspector's follow path); a context may stand in its own. */
export type RouteFollowBuilder = typeof buildRouteFollowKeyframes;

export interface CameraShotSolveContext {
  assets: readonly SpatialAssetRecord[];
  aspectRatio: string;
  timelineDuration: number;
  solveLookAtCameraFrame: LookAtSolver;
  /** The route-follow generator; the scene's own when absent. */
  buildRouteFollowKeyframes?: RouteFollowBuilder;
  createId?(): string;
}

export interface SolvedCameraShot {
  shot: CameraShot & { analysis: ShotAnalysis; storyboardShotId?: string };
  frames: CameraKeyframe[];
  target: ResolvedShotTarget;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const isOneOf = <T extends string>(list: readonly T[], value: unknown): value is T =>
  typeof value === 'string' && (list as readonly string[]).includes(value);

const FRAMING_ALIASES: Record<string, (typeof SHOT_FRAMINGS)[number]> = {
  close: 'close',
  near: 'close',
  medium: 'medium',
  full: 'full',
  context: 'context',
  wide: 'context',
  overview: 'context',
  global: 'context',
};

/** A valid intent from a storyboard's free-form camera intent. */
export function normalizeCameraIntent(input: unknown): CameraIntent {
  const raw = typeof input === 'object' && input !== null ? (input as Record<string, unknown>) : {};
  const heightValue = Number(raw.heightMeters ?? raw.startHeightMeters);
  const heightMeters = Number.isFinite(heightValue) && (raw.heightMeters ?? raw.startHeightMeters) !== null ? clamp(heightValue, 100, 30_000_000) : undefined;
  const alias = Object.hasOwn(FRAMING_ALIASES, String(raw.framing).toLowerCase()) ? FRAMING_ALIASES[String(raw.framing).toLowerCase()] : undefined;
  const byHeight = (h: number) => (h <= 150_000 ? 'close' : h <= 700_000 ? 'medium' : h <= 2_500_000 ? 'full' : 'context');
  const framing = alias ?? (heightMeters === undefined ? 'full' : byHeight(heightMeters));
  const type = isOneOf(SHOT_TYPES, raw.type ?? 'focus') ? String(raw.type ?? 'focus') : 'focus';
  const intent: CameraIntent = { type, framing };
  if (heightMeters !== undefined) intent.heightMeters = heightMeters;
  const direction = Number(raw.direction);
  if (raw.direction !== null && raw.direction !== undefined && Number.isFinite(direction)) intent.direction = clamp(direction, -360, 720);
  if (isOneOf(PITCH_STYLES, raw.pitchStyle)) intent.pitchStyle = raw.pitchStyle;
  if (isOneOf(SAFE_AREAS, raw.safeArea)) intent.safeArea = raw.safeArea;
  if (isOneOf(SHOT_TRANSITIONS, raw.transition)) intent.transition = raw.transition;
  const hold = Number(raw.hold);
  if (raw.hold !== null && raw.hold !== undefined && Number.isFinite(hold)) intent.hold = clamp(hold, 0, 3600);
  return intent;
}

/** The asset a target names: by id, else the first whose name contains the target's name. */
function assetOfTarget(target: GeographicTarget, assets: readonly SpatialAssetRecord[]): SpatialAssetRecord | undefined {
  if (typeof target.assetId === 'string' && target.assetId) return assets.find((asset) => asset.id === target.assetId);
  const name = String(target.name ?? '').toLowerCase();
  return assets.find((asset) => String(asset.name ?? '').toLowerCase().includes(name));
}

/** The centre and covering radius of the targets; null when none resolves. */
export function resolveShotTarget(targets: readonly GeographicTarget[], assets: readonly SpatialAssetRecord[]): ResolvedShotTarget | null {
  const resolved: { lon: number; lat: number; radius: number; assetId?: string }[] = [];
  for (const target of targets) {
    const asset = assetOfTarget(target, assets);
    const bounds = assetGeoBounds(asset);
    if (bounds && asset) resolved.push({ lon: bounds.centerLon, lat: bounds.centerLat, radius: bounds.radiusMeters, assetId: asset.id });
    else if (finite(target.lon) && finite(target.lat)) resolved.push({ lon: target.lon, lat: target.lat, radius: 50_000, assetId: asset?.id });
  }
  if (resolved.length === 0) return null;
  const lat = resolved.reduce((sum, target) => sum + target.lat, 0) / resolved.length;
  const toRad = Math.PI / 180;
  const sinSum = resolved.reduce((sum, target) => sum + Math.sin(target.lon * toRad), 0);
  const cosSum = resolved.reduce((sum, target) => sum + Math.cos(target.lon * toRad), 0);
  const lon = ((((Math.atan2(sinSum, cosSum) / toRad + 180) % 360) + 360) % 360) - 180;
  const centre = { lon, lat };
  const radius = Math.max(...resolved.map((target) => haversineMeters(centre, target) + target.radius));
  return {
    lon,
    lat,
    radiusMeters: clamp(radius, 1000, 18_000_000),
    assetIds: resolved.flatMap((target) => (target.assetId ? [target.assetId] : [])),
  };
}

const FRAMING_FACTORS: Record<string, number> = { close: 1.4, medium: 1.9, context: 3.4 };
const SAFE_AREA_FACTORS: Record<string, number> = { subtitle: 1.18, title: 1.12 };

/** The width-to-height ratio of an aspect id such as "9:16"; 16:9 for "fit" and unknown ids. */
export function aspectRatioOf(aspectId: string): number {
  const [width, height] = String(aspectId).split(':').map(Number);
  const ratio = width / height;
  return Number.isFinite(ratio) && height > 0 ? ratio : 16 / 9;
}

export function framingDistance(radius: number, framing: string, aspectId: string, safeArea?: string): number {
  const framingFactor = Object.hasOwn(FRAMING_FACTORS, framing) ? FRAMING_FACTORS[framing] : 2.5;
  const ratio = aspectRatioOf(aspectId);
  const portrait = ratio < 1 ? 1 / Math.max(ratio, 0.5) : 1;
  const safe = safeArea !== undefined && Object.hasOwn(SAFE_AREA_FACTORS, safeArea) ? SAFE_AREA_FACTORS[safeArea] : 1;
  return clamp(radius * framingFactor * portrait * safe, 1000, 24_000_000);
}

const pitchOfStyle = (style: string | undefined) => (style === 'top' ? -82 : style === 'low' ? -38 : -56);

/** The base distance: the intent's height when given, else the framing's distance. */
function baseDistance(intent: CameraIntent, radius: number, aspectId: string): number {
  return finite(intent.heightMeters) ? clamp(intent.heightMeters, 100, 30_000_000) : framingDistance(radius, intent.framing, aspectId, intent.safeArea);
}

/** The poses of a shot type around the base distance d, bearing b and pitch p. */
export function shotPattern(intent: CameraIntent, radius: number, aspectId: string): ShotPose[] {
  const b = normalizeHeading(finite(intent.direction) ? intent.direction : 315);
  const d = baseDistance(intent, radius, aspectId);
  const p = pitchOfStyle(intent.pitchStyle);
  const poses: [number, number, number][] = (() => {
    switch (intent.type) {
      case 'push_in':
      case 'overview_to_detail':
        return [[1.9 * d, b, p], [1.35 * d, b + 5, p], [d, b + 8, p]];
      case 'pull_out':
        return [[0.78 * d, b, p], [1.25 * d, b + 5, p], [1.9 * d, b + 8, p]];
      case 'orbit':
        return [0, 38, 76, 114, 152].map((turn): [number, number, number] => [1.08 * d, b + turn, p]);
      case 'fly_over':
        return [[1.25 * d, b - 34, p + 8], [d, b - 12, p - 5], [d, b + 12, p - 5], [1.25 * d, b + 34, p + 8]];
      case 'reveal':
        return [[1.45 * d, b, -34], [1.2 * d, b + 5, -46], [d, b + 8, p]];
      case 'drift':
        return [[d, b, p], [0.98 * d, b + 4, p], [d, b + 8, p]];
      case 'establish':
        return [[1.18 * d, b, p], [d, b, p], [0.96 * d, b + 6, p]];
      default:
        return [[d, b, p], [0.99 * d, b + 2, p]];
    }
  })();
  return poses.map(([distance, bearing, pitch]) => ({ distance, bearing: normalizeHeading(bearing), pitch }));
}

/** Speeds between consecutive keyframes, coverage of the target and the warnings they call for. */
export function analyzeShot(keyframes: readonly CameraKeyframe[], radius: number, distances: readonly number[], duration: number): ShotAnalysis {
  let maximumLinearSpeed = 0;
  let maximumAngularSpeed = 0;
  for (let i = 1; i < keyframes.length; i += 1) {
    const a = keyframes[i - 1];
    const b = keyframes[i];
    const dt = Math.max(0.1, b.time - a.time);
    const linear = Math.hypot(haversineMeters(a, b), Math.abs(b.height - a.height)) / dt;
    const turn = Math.abs((((b.heading - a.heading + 540) % 360) + 360) % 360 - 180);
    const angular = Math.hypot(turn, Math.abs(b.pitch - a.pitch)) / dt;
    maximumLinearSpeed = Math.max(maximumLinearSpeed, linear);
    maximumAngularSpeed = Math.max(maximumAngularSpeed, angular);
  }
  const nearest = distances.length > 0 ? Math.min(...distances) : 1;
  const estimatedTargetCoverage = clamp((2 * radius) / Math.max(1, nearest), 0, 1);
  const warnings: string[] = [];
  if (estimatedTargetCoverage > 0.88) warnings.push('目标构图过满，边界可能接近画面边缘');
  if (estimatedTargetCoverage < 0.18) warnings.push('目标在画面中的占比可能过小');
  if (maximumAngularSpeed > 35) warnings.push('镜头角速度偏高');
  if (maximumLinearSpeed > 2_500_000) warnings.push('镜头移动速度偏高');
  return {
    estimatedTargetCoverage,
    maximumLinearSpeed,
    maximumAngularSpeed,
    durationValid: duration >= 0.5,
    continuityPassed: maximumAngularSpeed <= 45,
    warnings,
  };
}

/** The first target asset, in target order, that has source text: the route of a route-follow shot. */
function routeAsset(targets: readonly GeographicTarget[], assets: readonly SpatialAssetRecord[]) {
  for (const target of targets) {
    const asset = assetOfTarget(target, assets);
    if (asset && typeof asset.sourceText === 'string' && asset.sourceText) return asset;
  }
  return undefined;
}

export function solveCameraShot(request: CameraShotRequest, context: CameraShotSolveContext): SolvedCameraShot | null {
  const createId = context.createId ?? (() => crypto.randomUUID());
  const target = resolveShotTarget(request.targets, context.assets);
  if (!target) return null;
  const total = context.timelineDuration;
  const start = roundToTenth(clamp(finite(request.start) ? request.start : 0, 0, total));
  const duration = roundToTenth(clamp(finite(request.duration) ? request.duration : 0.5, 0.5, Math.max(0.5, total - start)));
  const { intent } = request;
  let frames: CameraKeyframe[];
  let distances: number[];
  let targetAssetIds = target.assetIds;
  if (intent.type === 'route_follow') {
    const asset = routeAsset(request.targets, context.assets);
    const route = routeOfAsset(asset);
    if (!asset || route.length < 2) return null;
    const distance = finite(intent.heightMeters)
      ? clamp(intent.heightMeters, 100, 30_000_000)
      : framingDistance(target.radiusMeters, intent.framing, context.aspectRatio, intent.safeArea);
    const build = context.buildRouteFollowKeyframes ?? buildRouteFollowKeyframes;
    const options: RouteFollowOptions = {
      distanceMeters: distance,
      pitch: pitchOfStyle(intent.pitchStyle),
      solveLookAtCameraFrame: context.solveLookAtCameraFrame,
      ...(finite(intent.hold) ? { hold: intent.hold } : {}),
      ...(isOneOf(SHOT_TRANSITIONS, intent.transition) ? { transition: intent.transition } : {}),
    };
    frames = build(start, duration, route, request.name, options, createId);
    distances = frames.map(() => distance);
    targetAssetIds = [asset.id];
  } else {
    const poses = shotPattern(intent, target.radiusMeters, context.aspectRatio);
    const hold = clamp(finite(intent.hold) ? intent.hold : 0, 0, Math.max(0, duration - 0.5));
    const movement = Math.max(0.5, duration - hold);
    const last = poses.length - 1;
    frames = [];
    distances = poses.map((pose) => pose.distance);
    poses.forEach((pose, i) => {
      const solved = context.solveLookAtCameraFrame(target.lon, target.lat, pose.distance, pose.bearing, pose.pitch);
      if (!solved) return;
      frames.push({
        id: createId(),
        name: `${request.name} ${i + 1}`,
        time: roundToTenth(start + movement * (last === 0 ? 0 : i / last)),
        lon: solved.lon,
        lat: solved.lat,
        height: solved.height,
        heading: solved.heading,
        pitch: solved.pitch,
        roll: 0,
        easing: 'linear',
        hold: i === last ? hold : 0,
        transition: i === 0 ? (intent.transition === 'flyTo' || intent.transition === 'cut' ? intent.transition : 'smooth') : 'smooth',
      });
    });
  }
  if (frames.length === 0) return null;
  const shot = {
    id: request.id || createId(),
    ...(request.storyboardShotId !== undefined ? { storyboardShotId: request.storyboardShotId } : {}),
    name: request.name,
    start,
    duration,
    targetAssetIds,
    intent: structuredClone(intent),
    keyframeIds: frames.map((frame) => frame.id),
    analysis: analyzeShot(frames, target.radiusMeters, distances, duration),
  };
  return { shot, frames, target };
}
