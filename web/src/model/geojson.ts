// Walkers over parsed GeoJSON values and distance helpers. A value of the
// wrong shape yields an empty list or null; nothing here throws.
import { clamp, lerp } from './numeric';
import { isRecord, valueText, type JsonObject } from '../json/records';

export type Position = [number, number];
export type Line = Position[];
export type GeometryKind = 'point' | 'line' | 'area';
export type AssetKind = 'geojson' | 'shp' | 'kml' | 'gpx' | 'audio' | 'image' | 'model';
/** The kinds whose files are held as GeoJSON text (KML, GPX and shapefiles converted at import). */
export type VectorKind = Extract<AssetKind, 'geojson' | 'kml' | 'gpx' | 'shp'>;

const VECTOR_KINDS: readonly string[] = ['geojson', 'kml', 'gpx', 'shp'] satisfies VectorKind[];
export const isVectorKind = (kind: string): kind is VectorKind => VECTOR_KINDS.includes(kind);

type Json = unknown;

export interface GeoFeature {
  type: 'Feature';
  geometry: JsonObject | null;
  properties: JsonObject | null;
  [key: string]: unknown;
}

export interface FeatureAnchor {
  lon: number;
  lat: number;
  properties: JsonObject;
  kind: GeometryKind | null;
  route?: Line;
}

/** A longitude/latitude pair of finite numbers read from the first two members of a list; null otherwise. */
export function asPosition(value: Json): Position | null {
  if (!Array.isArray(value) || value.length < 2) return null;
  const [lon, lat] = value;
  // JSON reads 1e999 as Infinity: such a position has no place on the globe.
  return typeof lon === 'number' && typeof lat === 'number' && Number.isFinite(lon) && Number.isFinite(lat) ? [lon, lat] : null;
}

function positionsOf(values: Json): Position[] {
  if (!Array.isArray(values)) return [];
  const out: Position[] = [];
  for (const value of values) {
    const p = asPosition(value);
    if (p) out.push(p);
  }
  return out;
}

function members(geometry: JsonObject): JsonObject[] {
  return Array.isArray(geometry.geometries) ? geometry.geometries.filter(isRecord) : [];
}

/**
 * How deep GeometryCollections may nest. Real files nest them rarely and
 * shallowly; imports refuse deeper values, and the walkers below ignore what
 * lies deeper in a value that was stored before that check.
 */
export const MAX_GEOMETRY_NESTING = 32;

/**
 * The geometries that are not collections, in document order, found without
 * recursion; members of collections nested deeper than the limit are left out.
 */
function leafGeometries(geometry: Json): JsonObject[] {
  if (!isRecord(geometry)) return [];
  const leaves: JsonObject[] = [];
  const pending: { geometry: JsonObject; depth: number }[] = [{ geometry, depth: 0 }];
  while (pending.length > 0) {
    const { geometry: current, depth } = pending.pop()!;
    if (current.type !== 'GeometryCollection') {
      leaves.push(current);
      continue;
    }
    if (depth >= MAX_GEOMETRY_NESTING) continue;
    const inner = members(current);
    for (let i = inner.length - 1; i >= 0; i -= 1) pending.push({ geometry: inner[i], depth: depth + 1 });
  }
  return leaves;
}

/** The type names of every geometry of a GeoJSON value that is not a collection, in document order. */
export function geometryTypeNames(value: Json): string[] {
  return geoJsonFeatures(value).flatMap((feature) =>
    leafGeometries(feature.geometry).flatMap((leaf) => (typeof leaf.type === 'string' ? [leaf.type] : [])),
  );
}

/** The deepest GeometryCollection nesting in a GeoJSON value, counted without recursion and up to limit + 1. */
export function geometryNestingDepth(value: Json, limit = MAX_GEOMETRY_NESTING): number {
  let deepest = 0;
  const pending: { geometry: JsonObject; depth: number }[] = [];
  for (const feature of geoJsonFeatures(value)) if (isRecord(feature.geometry)) pending.push({ geometry: feature.geometry, depth: 0 });
  while (pending.length > 0) {
    const { geometry, depth } = pending.pop()!;
    if (geometry.type !== 'GeometryCollection') continue;
    deepest = Math.max(deepest, depth + 1);
    if (deepest > limit) return deepest;
    for (const member of members(geometry)) pending.push({ geometry: member, depth: depth + 1 });
  }
  return deepest;
}

/** Refuses a GeoJSON value whose GeometryCollections nest deeper than the walkers read. */
export function assertGeometryNesting(value: Json): void {
  if (geometryNestingDepth(value) > MAX_GEOMETRY_NESTING) {
    throw new Error(`GeoJSON geometry collections are nested more than ${MAX_GEOMETRY_NESTING} levels deep; the file cannot be imported`);
  }
}

