// Turns the camera into keyframes and edits the keyframe list as a whole:
// capture, the Space toggle, delete, even re-timing, the camera path display
// and auto-sync (a hand-moved camera rewrites the selected keyframe).
import type * as CesiumTypes from 'cesium';
import { isTypingTarget } from '../../dom/typingTarget';
import { clamp, formatTimecode, roundToTenth } from '../../model/numeric';
import type { SelectedItem, SelectedItemType } from '../../model/timeline/timelineModel';
import { type RestWatchedCamera, type RestWatchedScene, watchCameraRest } from './cameraRest';
import type { CameraKeyframe, CameraPose, KeyframeEasing } from '../../model/keyframes';

export const DEFAULT_SYNC_SUPPRESSION_MS = 450;
const KEY_MATCH_SECONDS = 0.05;

export interface KeyframeControllerDeps {
  keyframes: CameraKeyframe[];
  getCurrentTimelineTime(): number;
  setCurrentTimelineTime(t: number): void;
  getTimelineDuration(): number;
  resolveKeyframeTime(t: number): number;
  /** The selected keyframe when the selection is one, else null. */
  getSelectedKeyframe(): CameraKeyframe | null;
  setSelectedItem(item: SelectedItem | null): void;
  isCameraTrackSelected(): boolean;
  isSelected(type: SelectedItemType, id: string): boolean;
  sortKeyframes(): void;
  renderTimeline(): void;
  renderInspector(): void;
  refreshExportSummary(): void;
  updateTimelinePlayhead(t: number): void;
  setCameraAtTime(t: number): void;
  setStatus(text: string): void;
  markProjectChanged(label: string): void;
  readCameraPose(): CameraPose;
  getSelectedEasing(): KeyframeEasing;
  /** When given, decides alone whether auto-sync is blocked. */
  isCameraKeyframeAutoSyncBlocked?(): boolean;
  isPreviewing?(): boolean;
  isApplyingProject?(): boolean;
  /** True while an export runs. */
  isExporting?(): boolean;
  setCameraPathVisible(visible: boolean): void;
  /** The globe's entities (the camera path) and its render request. */
  viewer: {
    entities: { add(entity: CesiumTypes.Entity.ConstructorOptions): CesiumTypes.Entity; remove(entity: CesiumTypes.Entity): boolean };
    scene: { requestRender(): void };
  };
  createId?(): string;
  now?(): number;
}

/** Significant pose change, against the key's stored pose. */
export function poseChanged(key: CameraPose, pose: CameraPose): boolean {
  return (
    Math.abs(pose.lon - key.lon) > 0.000001 ||
    Math.abs(pose.lat - key.lat) > 0.000001 ||
    Math.abs(pose.height - key.height) > 0.1 ||
    Math.abs(pose.heading - key.heading) > 0.01 ||
    Math.abs(pose.pitch - key.pitch) > 0.01 ||
    Math.abs(pose.roll - key.roll) > 0.01
  );
}

/** Plain decimal without trailing zeros: 2.3, 12. */
function plainSeconds(t: number): string {
  return String(roundToTenth(t));
}

function isSpaceKey(event: KeyboardEvent): boolean {
  return event.key === ' ' || event.code === 'Space';
}

