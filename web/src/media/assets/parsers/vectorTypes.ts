// The GeoJSON that the vector file parsers produce: two-number positions
// (longitude, latitude) and text properties only.
import type { Position } from '../../../scene/overlays/geojson';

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

/** A decimal number read from text; nothing when the text is absent, blank or not a finite number. */
export function readDecimal(text: string | null | undefined): number | null {
  if (text == null || text.trim() === '') return null;
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : null;
}
