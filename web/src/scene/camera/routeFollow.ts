// The chase camera along a route: camera keyframes that trail a target moving
// along the longest line of an overlay clip's GeoJSON, with the height and the
// distance chosen from the route's length.
import type { OverlayAnimation, OverlayAssetRecord } from '../../model/timeline/overlayCatalogue';
import { defaultOverlayAnimation, parseAssetGeoJson } from '../../model/timeline/overlayCatalogue';
import type { Line, Position } from '../../model/geojson';
import { initialBearing, lineLengthMeters, longestLine, pointAlongLine } from '../../model/geojson';
import { clamp, normalizeHeading, roundToTenth } from '../../model/numeric';
import type { CameraKeyframe, KeyframeTransition } from '../../model/keyframes';

/** A camera frame that looks at a target, as the assistant's look-at solver answers it. */
export interface LookAtFrame {
  lon: number;
  lat: number;
  height: number;
  heading: number;
  pitch: number;
}

export type LookAtSolver = (lon: number, lat: number, distance: number, bearing: number, pitch: number) => LookAtFrame | null | undefined;

export interface RouteFollowOptions {
  distanceMeters?: number;
  hold?: number;
  transition?: KeyframeTransition;
  pitch?: number;
  solveLookAtCameraFrame?: LookAtSolver;
}

/** Route length in metres -> camera height in metres, interpolated between rows. */
const ROUTE_HEIGHT_TABLE: readonly (readonly [number, number])[] = [
  [100, 80],
  [500, 140],
  [1_500, 260],
  [4_000, 460],
  [10_000, 850],
  [25_000, 1_500],
  [70_000, 3_100],
  [160_000, 5_800],
];

const MIN_KEYS = 8;
const MAX_KEYS = 36;
const SECONDS_PER_KEY = 0.8;
const METRES_PER_KEY = 900;
const BEARING_WINDOW = 0.035;
const DEFAULT_PITCH = -56;
const METRES_PER_DEGREE_LON = 111_320;
const METRES_PER_DEGREE_LAT = 110_540;
/** The look-at solver's latitude limit; the fallback offset keeps to it too. */
const MAX_CAMERA_LATITUDE = 85;

export function routeHeightForLength(length: number): number {
  const rows = ROUTE_HEIGHT_TABLE;
  if (!(length > rows[0][0])) return rows[0][1];
  for (let i = 1; i < rows.length; i += 1) {
    const [l1, h1] = rows[i];
    if (length <= l1) {
      const [l0, h0] = rows[i - 1];
      return h0 + ((length - l0) / (l1 - l0)) * (h1 - h0);
    }
  }
  return rows[rows.length - 1][1];
}

const degrees = (radians: number) => (radians * 180) / Math.PI;
const sameBearingPoint = (a: Position, b: Position) => a[0] === b[0] && a[1] === b[1];

function routeBearing(route: Line, u: number): number {
  const from = pointAlongLine(route, Math.max(0, u - BEARING_WINDOW));
  const to = pointAlongLine(route, Math.min(1, u + BEARING_WINDOW));
  const [a, b] = from && to && !sameBearingPoint(from, to) ? [from, to] : [route[0], route[route.length - 1]];
  return normalizeHeading(degrees(initialBearing(a, b)));
}

/** The longitude brought back into [-180, 180). */
function wrapLongitude(lon: number): number {
  return ((((lon + 180) % 360) + 360) % 360) - 180;
}

/**
 * The target moved `distance` metres towards the bearing. The latitude is held
 * within the solver's limits first, so a route at or through a pole still
 * gives a finite position rather than dividing by a cosine near zero.
 */
function offsetPosition([lon, lat]: Position, distance: number, bearingDegrees: number): Position {
  const b = (bearingDegrees * Math.PI) / 180;
  const baseLat = clamp(lat, -MAX_CAMERA_LATITUDE, MAX_CAMERA_LATITUDE);
  const cosLat = Math.cos((baseLat * Math.PI) / 180);
  return [
    wrapLongitude(lon + (distance * Math.sin(b)) / (METRES_PER_DEGREE_LON * cosLat)),
    clamp(baseLat + (distance * Math.cos(b)) / METRES_PER_DEGREE_LAT, -MAX_CAMERA_LATITUDE, MAX_CAMERA_LATITUDE),
  ];
}