export function keyframeController(deps: KeyframeControllerDeps) {
  const { keyframes } = deps;
  const now = deps.now ?? (() => performance.now());
  const isExporting = deps.isExporting ?? (() => false);
  const createId = deps.createId ?? (() => crypto.randomUUID());
  let editIntent = false;
  let suppressUntil = 0;
  let pathVisible = false;
  let pathEntities: CesiumTypes.Entity[] = [];

  const refreshViews = () => {
    deps.sortKeyframes();
    deps.renderTimeline();
    deps.renderInspector();
    deps.refreshExportSummary();
  };

  function createCameraKeyframeAtTime(time: number): CameraKeyframe {
    const key: CameraKeyframe = {
      id: createId(),
      time,
      name: `Shot ${keyframes.length + 1}`,
      ...deps.readCameraPose(),
      easing: deps.getSelectedEasing(),
      hold: 0,
      transition: 'smooth',
    };
    keyframes.push(key);
    deps.sortKeyframes();
    return key;
  }

  function captureCurrentCamera(): CameraKeyframe {
    const time = deps.resolveKeyframeTime(deps.getCurrentTimelineTime());
    const key = createCameraKeyframeAtTime(time);
    deps.setSelectedItem({ type: 'camera-keyframe', id: key.id });
    refreshViews();
    deps.updateTimelinePlayhead(key.time);
    deps.setStatus(`Keyframe captured at ${plainSeconds(key.time)}s`);
    deps.markProjectChanged(`Captured ${key.name}`);
    return key;
  }

  function toggleCameraKeyframeAtPlayhead(event: KeyboardEvent): void {
    if (!isSpaceKey(event) || !deps.isCameraTrackSelected() || isTypingTarget(event.target)) return;
    event.preventDefault();
    const t = roundToTenth(clamp(deps.getCurrentTimelineTime(), 0, deps.getTimelineDuration()));
    const index = keyframes.findIndex((k) => Math.abs(k.time - t) < KEY_MATCH_SECONDS);
    const selectTrack = () => deps.setSelectedItem({ type: 'camera-track', id: 'camera' });
    if (index >= 0) {
      const [removed] = keyframes.splice(index, 1);
      selectTrack();
      refreshViews();
      deps.updateTimelinePlayhead(t);
      deps.setStatus(`Removed keyframe at ${formatTimecode(t)}`);
      deps.markProjectChanged(`Removed ${removed.name}`);
      return;
    }
    const key = createCameraKeyframeAtTime(t);
    selectTrack();
    refreshViews();
    deps.updateTimelinePlayhead(key.time);
    deps.setStatus(`Added keyframe at ${formatTimecode(t)}`);
    deps.markProjectChanged(`Captured ${key.name}`);
  }

  function deleteSelectedKeyframe(): void {
    const selected = deps.getSelectedKeyframe();
    if (!selected) {
      deps.setStatus('Select a camera keyframe first');
      return;
    }
    const index = keyframes.indexOf(selected);
    if (index < 0) return;
    keyframes.splice(index, 1);
    const next = keyframes[index] ?? keyframes[keyframes.length - 1] ?? null;
    deps.setSelectedItem(next ? { type: 'camera-keyframe', id: next.id } : null);
    refreshViews();
    if (next) deps.setCameraAtTime(next.time);
    deps.setStatus(`Deleted ${selected.name}`);
    deps.markProjectChanged(`Deleted ${selected.name}`);
  }

  function smoothCameraPathTiming(): void {
    if (keyframes.length < 2) {
      deps.setStatus('Add at least 2 camera keyframes first');
      return;
    }
    deps.sortKeyframes();
    const duration = deps.getTimelineDuration();
    const span = Math.max(duration, keyframes[keyframes.length - 1].time, 1);
    const n = keyframes.length;
    keyframes.forEach((key, j) => {
      key.time = roundToTenth((span * j) / Math.max(1, n - 1));
      key.easing = 'easeInOutCubic';
      key.transition = 'smooth';
    });
    deps.setCurrentTimelineTime(Math.min(deps.getCurrentTimelineTime(), deps.getTimelineDuration()));
    deps.renderTimeline();
    deps.renderInspector();
    deps.refreshExportSummary();
    deps.setStatus('Camera timing smoothed');
    deps.markProjectChanged('Camera timing smoothed');
  }

  function syncCameraPathPreview(): void {
    const entities = deps.viewer.entities;
    for (const entity of pathEntities) entities.remove(entity);
    pathEntities = [];
    if (!pathVisible || keyframes.length < 2) {
      deps.viewer.scene.requestRender();
      return;
    }
    deps.sortKeyframes();
    const positions = keyframes.map((k) => Cesium.Cartesian3.fromDegrees(k.lon, k.lat, k.height));
    pathEntities.push(
      entities.add({
        name: 'Camera path',
        polyline: {
          positions,
          width: 2,
          material: new Cesium.PolylineGlowMaterialProperty({
            glowPower: 0.18,
            color: Cesium.Color.fromCssColorString('#7ce9ee').withAlpha(0.72),
          }),
        },
      }),
    );
    keyframes.forEach((key, i) => {
      const selected = deps.isSelected('camera-keyframe', key.id);
      pathEntities.push(
        entities.add({
          name: `Camera key ${i + 1}`,
          position: positions[i],
          point: {
            pixelSize: selected ? 11 : 8,
            color: selected ? Cesium.Color.fromCssColorString('#f5bd62') : Cesium.Color.fromCssColorString('#7ce9ee').withAlpha(0.86),
            outlineColor: Cesium.Color.fromCssColorString('#061214').withAlpha(0.92),
            outlineWidth: 2,
            disableDepthTestDistance: Number.POSITIVE_INFINITY,
          },
        }),
      );
    });
    deps.viewer.scene.requestRender();
  }

  function toggleCameraPathPreview(): void {
    pathVisible = !pathVisible;
    syncCameraPathPreview();
    deps.setCameraPathVisible(pathVisible);
    deps.setStatus(pathVisible ? 'Camera path shown' : 'Camera path hidden');
  }

  // Blocked while a preview runs, an export is in progress or a project is being applied.
  const autoSyncBlocked =
    deps.isCameraKeyframeAutoSyncBlocked ??
    (() => Boolean(deps.isPreviewing?.()) || isExporting() || Boolean(deps.isApplyingProject?.()));

  function markSelectedKeyframeCameraEditIntent(): void {
    if (!autoSyncBlocked() && deps.getSelectedKeyframe()) editIntent = true;
  }

  function syncSelectedKeyframeFromCurrentCamera(): void {
    const key = deps.getSelectedKeyframe();
    if (!editIntent || now() < suppressUntil || autoSyncBlocked() || !key) {
      editIntent = false;
      return;
    }
    editIntent = false;
    const pose = deps.readCameraPose();
    if (!poseChanged(key, pose)) return;
    Object.assign(key, {
      lon: pose.lon,
      lat: pose.lat,
      height: pose.height,
      heading: pose.heading,
      pitch: pose.pitch,
      roll: pose.roll,
    });
    deps.renderInspector();
    syncCameraPathPreview();
    deps.setStatus(`Updated ${key.name}`);
    deps.markProjectChanged(`Adjusted ${key.name}`);
  }

  function suppressSelectedKeyframeCameraSync(ms = DEFAULT_SYNC_SUPPRESSION_MS): void {
    suppressUntil = Math.max(suppressUntil, now() + ms);
  }

  return {
    captureCurrentCamera,
    createCameraKeyframeAtTime,
    toggleCameraKeyframeAtPlayhead,
    deleteSelectedKeyframe,
    smoothCameraPathTiming,
    toggleCameraPathPreview,
    syncCameraPathPreview,
    markSelectedKeyframeCameraEditIntent,
    syncSelectedKeyframeFromCurrentCamera,
    suppressSelectedKeyframeCameraSync,
    isCameraPathVisible: () => pathVisible,
  };
}

