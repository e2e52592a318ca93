// The GeoJSON that the vector file parsers produce: two-number positions
// (longitude, latitude) and text properties only.
import type { Position } from '../../../model/geojson';

export type { Position };

export type VectorGeometry =
  | { type: 'Point'; coordinates: Position }
  | { type: 'MultiPoint'; coordinates: Position[] }
  | { type: 'LineString'; coordinates: Position[] }
  | { type: 'MultiLineString'; coordinates: Position[][] }
  | { type: 'Polygon'; coordinates: Position[][] }
  | { type: 'MultiPolygon'; coordinates: Position[][][] };

export interface VectorFeature {
  type: 'Feature';
  geometry: VectorGeometry;
  properties: Record<string, string>;
}

export interface VectorFeatureCollection {
  type: 'FeatureCollection';
  features: VectorFeature[];
}

export function featureCollection(features: VectorFeature[]): VectorFeatureCollection {
  return { type: 'FeatureCollection', features };
}

// A plain decimal number: digits with an optional sign, point and exponent.
// Hexadecimal, "Infinity" and numbers followed by other text are not numbers.
const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

/** A decimal number read from text; nothing when the text is absent, blank, not a plain decimal or not finite. */
export function readDecimal(text: string | null | undefined): number | null {
  const trimmed = text?.trim();
  if (!trimmed || !DECIMAL.test(trimmed)) return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

/** The ring with its first position appended when the last differs from it. */
export function closeRing(ring: Position[]): Position[] {
  const first = ring[0];
  const last = ring[ring.length - 1];
  return first[0] === last[0] && first[1] === last[1] ? ring : [...ring, first];
}
