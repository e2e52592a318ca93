// A place result of the geocoder as the search shows and stores it: its
// title, its label, its coordinates, the range to approach it from, and the
// search request itself.
import { featureCollectionText } from '../drawing/drawingGeoJson';
import { clamp } from '../../model/numeric';

/** One element of the geocoder's answer, used as it comes. */
export interface PlaceResult {
  display_name?: unknown;
  lat?: unknown;
  lon?: unknown;
  boundingbox?: unknown;
}

export const PLACE_RESULT_LIMIT = 8;
const DEFAULT_RANGE = 120_000;

const numberOf = (value: unknown): number => (typeof value === 'number' || typeof value === 'string' ? Number(value) : Number.NaN);

export function placeCoordinates(result: PlaceResult): { lon: number; lat: number } {
  return { lon: numberOf(result.lon), lat: numberOf(result.lat) };
}

/** Latitude and longitude with four decimals, joined by ", ". */
export function placeCoordinateText(result: PlaceResult): string {
  const { lon, lat } = placeCoordinates(result);
  return `${lat.toFixed(4)}, ${lon.toFixed(4)}`;
}

function nameParts(result: PlaceResult, count: number): string {
  const name = typeof result.display_name === 'string' ? result.display_name : '';
  return name.split(',').slice(0, count).join(',').trim();
}

/** The first comma-separated part of the name, shown in the list. */
export function placeTitle(result: PlaceResult): string {
  return nameParts(result, 1) || placeCoordinateText(result);
}

/** The first three parts of the name, for status texts and the stored asset. */
export function placeLabel(result: PlaceResult): string {
  return nameParts(result, 3) || placeCoordinateText(result);
}

/** Metres to look at the place from: wider for a larger bounding box. */
export function approachRange(result: PlaceResult): number {
  const box = Array.isArray(result.boundingbox) ? result.boundingbox.map(numberOf) : [];
  if (box.length !== 4 || !box.every(Number.isFinite)) return DEFAULT_RANGE;
  const [south, north, west, east] = box;
  return clamp(150_000 * Math.max(Math.abs(north - south), Math.abs(east - west)), 45_000, 4_200_000);
}

/** The geocoder's search address for a query. */
export function placeSearchUrl(base: string, query: string): string {
  const params = new URLSearchParams({ format: 'jsonv2', q: query, limit: String(PLACE_RESULT_LIMIT), addressdetails: '0' });
  return `${base}/search?${params.toString()}`;
}

/** The point GeoJSON of a result, named by its label. */
export function placeAssetText(result: PlaceResult): string {
  const { lon, lat } = placeCoordinates(result);
  return featureCollectionText(placeLabel(result), { type: 'Point', coordinates: [lon, lat] });
}
