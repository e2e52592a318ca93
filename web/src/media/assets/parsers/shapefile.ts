// The main file (.shp) of an ESRI shapefile to GeoJSON. Attribute and index
// files are not read: each feature is named after the file and its number.
// Positions must be longitude/latitude; a file in a projected coordinate
// system is refused rather than drawn at arbitrary places on the globe.
import { clamp } from '../../../model/numeric';
import { assembleShpPolygon } from './shapefilePolygon';
import { closeRing, featureCollection, type Position, type VectorFeature, type VectorFeatureCollection, type VectorGeometry } from './vectorTypes';

const HEADER_BYTES = 100;
const RECORD_HEADER_BYTES = 8;
const POINT_BYTES = 16;
/** Big-endian at byte 0 of every main file; a .dbf or any other file renamed to .shp lacks it. */
const FILE_CODE = 9994;
/** The shape types a main file's header may name (0 for a file without shapes). */
const HEADER_SHAPE_TYPES = new Set([0, 1, 3, 5, 8, 11, 13, 15, 18, 21, 23, 25, 28, 31]);

const POINT_TYPES = new Set([1, 11, 21]);
const MULTIPOINT_TYPES = new Set([8, 18, 28]);
const POLYLINE_TYPES = new Set([3, 13, 23]);
const POLYGON_TYPES = new Set([5, 15, 25]);

/** How far past ±180 / ±90 a longitude/latitude file may reach through rounding; such values are clamped. */
const DEGREE_TOLERANCE = 1e-9;

const INVALID_FILE = 'Invalid SHP file';

const shortNumber = (value: number) => String(Number(value.toPrecision(10)));

function notLongitudeLatitude(x: number, y: number): Error {
  return new Error(
    `Shapefile not in longitude/latitude: it holds the position ${shortNumber(x)}, ${shortNumber(y)}, outside ±180°, ±90° ` +
      '(a projected coordinate system). Export it in WGS 84 (EPSG:4326) and import it again.',
  );
}

/**
 * The position at that offset; nothing when a coordinate is not a finite
 * number. A position beyond ±180 / ±90 fails the whole file: its coordinates
 * are not degrees.
 */
function readPosition(view: DataView, offset: number): Position | null {
  const x = view.getFloat64(offset, true);
  const y = view.getFloat64(offset + 8, true);
  if (!Number.isFinite(x) || !Number.isFinite(y)) return null;
  if (Math.abs(x) > 180 + DEGREE_TOLERANCE || Math.abs(y) > 90 + DEGREE_TOLERANCE) throw notLongitudeLatitude(x, y);
  return [clamp(x, -180, 180), clamp(y, -90, 90)];
}

/** The usable positions among `count` stored from the offset. */
function readPoints(view: DataView, offset: number, count: number): Position[] {
  const points: Position[] = [];
  for (let i = 0; i < count; i += 1) {
    const position = readPosition(view, offset + i * POINT_BYTES);
    if (position) points.push(position);
  }
  return points;
}

function readMultiPoint(view: DataView, start: number, length: number): VectorGeometry | null {
  if (length < 40) return null;
  const count = view.getInt32(start + 36, true);
  if (count <= 0 || 40 + count * POINT_BYTES > length) return null;
  const points = readPoints(view, start + 40, count);
  if (points.length === 0) return null;
  return points.length === 1 ? { type: 'Point', coordinates: points[0] } : { type: 'MultiPoint', coordinates: points };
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

function readRecord(view: DataView, start: number, length: number): VectorGeometry | null {
  if (length < 4) return null;
  const shapeType = view.getInt32(start, true);
  if (shapeType === 0) return null;
  if (POINT_TYPES.has(shapeType)) {
    const position = length < 20 ? null : readPosition(view, start + 4);
    return position && { type: 'Point', coordinates: position };
  }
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
  if (view.byteLength < HEADER_BYTES) throw new Error(INVALID_FILE);
  if (view.getInt32(0, false) !== FILE_CODE || !HEADER_SHAPE_TYPES.has(view.getInt32(32, true))) throw new Error(INVALID_FILE);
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
