// The assistant's camera placement: complete keyframes from a target and a
// few intentions, never from camera positions the model would have to judge.
// A target is a point, an asset's extent or, failing both, what the camera
// looks at now; a fallback places the camera around the most relevant asset.
import type { CameraKeyframe, CameraPose, KeyframeTransition } from '../../model/keyframes';
import { clamp, normalizeHeading, normalizeRoll, roundToTenth } from '../../model/numeric';
import type { AiAgentSession } from '../registry/editorCommand';
import { assetGeoBounds, destinationPoint, initialBearingDegrees, type SpatialAssetRecord } from './geoMaths';
import type { LookAtSolver } from './lookAtSolver';

export type CameraMoveKind = 'establish' | 'push_in' | 'pull_out' | 'orbit' | 'fly_over' | 'reveal';
export type ShotScale = 'near' | 'medium' | 'wide';

/** The members of a normalised assistant action that the camera operations read. */
export interface CameraAction {
  time?: number;
  name?: string;
  lon?: number;
  lat?: number;
  height?: number;
  heading?: number;
  pitch?: number;
  roll?: number;
  easing?: string;
  hold?: number;
  transition?: string;
  targetLon?: number;
  targetLat?: number;
  assetId?: string;
  assetName?: string;
  distance?: number;
  bearing?: number;
  move?: CameraMoveKind;
  start?: number;
  duration?: number;
  scale?: ShotScale;
  heightMeters?: number;
  direction?: number;
}

export type CameraSnapshot = CameraPose;

interface Target {
  lon: number;
  lat: number;
  radiusMeters: number;
}