const FLATTEN_DEPTH: Record<string, number> = {
  Point: 0,
  MultiPoint: 1,
  LineString: 1,
  MultiLineString: 2,
  Polygon: 2,
  MultiPolygon: 3,
};

export function geoJsonGeometry(value: Json): JsonObject | null {
  if (!isRecord(value) || typeof value.type !== 'string') return null;
  if (value.type === 'FeatureCollection') return null;
  if (value.type === 'Feature') return isRecord(value.geometry) ? value.geometry : null;
  return value;
}

export function geoJsonFeatures(value: Json): GeoFeature[] {
  if (!isRecord(value) || typeof value.type !== 'string') return [];
  if (value.type === 'FeatureCollection') {
    if (!Array.isArray(value.features)) return [];
    return value.features.filter((f): f is GeoFeature => isRecord(f) && f.type === 'Feature');
  }
  if (value.type === 'Feature') return [value as GeoFeature];
  return [{ type: 'Feature', geometry: value, properties: null }];
}

function collectPositions(coords: Json, depth: number, out: Position[]): void {
  if (depth === 0) {
    const p = asPosition(coords);
    if (p) out.push(p);
    return;
  }
  if (!Array.isArray(coords)) return;
  for (const c of coords) collectPositions(c, depth - 1, out);
}

export function geometryPositions(geometry: Json): Position[] {
  const out: Position[] = [];
  for (const leaf of leafGeometries(geometry)) {
    const depth = FLATTEN_DEPTH[leaf.type as string];
    if (depth !== undefined) collectPositions(leaf.coordinates, depth, out);
  }
  return out;
}

export function geometryCentroid(geometry: Json): Position | null {
  const positions = geometryPositions(geometry);
  if (positions.length === 0) return null;
  let lon = 0;
  let lat = 0;
  for (const [x, y] of positions) {
    lon += x;
    lat += y;
  }
  // Huge coordinates can sum past the largest number; such a centre has no place.
  return asPosition([lon / positions.length, lat / positions.length]);
}

export function geometryPoints(geometry: Json): Position[] {
  return leafGeometries(geometry).flatMap(leafPoints);
}

function leafPoints(geometry: JsonObject): Position[] {
  switch (geometry.type) {
    case 'Point': {
      const p = asPosition(geometry.coordinates);
      return p ? [p] : [];
    }
    case 'MultiPoint':
      return positionsOf(geometry.coordinates);
    default:
      return [];
  }
}

export function geometryLines(geometry: Json): Line[] {
  return leafGeometries(geometry).flatMap(leafLines);
}

function leafLines(geometry: JsonObject): Line[] {
  switch (geometry.type) {
    case 'LineString':
      return [positionsOf(geometry.coordinates)];
    case 'MultiLineString':
      return Array.isArray(geometry.coordinates) ? geometry.coordinates.map(positionsOf) : [];
    default:
      return [];
  }
}

function closedFlatRing(ring: Json): number[] | null {
  const positions = positionsOf(ring);
  if (positions.length >= 2) {
    const first = positions[0];
    const last = positions[positions.length - 1];
    if (first[0] !== last[0] || first[1] !== last[1]) positions.push(first);
  }
  return positions.length >= 3 ? positions.flat() : null;
}

function geometryRings(geometry: Json): number[][] {
  return leafGeometries(geometry).flatMap(leafRings);
}

function leafRings(geometry: JsonObject): number[][] {
  const rings = (polygon: Json): number[][] =>
    Array.isArray(polygon) ? polygon.map(closedFlatRing).filter((r): r is number[] => r !== null) : [];
  switch (geometry.type) {
    case 'Polygon':
      return rings(geometry.coordinates);
    case 'MultiPolygon':
      return Array.isArray(geometry.coordinates) ? geometry.coordinates.flatMap(rings) : [];
    default:
      return [];
  }
}

/** Every ring of every polygon in the value, closed, as flat lon/lat lists. */
export function polygonRings(value: Json): number[][] {
  const own = geometryRings(geoJsonGeometry(value));
  if (isRecord(value) && value.type === 'FeatureCollection') {
    return own.concat(geoJsonFeatures(value).flatMap((f) => geometryRings(f.geometry)));
  }
  return own;
}

function longestOf(lines: Line[]): Line | null {
  let best: Line | null = null;
  let bestLength = -1;
  for (const line of lines) {
    if (line.length < 2) continue;
    const length = lineLengthMeters(line);
    if (length > bestLength) {
      best = line;
      bestLength = length;
    }
  }
  return best;
}

