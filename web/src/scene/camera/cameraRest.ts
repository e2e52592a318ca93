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

/** CesiumJS's own wait, when the scene does not say. */
const DEFAULT_WAIT_MS = 500;
/** Far below what a frame can show; far above a rounding error. */
const POSITION_TOLERANCE_M = 1e-4;
const DIRECTION_TOLERANCE = 1e-10;

function putVector(into: Float64Array, offset: number, v: Vector): void {
  into[offset] = v.x;
  into[offset + 1] = v.y;
  into[offset + 2] = v.z;
}

/** The camera's position, direction and up, into a buffer: read in every frame, so nothing is allocated. */
function readPose(camera: RestWatchedCamera, into: Float64Array): void {
  putVector(into, 0, camera.positionWC);
  putVector(into, 3, camera.directionWC);
  putVector(into, 6, camera.upWC);
}

function movedBeyondRounding(from: Float64Array, to: Float64Array): boolean {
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
  // The pose the camera last moved to, and the pose of this frame.
  let anchor = new Float64Array(9);
  let current = new Float64Array(9);
  let anchored = false;
  let movedAt = 0;
  let moving = false;
  // Ended here before CesiumJS saw it end: its late `moveEnd` is the same movement's.
  let endedEarly = false;

  const removeUpdate = scene.postUpdate.addEventListener(() => {
    readPose(camera, current);
    if (!anchored || movedBeyondRounding(anchor, current)) {
      if (anchored) {
        moving = true;
        endedEarly = false;
      }
      const previous = anchor;
      anchor = current;
      current = previous;
      anchored = true;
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
    readPose(camera, anchor);
    anchored = true;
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
