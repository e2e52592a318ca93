// Where the globe's camera would stand to look at a point from a bearing,
// pitch and distance. CesiumJS's own look-at answers it: the camera is pointed
// at the east-north-up frame of the point, its pose is read, and the user's
// view is put back before returning, so solving never moves what they see.
import type * as CesiumTypes from 'cesium';
import { readCameraPose } from '../../scene/camera/cameraView';
import type { CameraPose } from '../../model/keyframes';
import { clamp, normalizeHeading } from '../../model/numeric';

const RADIANS = Math.PI / 180;

/** A solved camera position and orientation, degrees and metres. */
export interface LookAtPose {
  lon: number;
  lat: number;
  height: number;
  heading: number;
  pitch: number;
}

export type LookAtSolver = (lon: number, lat: number, distance: number, bearing: number, pitch: number) => LookAtPose | null;

export interface LookAtSolverDeps {
  viewer: { camera: CesiumTypes.Camera };
  /** Puts the camera at a pose (the camera view's setCameraView). */
  setCameraView(pose: CameraPose): void;
  warn?(message: string, error: unknown): void;
}

export function lookAtSolver(deps: LookAtSolverDeps): LookAtSolver {
  const warn = deps.warn ?? ((message: string, error: unknown) => console.warn(message, error));
  return (lon, lat, distance, bearing, pitch) => {
    const { camera } = deps.viewer;
    const before = readCameraPose(deps.viewer);
    try {
      const frame = Cesium.Transforms.eastNorthUpToFixedFrame(Cesium.Cartesian3.fromDegrees(lon, lat, 0));
      camera.lookAtTransform(frame, new Cesium.HeadingPitchRange(bearing * RADIANS, pitch * RADIANS, distance));
      const pose = readCameraPose(deps.viewer);
      if (![pose.lon, pose.lat, pose.height, pose.heading, pose.pitch].every(Number.isFinite)) throw new Error('The look-at pose is not finite');
      return {
        lon: clamp(pose.lon, -180, 180),
        lat: clamp(pose.lat, -85, 85),
        height: clamp(pose.height, 20, 50_000_000),
        heading: normalizeHeading(pose.heading),
        pitch: clamp(pose.pitch, -89, 10),
      };
    } catch (error) {
      warn('AI look-at camera solve failed', error);
      return null;
    } finally {
      camera.lookAtTransform(Cesium.Matrix4.IDENTITY);
      deps.setCameraView(before);
    }
  };
}