export function longestLine(value: Json): Line {
  return longestOf(geoJsonFeatures(value).flatMap((f) => geometryLines(f.geometry))) ?? [];
}

function kindsOf(geometry: Json): GeometryKind[] {
  return leafGeometries(geometry).flatMap(leafKinds);
}

function leafKinds(geometry: JsonObject): GeometryKind[] {
  switch (geometry.type) {
    case 'Point':
    case 'MultiPoint':
      return ['point'];
    case 'LineString':
    case 'MultiLineString':
      return ['line'];
    case 'Polygon':
    case 'MultiPolygon':
      return ['area'];
    default:
      return [];
  }
}

export function geometryKinds(value: Json): GeometryKind[] {
  const all = geoJsonFeatures(value)
    .flatMap((f) => kindsOf(f.geometry))
    .concat(kindsOf(geoJsonGeometry(value)));
  return [...new Set(all)];
}

export function geometryKindOf(geometry: Json): GeometryKind | null {
  return kindsOf(geometry)[0] ?? null;
}

export function featureAnchors(value: Json): FeatureAnchor[] {
  const anchors: FeatureAnchor[] = [];
  for (const feature of geoJsonFeatures(value)) {
    const geometry = feature.geometry;
    const kind = geometryKindOf(geometry);
    const properties = isRecord(feature.properties) ? feature.properties : {};
    const route = kind === 'line' ? longestOf(geometryLines(geometry)) : null;
    if (route) {
      const [lon, lat] = positionAlongLine(route, 0.5) as Position;
      if (Number.isFinite(lon) && Number.isFinite(lat)) anchors.push({ lon, lat, properties, kind, route });
      continue;
    }
    const centre = geometryCentroid(geometry);
    if (centre) anchors.push({ lon: centre[0], lat: centre[1], properties, kind });
  }
  return anchors;
}

export function assumedGeometryKinds(assetKind?: string | null): GeometryKind[] {
  return assetKind === 'gpx' ? ['point', 'line'] : ['point', 'line', 'area'];
}

const KIND_NAMES: Record<GeometryKind, string> = { point: 'Point', line: 'Line', area: 'Area' };

export function geometryKindsLabel(kinds: GeometryKind[]): string {
  if (kinds.length === 0 || (['point', 'line', 'area'] as const).every((k) => kinds.includes(k))) {
    return 'Mixed geometry';
  }
  return kinds.map((k) => KIND_NAMES[k]).join(' + ');
}

export function propertyText(properties: JsonObject | null | undefined, field: string | null | undefined): string {
  if (!properties || !field) return '';
  return valueText(properties[field]).trim();
}

const KIND_BY_EXTENSION: Record<string, AssetKind> = {
  json: 'geojson',
  geojson: 'geojson',
  shp: 'shp',
  kml: 'kml',
  gpx: 'gpx',
  ...Object.fromEntries(['mp3', 'wav', 'aac', 'm4a', 'flac', 'ogg', 'webm'].map((e) => [e, 'audio'])),
  ...Object.fromEntries(['png', 'jpg', 'jpeg', 'webp', 'gif', 'svg'].map((e) => [e, 'image'])),
  glb: 'model',
  gltf: 'model',
};

export function assetKindFromFileName(fileName: string | null | undefined): AssetKind | null {
  if (typeof fileName !== 'string') return null;
  const extension = fileName.slice(fileName.lastIndexOf('.') + 1).toLowerCase();
  return Object.hasOwn(KIND_BY_EXTENSION, extension) ? KIND_BY_EXTENSION[extension] : null;
}

export function segmentLengthMeters(a: Position, b: Position): number {
  const meanLat = ((a[1] + b[1]) / 2) * (Math.PI / 180);
  const dx = (b[0] - a[0]) * Math.cos(meanLat) * 111_320;
  const dy = (b[1] - a[1]) * 110_540;
  return Math.hypot(dx, dy);
}

export function lineLengthMeters(line: Line): number {
  let total = 0;
  for (let i = 1; i < line.length; i += 1) total += segmentLengthMeters(line[i - 1], line[i]);
  return total;
}

/** Great-circle initial bearing, radians clockwise from north. */
export function initialBearing(from: Position, to: Position): number {
  const rad = Math.PI / 180;
  const lat1 = from[1] * rad;
  const lat2 = to[1] * rad;
  const dLon = (to[0] - from[0]) * rad;
  return Math.atan2(
    Math.sin(dLon) * Math.cos(lat2),
    Math.cos(lat1) * Math.sin(lat2) - Math.sin(lat1) * Math.cos(lat2) * Math.cos(dLon),
  );
}

function lerpPosition(p: Position, q: Position, t: number): Position {
  return [lerp(p[0], q[0], t), lerp(p[1], q[1], t)];
}

