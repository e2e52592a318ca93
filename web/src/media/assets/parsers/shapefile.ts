// The main file (.shp) of an ESRI shapefile to GeoJSON. Attribute and index
// files are not read: each feature is named after the file and its number.
import { featureCollection, type Position, type VectorFeature, type VectorFeatureCollection, type VectorGeometry } from './vectorTypes';

const HEADER_BYTES = 100;
const RECORD_HEADER_BYTES = 8;
const POINT_BYTES = 16;

const POINT_TYPES = new Set([1, 11, 21]);
const MULTIPOINT_TYPES = new Set([8, 18, 28]);
const POLYLINE_TYPES = new Set([3, 13, 23]);
const POLYGON_TYPES = new Set([5, 15, 25]);

/** Half the shoelace sum over the closed ring; negative is clockwise. */
export function ringSignedArea(ring: readonly Position[]): number {
  let sum = 0;
  for (let i = 0; i < ring.length; i += 1) {
    const [x0, y0] = ring[i];
    const [x1, y1] = ring[(i + 1) % ring.length];
    sum += x0 * y1 - x1 * y0;
  }
  return sum / 2;
}

/** Even-odd ray test of a point against a ring. */
export function ringContains(ring: readonly Position[], [x, y]: Position): boolean {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i, i += 1) {
    const [xi, yi] = ring[i];
    const [xj, yj] = ring[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

/**
 * Closed rings to a Polygon or MultiPolygon: clockwise rings (negative area)
 * are outer rings, the others holes of the first outer ring that holds their
 * first point. Without any outer ring every ring is a polygon of its own.
 */
export function assembleShpPolygon(rings: readonly Position[][]): VectorGeometry {
  const outers: Position[][] = [];
  const holes: Position[][] = [];
  for (const ring of rings) (ringSignedArea(ring) < 0 ? outers : holes).push(ring);
  if (outers.length === 0) {
    return rings.length === 1 ? { type: 'Polygon', coordinates: [rings[0]] } : { type: 'MultiPolygon', coordinates: rings.map((ring) => [ring]) };
  }
  const polygons = outers.map((outer) => [outer]);
  for (const hole of holes) {
    const owner = polygons.find(([outer]) => hole.length > 0 && ringContains(outer, hole[0]));
    owner?.push(hole);
  }
  return polygons.length === 1 ? { type: 'Polygon', coordinates: polygons[0] } : { type: 'MultiPolygon', coordinates: polygons };
}

const readPosition = (view: DataView, offset: number): Position => [view.getFloat64(offset, true), view.getFloat64(offset + 8, true)];

function readPoints(view: DataView, offset: number, count: number): Position[] {
  const points: Position[] = new Array(count);
  for (let i = 0; i < count; i += 1) points[i] = readPosition(view, offset + i * POINT_BYTES);
  return points;
}

function readMultiPoint(view: DataView, start: number, length: number): VectorGeometry | null {
  if (length < 40) return null;
  const count = view.getInt32(start + 36, true);
  if (count <= 0 || 40 + count * POINT_BYTES > length) return null;
  const points = readPoints(view, start + 40, count);
  return count === 1 ? { type: 'Point', coordinates: points[0] } : { type: 'MultiPoint', coordinates: points };
}

/** The parts of a polyline or polygon record, or null when its counts or part indices are unusable. */
function readParts(view: DataView, start: number, length: number): Position[][] | null {
  if (length < 44) return null;
  const partCount = view.getInt32(start + 36, true);
  const pointCount = view.getInt32(start + 40, true);
  if (partCount <= 0 || pointCount <= 0) return null;
  const pointsOffset = 44 + partCount * 4;
  if (pointsOffset + pointCount * POINT_BYTES > length) return null;
  const starts: number[] = new Array(partCount);
  for (let i = 0; i < partCount; i += 1) starts[i] = view.getInt32(start + 44 + i * 4, true);
  const parts: Position[][] = [];
  for (let i = 0; i < partCount; i += 1) {
    const from = starts[i];
    const to = i + 1 < partCount ? starts[i + 1] : pointCount;
    // A corrupt index (outside the points, or running backwards) makes the record unreadable.
    if (from < 0 || to < from || to > pointCount) return null;
    parts.push(readPoints(view, start + pointsOffset + from * POINT_BYTES, to - from));
  }
  return parts;
}

function closeRing(ring: Position[]): Position[] {
  const first = ring[0];
  const last = ring[ring.length - 1];
  return first[0] === last[0] && first[1] === last[1] ? ring : [...ring, first];
}

function readRecord(view: DataView, start: number, length: number): VectorGeometry | null {
  if (length < 4) return null;
  const shapeType = view.getInt32(start, true);
  if (shapeType === 0) return null;
  if (POINT_TYPES.has(shapeType)) return length < 20 ? null : { type: 'Point', coordinates: readPosition(view, start + 4) };
  if (MULTIPOINT_TYPES.has(shapeType)) return readMultiPoint(view, start, length);
  if (POLYLINE_TYPES.has(shapeType)) {
    const lines = readParts(view, start, length)?.filter((part) => part.length >= 2) ?? [];
    if (lines.length === 0) return null;
    return lines.length === 1 ? { type: 'LineString', coordinates: lines[0] } : { type: 'MultiLineString', coordinates: lines };
  }
  if (POLYGON_TYPES.has(shapeType)) {
    const rings = readParts(view, start, length)?.filter((part) => part.length >= 4) ?? [];
    return rings.length === 0 ? null : assembleShpPolygon(rings.map(closeRing));
  }
  throw new Error(`Unsupported SHP shape type: ${shapeType}`);
}

/** The file name without its last extension. */
function baseName(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  return dot > 0 ? fileName.slice(0, dot) : fileName;
}

export function parseShapefile(bytes: ArrayBuffer | Uint8Array, fileName: string): VectorFeatureCollection {
  const view = bytes instanceof Uint8Array ? new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength) : new DataView(bytes);
  if (view.byteLength < HEADER_BYTES) throw new Error('Invalid SHP file');
  const name = baseName(fileName);
  const features: VectorFeature[] = [];
  let offset = HEADER_BYTES;
  // A truncated file ends at its last whole record.
  while (view.byteLength - offset >= RECORD_HEADER_BYTES) {
    const contentWords = view.getInt32(offset + 4, false);
    if (contentWords <= 0) break;
    const start = offset + RECORD_HEADER_BYTES;
    const length = contentWords * 2;
    if (start + length > view.byteLength) break;
    const geometry = readRecord(view, start, length);
    if (geometry) features.push({ type: 'Feature', geometry, properties: { name: `${name} ${features.length + 1}` } });
    offset = start + length;
  }
  return featureCollection(features);
}
