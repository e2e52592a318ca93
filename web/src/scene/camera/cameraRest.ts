// The end of a camera movement, as a user sees it.
//
// CesiumJS raises `moveEnd` once its camera has not changed at all for
// `cameraEventWaitTime`. But while anything listens to `camera.changed` (every
// data source's clustering does), the camera reads its own heading in each
// frame by a round trip through the local frame, and at some poses that trip
// turns the orientation by a rounding error in every frame, for many seconds.
// `moveEnd` then waits as long, and a request-render scene keeps drawing.
// This watcher also ends a movement once the camera has stayed within a
// rounding tolerance of one pose for the same wait.

type Vector = { x: number; y: number; z: number };

export interface RestWatchedCamera {
  positionWC: Vector;
  directionWC: Vector;
  upWC: Vector;
  moveEnd: { addEventListener(listener: () => void): () => void };
}

export interface RestWatchedScene {
  /** Raised after every update of the scene, drawn or not. */
  postUpdate: { addEventListener(listener: () => void): () => void };
  /** Milliseconds without change that end a movement (not in CesiumJS's typings). */
  cameraEventWaitTime?: number;
}

/** Far below what a frame can show; far above a rounding error. */
/** CesiumJS's own wait, when the scene does not say. */
const DEFAULT_WAIT_MS = 500;
const POSITION_TOLERANCE_M = 1e-4;
const DIRECTION_TOLERANCE = 1e-10;

type Snapshot = [number, number, number, number, number, number, number, number, number];

function snapshot(camera: RestWatchedCamera): Snapshot {
  const { positionWC: p, directionWC: d, upWC: u } = camera;
  return [p.x, p.y, p.z, d.x, d.y, d.z, u.x, u.y, u.z];
}

function movedBeyondRounding(from: Snapshot, to: Snapshot): boolean {
  for (let i = 0; i < 9; i += 1) {
    const tolerance = i < 3 ? POSITION_TOLERANCE_M : DIRECTION_TOLERANCE;
    if (Math.abs(to[i] - from[i]) > tolerance) return true;
  }
  return false;
}

/**
 * Calls `onRest` once at the end of each camera movement: on the camera's
 * `moveEnd`, or when the movement has come to rest within rounding, whichever
 * comes first. A `moveEnd` with no movement seen still calls it. Returns a
 * function that stops watching.
 */
export function watchCameraRest(
  scene: RestWatchedScene,
  camera: RestWatchedCamera,
  onRest: () => void,
  now: () => number = () => performance.now(),
): () => void {
  let anchor: Snapshot | null = null;
  let movedAt = 0;
  let moving = false;
  // Ended here before CesiumJS saw it end: its late `moveEnd` is the same movement's.
  let endedEarly = false;

  const removeUpdate = scene.postUpdate.addEventListener(() => {
    const current = snapshot(camera);
    if (!anchor || movedBeyondRounding(anchor, current)) {
      if (anchor) {
        moving = true;
        endedEarly = false;
      }
      anchor = current;
      movedAt = now();
      return;
    }
    if (moving && now() - movedAt > (scene.cameraEventWaitTime ?? DEFAULT_WAIT_MS)) {
      moving = false;
      endedEarly = true;
      onRest();
    }
  });
  const removeMoveEnd = camera.moveEnd.addEventListener(() => {
    anchor = snapshot(camera);
    moving = false;
    if (endedEarly) {
      endedEarly = false;
      return;
    }
    onRest();
  });
  return () => {
    removeUpdate();
    removeMoveEnd();
  };
}