export type KeyframeController = ReturnType<typeof keyframeController>;

/**
 * Wires auto-sync to the scene: a pointer press or a wheel turn on the canvas
 * marks the edit intent, and the end of every camera movement syncs the
 * selected keyframe. Returns a function that removes the listeners.
 */
export function attachCameraAutoSync(
  viewer: {
    canvas: Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;
    camera: RestWatchedCamera;
    scene: RestWatchedScene;
  },
  controller: Pick<KeyframeController, 'markSelectedKeyframeCameraEditIntent' | 'syncSelectedKeyframeFromCurrentCamera'>,
): () => void {
  const markIntent = () => controller.markSelectedKeyframeCameraEditIntent();
  viewer.canvas.addEventListener('pointerdown', markIntent);
  viewer.canvas.addEventListener('wheel', markIntent, { passive: true });
  const stopWatching = watchCameraRest(viewer.scene, viewer.camera, () => controller.syncSelectedKeyframeFromCurrentCamera());
  return () => {
    viewer.canvas.removeEventListener('pointerdown', markIntent);
    viewer.canvas.removeEventListener('wheel', markIntent);
    stopWatching();
  };
}

/** The composition root's wrapper: suppress auto-sync for the flight, then fly. */
export function suppressedFlightMs(seconds: number): number {
  return Math.max(450, seconds * 1000 + 250);
}
