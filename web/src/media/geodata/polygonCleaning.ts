// Cleaning of downloaded polygon data before it is stored: positions outside
// the globe's degree ranges, repeated positions, rings that enclose nothing and
// geometries left empty are dropped, so the globe never meets a degenerate ring.
import { ringSignedArea } from '../assets/parsers/shapefilePolygon';
import { isRecord, type JsonObject } from '../../json/records';
import { MAX_GEOMETRY_NESTING, type Position } from '../../model/geojson';

const MIN_RING_AREA = 1e-8;

function cleanPosition(value: unknown): Position | null {
  if (!Array.isArray(value) || value.length < 2) return null;
  const [lon, lat] = value;
  if (typeof lon !== 'number' || typeof lat !== 'number' || !Number.isFinite(lon) || !Number.isFinite(lat)) return null;
  if (lon < -180 || lon > 180 || lat < -90 || lat > 90) return null;
  return [lon, lat];
}

/** A closed ring of valid positions with at least three distinct corners, or nothing. */
export function cleanRing(ring: unknown): Position[] | null {
  if (!Array.isArray(ring)) return null;
  const positions: Position[] = [];
  for (const value of ring) {
    const position = cleanPosition(value);
    if (!position) continue;
    const previous = positions[positions.length - 1];
    if (previous && previous[0] === position[0] && previous[1] === position[1]) continue;
    positions.push(position);
  }
  if (positions.length < 3) return null;
  const first = positions[0];
  const last = positions[positions.length - 1];
  if (first[0] !== last[0] || first[1] !== last[1]) positions.push([first[0], first[1]]);
  const corners = new Set(positions.slice(0, -1).map(([lon, lat]) => `${lon.toFixed(8)},${lat.toFixed(8)}`));
  return corners.size >= 3 ? positions : null;
}

function cleanRings(rings: unknown): Position[][] | null {
  if (!Array.isArray(rings)) return null;
  const kept = rings
    .map(cleanRing)
    .filter((ring): ring is Position[] => ring !== null && ring.length >= 4 && Math.abs(ringSignedArea(ring)) > MIN_RING_AREA);
  return kept.length > 0 ? kept : null;
}

/** Collections nested deeper than the globe's walkers read are dropped with what they hold. */
function cleanGeometry(geometry: unknown, depth = 0): JsonObject | null {
  if (!isRecord(geometry)) return null;
  if (geometry.type === 'Polygon') {
    const rings = cleanRings(geometry.coordinates);
    return rings ? { ...geometry, coordinates: rings } : null;
  }
  if (geometry.type === 'MultiPolygon') {
    const polygons = Array.isArray(geometry.coordinates) ? geometry.coordinates.map(cleanRings).filter((rings) => rings !== null) : [];
    return polygons.length > 0 ? { ...geometry, coordinates: polygons } : null;
  }
  if (geometry.type === 'GeometryCollection') {
    if (depth >= MAX_GEOMETRY_NESTING) return null;
    const members = Array.isArray(geometry.geometries)
      ? geometry.geometries.map((member) => cleanGeometry(member, depth + 1)).filter((member) => member !== null)
      : [];
    return members.length > 0 ? { ...geometry, geometries: members } : null;
  }
  return geometry;
}

/** The collection with every feature's polygons cleaned; features left without geometry are dropped. */
export function cleanGeoJsonPolygons<C extends { features: unknown[] }>(collection: C): C {
  const features: JsonObject[] = [];
  for (const feature of collection.features) {
    if (!isRecord(feature)) continue;
    const geometry = cleanGeometry(feature.geometry);
    if (geometry) features.push({ ...feature, geometry });
  }
  return { ...collection, features };
}
