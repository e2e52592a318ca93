// Distances, bearings and extents on the globe for camera placement: spherical
// formulas on the mean Earth radius, and an asset's footprint from its GeoJSON.
import { geoJsonFeatures, geometryPositions, initialBearing, segmentLengthMeters } from '../../model/geojson';
import { normalizeHeading } from '../../model/numeric';

export const EARTH_MEAN_RADIUS = 6_371_008.8;
const RADIANS = Math.PI / 180;
const DEGREES = 180 / Math.PI;

export interface GeoPoint {
  lon: number;
  lat: number;
}

export interface AssetGeoBounds {
  centerLon: number;
  centerLat: number;
  west: number;
  east: number;
  south: number;
  north: number;
  radiusMeters: number;
}

/** Great-circle distance in metres. */
export function haversineMeters(a: GeoPoint, b: GeoPoint): number {
  const dLat = (b.lat - a.lat) * RADIANS;
  const dLon = (b.lon - a.lon) * RADIANS;
  const h = Math.sin(dLat / 2) ** 2 + Math.cos(a.lat * RADIANS) * Math.cos(b.lat * RADIANS) * Math.sin(dLon / 2) ** 2;
  return 2 * EARTH_MEAN_RADIUS * Math.asin(Math.min(1, Math.sqrt(h)));
}

/** The point reached from the start along the bearing (degrees) after the distance (metres). */
export function destinationPoint(start: GeoPoint, bearing: number, distance: number): GeoPoint {
  const delta = distance / EARTH_MEAN_RADIUS;
  const theta = bearing * RADIANS;
  const phi1 = start.lat * RADIANS;
  const lambda1 = start.lon * RADIANS;
  const phi2 = Math.asin(Math.sin(phi1) * Math.cos(delta) + Math.cos(phi1) * Math.sin(delta) * Math.cos(theta));
  const lambda2 = lambda1 + Math.atan2(Math.sin(theta) * Math.sin(delta) * Math.cos(phi1), Math.cos(delta) - Math.sin(phi1) * Math.sin(phi2));
  return { lon: ((lambda2 * DEGREES + 540) % 360) - 180, lat: phi2 * DEGREES };
}

/** Initial bearing from one point to another, degrees in 0..360. */
export function initialBearingDegrees(from: GeoPoint, to: GeoPoint): number {
  return normalizeHeading(initialBearing([from.lon, from.lat], [to.lon, to.lat]) * DEGREES);
}

/** What an extent reads of an asset. */
export interface SpatialAssetRecord {
  id: string;
  kind?: unknown;
  name?: unknown;
  sourceText?: unknown;
}

/** The bounding box of every position of the asset's GeoJSON, its centre and half its diagonal (at least 500 m). */
export function assetGeoBounds(asset: SpatialAssetRecord | null | undefined): AssetGeoBounds | null {
  if (!asset || typeof asset.sourceText !== 'string' || !asset.sourceText) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(asset.sourceText);
  } catch {
    return null;
  }
  const positions = geoJsonFeatures(parsed).flatMap((feature) => geometryPositions(feature.geometry));
  if (positions.length === 0) return null;
  let [west, south] = positions[0];
  let [east, north] = positions[0];
  for (const [lon, lat] of positions) {
    west = Math.min(west, lon);
    east = Math.max(east, lon);
    south = Math.min(south, lat);
    north = Math.max(north, lat);
  }
  const diagonal = Math.max(1000, segmentLengthMeters([west, south], [east, north]));
  return { centerLon: (west + east) / 2, centerLat: (south + north) / 2, west, east, south, north, radiusMeters: diagonal / 2 };
}
