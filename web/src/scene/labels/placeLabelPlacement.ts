// Choosing which place labels to show for a camera position: the view key
// that decides whether anything needs recomputing, the candidate filter, the
// score, the screen boxes and the greedy walk that keeps labels apart.
// Everything here is pure; the projection to the screen is handed in.
import {
  isLandmarkLabel,
  landmarkMaxCameraHeight,
  LABEL_LEVELS,
  type LabelFeature,
  type LabelLevel,
  type LabelLevels,
} from './placeLabelCatalogue';
import { clampLabelSizeMultiplier } from './placeLabelStyle';

export const PLACE_LABEL_LIMIT = 120;
export const PLACE_LABEL_UPDATE_INTERVAL_MS = 180;

/** The camera's ground point in degrees and its height above the ellipsoid in metres. */
export interface CameraGround {
  lon: number;
  lat: number;
  height: number;
}

/** A view rectangle on the ellipsoid, in radians; west > east when it crosses the antimeridian. */
export interface ViewRectangle {
  west: number;
  south: number;
  east: number;
  north: number;
}

export interface ScreenBox {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

const DEGREES = 180 / Math.PI;

/** Halves round upward, as Math.round does. */
export function placeLabelViewKey(camera: CameraGround, rectangle: ViewRectangle | null, multiplier: number): string {
  const parts = [
    Math.round(Math.log10(Math.max(1, camera.height)) * 12),
    Math.round(multiplier * 100),
    Math.round(camera.lon / 4) * 4,
    Math.round(camera.lat / 3) * 3,
  ];
  if (rectangle) {
    parts.push(
      Math.round((rectangle.west * DEGREES) / 4),
      Math.round((rectangle.east * DEGREES) / 4),
      Math.round((rectangle.south * DEGREES) / 3),
      Math.round((rectangle.north * DEGREES) / 3),
    );
  }
  return parts.join(':');
}

/** Longitude difference brought into -180..180. */
function wrappedDelta(lon: number, reference: number): number {
  let delta = lon - reference;
  if (delta > 180 || delta < -180) delta -= 360 * Math.round(delta / 360);
  return delta;
}

export function scorePlaceLabel(feature: Pick<LabelFeature, 'lon' | 'lat' | 'priority'>, cameraLon: number, cameraLat: number): number {
  const dLon = wrappedDelta(feature.lon, cameraLon);
  const dLat = feature.lat - cameraLat;
  return feature.priority - Math.min(38, 0.72 * Math.sqrt(dLon * dLon + dLat * dLat));
}

function minimumWidth(level: LabelLevel, landmark: boolean): number {
  if (level === 'country') return 154;
  if (level === 'region') return 124;
  if (level === 'district') return 78;
  if (landmark) return 54;
  return level === 'natural' ? 140 : 92;
}

function characterWidth(level: LabelLevel, landmark: boolean): number {
  if (landmark) return 8.4;
  if (level === 'country') return 15;
  return level === 'region' || level === 'natural' ? 12 : 10;
}

function boxHeight(level: LabelLevel, landmark: boolean): number {
  if (landmark) return 15;
  if (level === 'country') return 30;
  return level === 'region' ? 27 : 23;
}

export function placeLabelScreenBox(
  feature: Pick<LabelFeature, 'id' | 'name' | 'kind' | 'level'>,
  x: number,
  y: number,
  multiplier: unknown,
  landmark = isLandmarkLabel(feature),
): ScreenBox {
  const m = clampLabelSizeMultiplier(multiplier);
  const { level } = feature;
  const width = Math.max(minimumWidth(level, landmark), feature.name.length * characterWidth(level, landmark)) * m + (landmark ? 24 * m : 0);
  const half = (boxHeight(level, landmark) * m) / 2;
  return landmark
    ? { left: x - 12, right: x + width, top: y - half, bottom: y + half }
    : { left: x - width / 2, right: x + width / 2, top: y - half, bottom: y + half };
}

/** Strict on every side: boxes that only touch do not overlap. */
export function screenBoxesOverlap(a: ScreenBox, b: ScreenBox): boolean {
  return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

export function isInViewRectangle(lon: number, lat: number, rectangle: ViewRectangle): boolean {
  return insideDegrees(lon, lat, rectangleInDegrees(rectangle));
}

function rectangleInDegrees(rectangle: ViewRectangle): ViewRectangle {
  return {
    west: rectangle.west * DEGREES,
    south: rectangle.south * DEGREES,
    east: rectangle.east * DEGREES,
    north: rectangle.north * DEGREES,
  };
}

function insideDegrees(lon: number, lat: number, r: ViewRectangle): boolean {
  if (lat < r.south || lat > r.north) return false;
  return r.west <= r.east ? lon >= r.west && lon <= r.east : lon >= r.west || lon <= r.east;
}

// ---- Prepared feature lists ----

/**
 * What placement needs of a feature list, worked out once per list: the
 * landmark flag and height ceiling of every feature (string scans that would
 * otherwise run on every update) and each level as a small number.
 */
export interface PreparedFeatures {
  features: readonly LabelFeature[];
  landmark: Uint8Array;
  level: Uint8Array;
  /** The camera heights at which each feature may show: its range, capped by a landmark's ceiling. */
  lowest: Float64Array;
  highest: Float64Array;
  lon: Float64Array;
  lat: Float64Array;
}

const LEVEL_INDEX = new Map<string, number>(LABEL_LEVELS.map((level, index) => [level, index]));
const prepared = new WeakMap<readonly LabelFeature[], PreparedFeatures>();

export function preparePlaceLabelFeatures(features: readonly LabelFeature[]): PreparedFeatures {
  const known = prepared.get(features);
  if (known) return known;
  const count = features.length;
  const result: PreparedFeatures = {
    features,
    landmark: new Uint8Array(count),
    level: new Uint8Array(count),
    lowest: new Float64Array(count),
    highest: new Float64Array(count),
    lon: new Float64Array(count),
    lat: new Float64Array(count),
  };
  for (let i = 0; i < count; i += 1) {
    const feature = features[i];
    const landmark = isLandmarkLabel(feature);
    result.landmark[i] = landmark ? 1 : 0;
    result.level[i] = LEVEL_INDEX.get(feature.level) ?? 255;
    // NaN bounds never contain a height, as in the plain comparison.
    result.lowest[i] = Number(feature.minHeight);
    result.highest[i] = landmark ? Math.min(feature.maxHeight, landmarkMaxCameraHeight(feature)) : Number(feature.maxHeight);
    result.lon[i] = feature.lon;
    result.lat[i] = feature.lat;
  }
  prepared.set(features, result);
  return result;
}

// ---- Selection ----

export interface PlacedLabel {
  feature: LabelFeature;
  landmark: boolean;
  x: number;
  y: number;
}

export interface PlacementRequest {
  features: readonly LabelFeature[];
  levels: Partial<LabelLevels>;
  camera: CameraGround;
  rectangle: ViewRectangle | null;
  multiplier: number;
  limit?: number;
  /** Canvas coordinates of a feature's anchor on the ground, or null when it has none. */
  project(feature: LabelFeature): { x: number; y: number } | null | undefined;
}

/**
 * Indices of the candidates: level switched on, the camera's height inside the
 * feature's range (and under a landmark's ceiling), and inside the view.
 */
function candidateIndices(list: PreparedFeatures, request: PlacementRequest): Int32Array {
  const h = request.camera.height;
  const levelOff = new Uint8Array(256);
  LABEL_LEVELS.forEach((level, index) => void (levelOff[index] = request.levels[level] === false ? 1 : 0));
  const rect = request.rectangle ? rectangleInDegrees(request.rectangle) : null;
  const { level, lowest, highest, lon, lat } = list;
  const count = list.features.length;
  const out = new Int32Array(count);
  let found = 0;
  for (let i = 0; i < count; i += 1) {
    if (!(h >= lowest[i] && h <= highest[i]) || levelOff[level[i]] === 1) continue;
    if (rect && !insideDegrees(lon[i], lat[i], rect)) continue;
    out[found] = i;
    found += 1;
  }
  return out.subarray(0, found);
}

/**
 * A max-heap of candidates by score, ties going to the earlier feature: the
 * same order as a stable sort from high to low, but only as much of it is
 * produced as the greedy walk consumes.
 */
function scoreOrder(indices: Int32Array, scores: Float64Array) {
  const heap = Int32Array.from(indices.keys());
  let size = heap.length;
  const before = (a: number, b: number) => scores[a] > scores[b] || (scores[a] === scores[b] && indices[a] < indices[b]);
  const sink = (start: number) => {
    let at = start;
    for (;;) {
      const left = 2 * at + 1;
      if (left >= size) return;
      const right = left + 1;
      const best = right < size && before(heap[right], heap[left]) ? right : left;
      if (!before(heap[best], heap[at])) return;
      [heap[at], heap[best]] = [heap[best], heap[at]];
      at = best;
    }
  };
  for (let i = (size >> 1) - 1; i >= 0; i -= 1) sink(i);
  return {
    next(): number {
      if (size === 0) return -1;
      const top = heap[0];
      size -= 1;
      heap[0] = heap[size];
      sink(0);
      return top;
    },
  };
}

/**
 * The boxes accepted so far, filed by the grid cells they cover, so that a
 * new box is tested only against its neighbours: the same answer as testing
 * every accepted box.
 */
function acceptedBoxes(cellSize = 64) {
  const cells = new Map<number, ScreenBox[]>();
  const cellsOf = (box: ScreenBox, visit: (key: number) => boolean | void): boolean => {
    const x0 = Math.floor(box.left / cellSize);
    const x1 = Math.floor(box.right / cellSize);
    const y0 = Math.floor(box.top / cellSize);
    const y1 = Math.floor(box.bottom / cellSize);
    for (let x = x0; x <= x1; x += 1) for (let y = y0; y <= y1; y += 1) if (visit(x * 65_536 + y) === true) return true;
    return false;
  };
  return {
    overlaps: (box: ScreenBox) => cellsOf(box, (key) => cells.get(key)?.some((other) => screenBoxesOverlap(box, other))),
    add(box: ScreenBox): void {
      cellsOf(box, (key) => {
        const list = cells.get(key);
        if (list) list.push(box);
        else cells.set(key, [box]);
      });
    },
  };
}

/** The labels to draw, best first, none of their boxes overlapping; at most `limit`. */
export function selectPlaceLabels(request: PlacementRequest): PlacedLabel[] {
  const list = preparePlaceLabelFeatures(request.features);
  const limit = request.limit ?? PLACE_LABEL_LIMIT;
  const indices = candidateIndices(list, request);
  const scores = new Float64Array(indices.length);
  const { lon, lat } = request.camera;
  for (let k = 0; k < indices.length; k += 1) {
    const i = indices[k];
    const dLon = wrappedDelta(list.lon[i], lon);
    const dLat = list.lat[i] - lat;
    scores[k] = list.features[i].priority - Math.min(38, 0.72 * Math.sqrt(dLon * dLon + dLat * dLat));
  }
  const order = scoreOrder(indices, scores);
  const placed: PlacedLabel[] = [];
  const boxes = acceptedBoxes();
  while (placed.length < limit) {
    const k = order.next();
    if (k < 0) break;
    const i = indices[k];
    const feature = list.features[i];
    const point = request.project(feature);
    if (!point || !Number.isFinite(point.x) || !Number.isFinite(point.y)) continue;
    const landmark = list.landmark[i] === 1;
    const box = placeLabelScreenBox(feature, point.x, point.y, request.multiplier, landmark);
    if (boxes.overlaps(box)) continue;
    boxes.add(box);
    placed.push({ feature, landmark, x: point.x, y: point.y });
  }
  return placed;
}