export interface CameraToolsDeps {
  assets: SpatialAssetRecord[];
  keyframes: readonly CameraKeyframe[];
  overlayTracks: readonly { clips: readonly { assetId?: unknown }[] }[];
  getCurrentTimelineTime(): number;
  /** The selected overlay clip's asset id when an overlay clip is selected; undefined when something else is. */
  getSelectedOverlayAssetId(): string | null | undefined;
  getTimelineDuration(): number;
  getCurrentCameraSnapshot(): CameraSnapshot;
  resolveAiAssetId(assetId: string | undefined, assetName: string | undefined, kind?: 'spatial' | 'audio' | 'any'): string;
  resolveKeyframeTime(time: number): number;
  solveLookAtCameraFrame: LookAtSolver;
  createId?(): string;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const pick = (...values: (number | undefined)[]) => values.find(finite);

/** flyTo and cut are kept; anything else is smooth. */
export function normalizeKeyframeTransition(value: unknown): KeyframeTransition {
  return value === 'flyTo' || value === 'cut' ? value : 'smooth';
}

const MOVE_LABELS: Record<CameraMoveKind, string> = {
  establish: 'Establish',
  push_in: 'Push',
  pull_out: 'Pull',
  orbit: 'Orbit',
  fly_over: 'Flyover',
  reveal: 'Reveal',
};

export const cameraMoveLabel = (move: CameraMoveKind) => MOVE_LABELS[move];

const SCALE_FACTORS: Record<ShotScale, number> = { near: 1.15, medium: 2, wide: 3.2 };

/** Distance factors of each move: with a given height h, and from the target radius r. */
const MOVE_DISTANCES: Record<CameraMoveKind, { height: number[]; radius: number[] }> = {
  establish: { height: [1, 0.98, 1], radius: [2.6, 1.9, 1.45] },
  push_in: { height: [1.35, 1, 0.68], radius: [2.2, 1.25, 0.72] },
  pull_out: { height: [0.68, 1, 1.42], radius: [0.72, 1.35, 2.35] },
  orbit: { height: [1, 0.98, 1, 1.02, 1], radius: [1.15, 1.08, 1.12, 1.16, 1.15] },
  fly_over: { height: [1.18, 1, 1, 1.18], radius: [1.7, 1.18, 1.18, 1.7] },
  reveal: { height: [1.25, 1.08, 1], radius: [1.75, 1.45, 1.05] },
};

/** The camera distances of a move, in metres. */
export function cameraMoveDistances(move: CameraMoveKind, radius: number, heightMeters: number | undefined, scale: ShotScale = 'medium'): number[] {
  if (finite(heightMeters) && heightMeters > 0) {
    const h = clamp(heightMeters, 500, 24_000_000);
    return MOVE_DISTANCES[move].height.map((factor) => factor * h);
  }
  const r = clamp(radius * SCALE_FACTORS[scale], 8000, 18_000_000);
  return MOVE_DISTANCES[move].radius.map((factor) => factor * r);
}

/** Bearings and pitches of a move's keyframes from the main direction D. */
export function cameraMovePoses(move: CameraMoveKind, direction: number, count: number): { bearing: number; pitch: number }[] {
  const poses = Array.from({ length: count }, (_, n) => {
    switch (move) {
      case 'establish':
        return { bearing: direction + 8 * n, pitch: [-60, -56, -52][n] };
      case 'orbit':
        return { bearing: direction + 32 * n, pitch: -55 };
      case 'fly_over':
        return { bearing: direction + [-28, -10, 12, 30][n], pitch: [-50, -62, -62, -50][n] };
      case 'reveal':
        return { bearing: direction + 5 * n, pitch: [-34, -46, -58][n] };
      default:
        return { bearing: direction + 8 * n, pitch: -55 };
    }
  });
  return poses.map((pose) => ({ bearing: normalizeHeading(pose.bearing), pitch: pose.pitch }));
}

export function cameraTools(deps: CameraToolsDeps) {
  const createId = deps.createId ?? (() => crypto.randomUUID());
  const findAsset = (id: unknown) => deps.assets.find((asset) => asset.id === id);

  /** The selected overlay clip's asset; else the first overlay clip's asset that exists; else the first non-audio asset. */
  function getMostRelevantSpatialAsset(): SpatialAssetRecord | undefined {
    const selected = deps.getSelectedOverlayAssetId();
    if (selected !== undefined) return selected === null ? undefined : findAsset(selected);
    for (const track of deps.overlayTracks) {
      for (const clip of track.clips) {
        const asset = findAsset(clip.assetId);
        if (asset) return asset;
      }
    }
    return deps.assets.find((asset) => asset.kind !== 'audio');
  }

  /** The first candidate asset with an extent, tried in order. */
  function extentOf(candidates: (() => SpatialAssetRecord | undefined)[]) {
    for (const candidate of candidates) {
      const bounds = assetGeoBounds(candidate());
      if (bounds) return bounds;
    }
    return null;
  }

  function assetTarget(action: CameraAction, session: AiAgentSession, minRadius: number, maxRadius: number): Target | null {
    const bounds = extentOf([
      () => {
        const id = deps.resolveAiAssetId(action.assetId, action.assetName, 'spatial');
        return id ? findAsset(id) : undefined;
      },
      () => session.generatedAssets[0],
      getMostRelevantSpatialAsset,
    ]);
    if (!bounds) return null;
    return {
      lon: clamp(bounds.centerLon, -180, 180),
      lat: clamp(bounds.centerLat, -85, 85),
      radiusMeters: clamp(bounds.radiusMeters, minRadius, maxRadius),
    };
  }

  function pointTarget(action: CameraAction): Target | null {
    if (!finite(action.targetLon) || !finite(action.targetLat)) return null;
    return { lon: clamp(action.targetLon, -180, 180), lat: clamp(action.targetLat, -85, 85), radiusMeters: 220_000 };
  }

  function lookAtTarget(action: CameraAction, session: AiAgentSession): Target {
    const target = pointTarget(action) ?? assetTarget(action, session, 12_000, 9_000_000);
    if (target) return target;
    const camera = deps.getCurrentCameraSnapshot();
    return { lon: camera.lon, lat: camera.lat, radiusMeters: Math.max(80_000, camera.height * 0.35) };
  }

  function cameraMoveTarget(action: CameraAction, session: AiAgentSession): Target | null {
    return pointTarget(action) ?? assetTarget(action, session, 15_000, 12_000_000);
  }

  /** A placement around the newest generated or most relevant asset; the current view without one. */
  function fallbackCameraPose(session: AiAgentSession, time: number): CameraSnapshot & { time?: number } {
    const bounds = extentOf([() => session.generatedAssets[0], getMostRelevantSpatialAsset]);
    if (!bounds) return deps.getCurrentCameraSnapshot();
    const k = session.cameraFallbackIndex / 4;
    session.cameraFallbackIndex += 1;
    const radius = bounds.radiusMeters;
    const centre = { lon: bounds.centerLon, lat: bounds.centerLat };
    const bearing = 315 - 42 * k;
    const offset = clamp(radius * (0.28 - 0.035 * k), 0.12 * radius, 0.32 * radius);
    const position = destinationPoint(centre, bearing, offset);
    return {
      time,
      lon: position.lon,
      lat: position.lat,
      height: clamp(radius * (2.8 - 0.32 * k), 18_000, 3_800_000),
      heading: initialBearingDegrees(position, centre),
      pitch: clamp(-58 + 3 * k, -70, -42),
      roll: 0,
    };
  }

  const keyframeTime = (action: CameraAction) => deps.resolveKeyframeTime(action.time ?? deps.getCurrentTimelineTime());
  const holdOf = (action: CameraAction) => clamp(action.hold ?? 0, 0, 3600);
  const nameOr = (action: CameraAction, fallback: string) => action.name?.trim() || fallback;

  function createAiCameraKeyframe(action: CameraAction, session: AiAgentSession): CameraKeyframe | null {
    const fallback = fallbackCameraPose(session, action.time ?? deps.getCurrentTimelineTime());
    const lon = pick(action.lon, fallback.lon);
    const lat = pick(action.lat, fallback.lat);
    if (lon === undefined || lat === undefined) return null;
    return {
      id: createId(),
      time: keyframeTime(action),
      name: nameOr(action, `AI Camera ${deps.keyframes.length + 1}`),
      lon: clamp(lon, -180, 180),
      lat: clamp(lat, -85, 85),
      height: clamp(pick(action.height, fallback.height) ?? 900_000, 20, 50_000_000),
      heading: normalizeHeading(pick(action.heading, fallback.heading) ?? 0),
      pitch: clamp(pick(action.pitch, fallback.pitch) ?? -45, -89, 10),
      roll: normalizeRoll(pick(action.roll) ?? 0),
      easing: action.easing === 'linear' ? 'linear' : 'easeInOutCubic',
      hold: holdOf(action),
      transition: normalizeKeyframeTransition(action.transition),
    };
  }

  function createLookAtTargetKeyframe(action: CameraAction, session: AiAgentSession): CameraKeyframe | null {
    const target = lookAtTarget(action, session);
    const k = session.cameraFallbackIndex / 4;
    session.cameraFallbackIndex += 1;
    const time = keyframeTime(action);
    const distance = clamp(pick(action.distance) ?? target.radiusMeters * (2.6 - 0.35 * Math.min(k, 1)), 800, 50_000_000);
    const bearing = normalizeHeading(pick(action.bearing) ?? 315 - 34 * k);
    const pitch = clamp(pick(action.pitch) ?? -55, -85, -20);
    const pose = deps.solveLookAtCameraFrame(target.lon, target.lat, distance, bearing, pitch);
    if (!pose) return null;
    return {
      id: createId(),
      time,
      name: nameOr(action, `AI Focus ${deps.keyframes.length + 1}`),
      ...pose,
      roll: 0,
      easing: action.easing === 'easeInOutCubic' ? 'easeInOutCubic' : 'linear',
      hold: holdOf(action),
      transition: normalizeKeyframeTransition(action.transition),
    };
  }

  function createAiCameraMove(action: CameraAction, session: AiAgentSession): CameraKeyframe[] {
    const target = cameraMoveTarget(action, session);
    if (!target) return [];
    const move = action.move ?? 'establish';
    const total = deps.getTimelineDuration();
    const start = roundToTenth(clamp(pick(action.start) ?? deps.getCurrentTimelineTime(), 0, total));
    const duration = roundToTenth(clamp(pick(action.duration) ?? Math.min(8, Math.max(4, total - start)), 1.2, 120));
    const direction = normalizeHeading(pick(action.direction) ?? 315);
    const distances = cameraMoveDistances(move, target.radiusMeters, action.heightMeters, action.scale);
    const poses = cameraMovePoses(move, direction, distances.length);
    const base = nameOr(action, cameraMoveLabel(move));
    const last = distances.length - 1;
    const keyframes: CameraKeyframe[] = [];
    distances.forEach((distance, n) => {
      const fraction = last === 0 ? 0 : n / last;
      const pose = deps.solveLookAtCameraFrame(target.lon, target.lat, distance, poses[n].bearing, poses[n].pitch);
      if (!pose) return;
      keyframes.push({
        id: createId(),
        time: roundToTenth(start + duration * fraction),
        name: `${base} ${n + 1}`,
        ...pose,
        roll: 0,
        easing: 'linear',
        hold: n === last ? holdOf(action) : 0,
        transition: n === 0 ? normalizeKeyframeTransition(action.transition) : 'smooth',
      });
    });
    return keyframes;
  }

  return {
    createAiCameraKeyframe,
    createLookAtTargetKeyframe,
    createAiCameraMove,
    getCurrentCameraSnapshot: () => deps.getCurrentCameraSnapshot(),
    getMostRelevantSpatialAsset,
    solveLookAtCameraFrame: deps.solveLookAtCameraFrame,
  };
}

export type CameraTools = ReturnType<typeof cameraTools>;