/** The positions of the walk from the line's start up to the given fraction of its length. */
function prefixPositions(line: Line, fraction: number): Position[] {
  const r = clamp(fraction, 0, 1);
  if (line.length < 2 || r >= 1) return line.slice();
  const target = lineLengthMeters(line) * r;
  const out: Position[] = [line[0]];
  let running = 0;
  for (let i = 1; i < line.length; i += 1) {
    const m = segmentLengthMeters(line[i - 1], line[i]);
    if (running + m >= target) {
      out.push(lerpPosition(line[i - 1], line[i], m === 0 ? 0 : (target - running) / m));
      return out;
    }
    out.push(line[i]);
    running += m;
  }
  return out;
}

export function linePrefix(line: Line, fraction: number): number[] {
  return prefixPositions(line, fraction).flat();
}

export function pointAlongLine(line: Line, fraction: number): Position | null {
  const flat = linePrefix(line, fraction);
  if (flat.length < 2) return line[0] ?? null;
  return [flat[flat.length - 2], flat[flat.length - 1]];
}

export function positionAlongLine(line: Line, fraction: number): Position | null {
  if (line.length < 2) return line[0] ?? null;
  const positions = prefixPositions(line, fraction);
  return positions[positions.length - 1] ?? line[line.length - 1];
}

/**
 * A long line cut for drawing as a growing trace: whole pieces of a fixed
 * number of vertices, each shown once the trace has passed its end, and the
 * short tail from the last passed piece to the trace's tip. Only the tail
 * changes shape from frame to frame, so a trace over thousands of vertices
 * rebuilds at most one piece's worth of geometry per frame.
 */
export interface TraceSplit {
  pieces: { positions: Position[]; endFraction: number }[];
  tail(fraction: number): Position[];
}

export function traceSplit(line: Line, pieceVertices = 128): TraceSplit {
  const step = Math.max(2, Math.floor(pieceVertices));
  const cumulative = [0];
  for (let i = 1; i < line.length; i += 1) cumulative.push(cumulative[i - 1] + segmentLengthMeters(line[i - 1], line[i]));
  const total = cumulative[cumulative.length - 1] ?? 0;
  const fractionAt = (i: number) => (total > 0 ? cumulative[i] / total : 1);
  const ends: number[] = [];
  for (let end = step; end < line.length - 1; end += step) ends.push(end);
  const pieces = ends.map((end) => ({ positions: line.slice(end - step, end + 1), endFraction: fractionAt(end) }));
  return {
    pieces,
    tail(fraction) {
      const r = clamp(fraction, 0, 1);
      if (line.length < 2 || total <= 0) return line.slice(0, 1);
      // The last vertex that every shown piece reaches.
      let from = 0;
      for (const end of ends) {
        if (fractionAt(end) > r) break;
        from = end;
      }
      if (r >= 1) return line.slice(from);
      const target = total * r;
      let k = from + 1;
      while (k < line.length - 1 && cumulative[k] < target) k += 1;
      const m = cumulative[k] - cumulative[k - 1];
      return [...line.slice(from, k), lerpPosition(line[k - 1], line[k], m === 0 ? 0 : (target - cumulative[k - 1]) / m)];
    },
  };
}

export interface LineSampler {
  sample(fraction: number): Position;
  sampleWithBearing(fraction: number): { position: Position; bearing: number };
}

export function lineSampler(line: Line): LineSampler {
  const cumulative = [0];
  for (let i = 1; i < line.length; i += 1) {
    cumulative.push(cumulative[i - 1] + segmentLengthMeters(line[i - 1], line[i]));
  }
  const total = cumulative[cumulative.length - 1];
  const locate = (fraction: number): [Position, Position, number] => {
    if (line.length < 2 || total <= 0) {
      const first: Position = line[0] ?? [0, 0];
      return [first, first, 0];
    }
    const s = total * clamp(fraction, 0, 1);
    let low = 1;
    let high = line.length - 1;
    while (low < high) {
      const mid = Math.floor((low + high) / 2);
      if (cumulative[mid] < s) low = mid + 1;
      else high = mid;
    }
    const k = Math.max(1, low);
    const local = clamp((s - cumulative[k - 1]) / Math.max(0.000001, cumulative[k] - cumulative[k - 1]), 0, 1);
    return [line[k - 1], line[k], local];
  };
  return {
    sample(fraction) {
      const [previous, current, local] = locate(fraction);
      return lerpPosition(previous, current, local);
    },
    sampleWithBearing(fraction) {
      const [previous, current, local] = locate(fraction);
      return { position: lerpPosition(previous, current, local), bearing: initialBearing(previous, current) };
    },
  };
}
