// Moves the viewer's camera for the camera path and the keyframes: instant
// jumps (every sampled frame), flights to a keyframe and to the global view;
// moves the playhead with the time-dependent scene; keeps the camera readout.
import type * as CesiumTypes from 'cesium';
import { clamp, easeInOutCubic, normalizeRoll } from '../../model/numeric';
import type { SelectedItem } from '../../model/timeline/timelineModel';
import type { CameraKeyframe, CameraPose } from '../../model/keyframes';

const DEGREES = 180 / Math.PI;
const RADIANS = Math.PI / 180;

export const GLOBAL_VIEW_HEIGHT = 18_000_000;
export const GLOBAL_VIEW_FLIGHT_SECONDS = 1.1;
export const READOUT_INTERVAL_MS = 180;

/** The camera's current pose in keyframe units (degrees and metres). */
export function readCameraPose(viewer: Pick<CesiumTypes.Viewer, 'camera'>): CameraPose {
  const { camera } = viewer;
  const position = camera.positionCartographic;
  return {
    lon: position.longitude * DEGREES,
    lat: position.latitude * DEGREES,
    height: position.height,
    heading: camera.heading * DEGREES,
    pitch: camera.pitch * DEGREES,
    roll: normalizeRoll(camera.roll * DEGREES),
  };
}

export function globalViewTarget(language: string): { lon: number; lat: number } {
  return language === 'en' ? { lon: -98, lat: 39 } : { lon: 104, lat: 35 };
}

/** Where the global view puts the camera: straight down from high above its centre. */
interface GlobalView {
  destination: CesiumTypes.Cartesian3;
  orientation: { heading: number; pitch: number; roll: number };
}

export function formatCameraReadout(lat: number, lon: number, height: number, locale?: string): string {
  return `${lat.toFixed(3)} lat / ${lon.toFixed(3)} lon / ${Math.round(height).toLocaleString(locale)} m`;
}

export interface CameraViewDeps {
  viewer: CesiumTypes.Viewer;
  getTimelineDuration(): number;
  setCurrentTimelineTime(t: number): void;
  /** Moves the timeline's playhead marker, when the shell draws one apart from the store. */
  syncTimelinePlayheadUi?(t: number): void;
  updateOverlayVisibility(t: number): void;
  updateSceneEffects(t: number): void;
  syncPreviewAudioAtTime(t: number): void;
  setSelectedItem(item: SelectedItem | null): void;
  getActiveLanguage(): string;
  cancelSceneDrawing(): void;
  stopPreview(): void;
  resetAllWeatherParticleSystems(): void;
  setStatus(text: string): void;
  setCameraReadout(text: string): void;
  /** Page clock in milliseconds; `performance.now` by default. */
  now?(): number;
  locale?: string;
}

export function cameraView(deps: CameraViewDeps) {
  const { viewer } = deps;
  const now = deps.now ?? (() => performance.now());
  let lastReadout = 0;
  // One position and one orientation, reused by every instant jump.
  const destination = {} as CesiumTypes.Cartesian3;
  const orientation = { heading: 0, pitch: 0, roll: 0 };
  // The global view a flight is still on its way to.
  let globalViewUnderWay: GlobalView | null = null;

  function updateTimelinePlayhead(t: number): void {
    const p = clamp(t, 0, deps.getTimelineDuration());
    deps.setCurrentTimelineTime(p);
    deps.syncTimelinePlayheadUi?.(p);
    deps.updateOverlayVisibility(p);
    deps.updateSceneEffects(p);
    deps.syncPreviewAudioAtTime(p);
  }

  function setCameraView(pose: CameraPose): void {
    Cesium.Cartesian3.fromDegrees(pose.lon, pose.lat, pose.height, undefined, destination);
    orientation.heading = pose.heading * RADIANS;
    orientation.pitch = pose.pitch * RADIANS;
    orientation.roll = pose.roll * RADIANS;
    viewer.camera.setView({ destination, orientation });
  }

  function applyCameraKeyframe(key: CameraKeyframe, seconds: number): void {
    deps.setSelectedItem({ type: 'camera-keyframe', id: key.id });
    updateTimelinePlayhead(key.time);
    viewer.camera.flyTo({
      destination: Cesium.Cartesian3.fromDegrees(key.lon, key.lat, key.height),
      orientation: Cesium.HeadingPitchRoll.fromDegrees(key.heading, key.pitch, key.roll),
      duration: seconds,
      easingFunction: key.easing === 'linear' ? (u: number) => u : easeInOutCubic,
    });
  }

  function resetToGlobalView(): void {
    deps.cancelSceneDrawing();
    deps.stopPreview();
    deps.resetAllWeatherParticleSystems();
    const { lon, lat } = globalViewTarget(deps.getActiveLanguage());
    const view: GlobalView = {
      destination: Cesium.Cartesian3.fromDegrees(lon, lat, GLOBAL_VIEW_HEIGHT),
      orientation: { heading: 0, pitch: -Math.PI / 2, roll: 0 },
    };
    const landed = () => {
      if (globalViewUnderWay === view) globalViewUnderWay = null;
    };
    // Noted before the flight starts: a camera already there completes it at once.
    globalViewUnderWay = view;
    viewer.camera.flyTo({ ...view, duration: GLOBAL_VIEW_FLIGHT_SECONDS, complete: landed, cancel: landed });
    deps.setStatus('Global view');
  }

  /**
   * Ends the camera's flight at once: a flight to the global view lands there,
   * any other flight stops where it is.
   */
  function settleFlight(): void {
    const view = globalViewUnderWay;
    globalViewUnderWay = null;
    viewer.camera.cancelFlight();
    if (view) viewer.camera.setView(view);
  }

  function updateCameraReadout(): void {
    const time = now();
    if (time - lastReadout < READOUT_INTERVAL_MS) return;
    lastReadout = time;
    const position = viewer.camera.positionCartographic;
    deps.setCameraReadout(formatCameraReadout(position.latitude * DEGREES, position.longitude * DEGREES, position.height, deps.locale));
  }

  return {
    setCameraView,
    applyCameraKeyframe,
    resetToGlobalView,
    settleFlight,
    updateTimelinePlayhead,
    updateCameraReadout,
    readCameraPose: () => readCameraPose(viewer),
  };
}

export type CameraView = ReturnType<typeof cameraView>;