/** Keyframes of a chase camera along the route, in time order; touches no project state. */
export function buildRouteFollowKeyframes(
  start: number,
  duration: number,
  route: Line,
  namePrefix: string,
  options: RouteFollowOptions = {},
  createId: () => string = () => crypto.randomUUID(),
): CameraKeyframe[] {
  if (route.length === 0) return [];
  const length = lineLengthMeters(route);
  const count = Math.round(clamp(Math.max(Math.ceil(duration / SECONDS_PER_KEY) + 1, Math.ceil(length / METRES_PER_KEY) + 1, MIN_KEYS), MIN_KEYS, MAX_KEYS));
  const baseHeight = Math.round(routeHeightForLength(length));
  const baseDistance = Math.round(clamp(baseHeight * 0.42, 80, 2600));
  const h = clamp(options.distanceMeters ?? baseHeight, 100, 30_000_000);
  const hold = clamp(options.hold ?? 0, 0, Math.max(0, duration - 0.5));
  const travel = Math.max(0.5, duration - hold);
  const pitchOption = options.pitch ?? DEFAULT_PITCH;
  const keys: CameraKeyframe[] = [];
  for (let k = 0; k < count; k += 1) {
    const u = k / Math.max(1, count - 1);
    const target = pointAlongLine(route, u) ?? route[0];
    const bearing = routeBearing(route, u);
    const behind = normalizeHeading(bearing + 180);
    const solved = options.solveLookAtCameraFrame?.(target[0], target[1], h, behind, pitchOption) ?? null;
    const dist = Math.max(baseDistance, h * 0.42);
    const position: Position = solved ? [solved.lon, solved.lat] : offsetPosition(target, dist, behind);
    keys.push({
      id: createId(),
      time: roundToTenth(start + travel * u),
      name: `${namePrefix} ${k + 1}`,
      lon: position[0],
      lat: position[1],
      height: solved ? solved.height : h,
      heading: solved ? solved.heading : normalizeHeading(degrees(initialBearing(position, target))),
      pitch: solved ? solved.pitch : clamp(-degrees(Math.atan2(Math.max(50, h - 120), Math.max(1, dist))), -72, -28),
      roll: 0,
      easing: 'linear',
      hold: k === count - 1 ? hold : 0,
      transition: k === 0 ? (options.transition ?? 'smooth') : 'smooth',
    });
  }
  return keys;
}

export interface RouteClip {
  assetId?: unknown;
  start: number;
  duration: number;
  animation?: OverlayAnimation;
}

/** The longest line of the asset's GeoJSON; empty without an asset or a text that parses. */
export function routeOfAsset(asset: OverlayAssetRecord | undefined): Line {
  const parsed = parseAssetGeoJson(asset);
  return parsed === null ? [] : longestLine(parsed);
}

/** The longest line of the clip's asset; empty without an asset or a text that parses. */
export function routeOfClip(assets: readonly OverlayAssetRecord[], clip: { assetId?: unknown }): Line {
  return routeOfAsset(typeof clip.assetId === 'string' ? assets.find((a) => a.id === clip.assetId) : undefined);
}

export function isRouteClip(assets: readonly OverlayAssetRecord[], clip: { assetId?: unknown } | null | undefined): boolean {
  return Boolean(clip) && routeOfClip(assets, clip as { assetId?: unknown }).length >= 2;
}

export function followPathForClip(clip: RouteClip, route: Line, createId?: () => string): CameraKeyframe[] {
  return buildRouteFollowKeyframes(clip.start, clip.duration, route, 'Follow', {}, createId);
}

/** The clip's animation becomes the route trace, its other animation fields kept. */
export function applyRouteTraceAnimation(clip: RouteClip): void {
  clip.animation = { ...(clip.animation ?? defaultOverlayAnimation()), preset: 'route-trace', speed: 1, intensity: 0.72 };
}
