// OpenStreetMap features for a box of the view: the Overpass query sent
// through the back end, and the answer's elements turned into GeoJSON.
import type { ViewRectangleDegrees } from '../assets/assetOperations';
import { isRecord } from '../../json/records';

/** The shell's command call, as far as the catalogue needs it. */
export type InvokeCommand = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

type Position = [number, number];
type OsmGeometry = { type: 'Point'; coordinates: Position } | { type: 'LineString'; coordinates: Position[] } | { type: 'Polygon'; coordinates: Position[][] };

export interface OsmFeature {
  type: 'Feature';
  properties: Record<string, unknown>;
  geometry: OsmGeometry;
}

export interface OsmFeatureCollection {
  type: 'FeatureCollection';
  features: OsmFeature[];
}

/** The whole Overpass QL text for a preset's statements and a box (south, west, north, east, six decimals). */
export function overpassQuery(statements: string, bbox: ViewRectangleDegrees): string {
  const box = [bbox.south, bbox.west, bbox.north, bbox.east].map((value) => value.toFixed(6)).join(',');
  return `[out:json][timeout:35];(${statements.split('{bbox}').join(box)});out body;>;out skel qt;`;
}

/** Runs the query on the back end's Overpass client; a refusal rejects with the command's text. */
export function queryOverpass(invokeCommand: InvokeCommand, statements: string, bbox: ViewRectangleDegrees): Promise<unknown> {
  return invokeCommand('fetch_osm_overpass', { request: { query: overpassQuery(statements, bbox) } });
}

const isNumber = (value: unknown): value is number => typeof value === 'number';

/** A way's positions as a closed Polygon ring or a LineString; nothing under two positions. */
function wayGeometry(positions: Position[]): OsmGeometry | null {
  if (positions.length < 2) return null;
  const first = positions[0];
  const last = positions[positions.length - 1];
  const closed = positions.length >= 4 && first[0] === last[0] && first[1] === last[1];
  return closed ? { type: 'Polygon', coordinates: [positions] } : { type: 'LineString', coordinates: positions };
}

/**
 * Tagged nodes become Points, tagged ways LineStrings or Polygons, and each
 * way member of a tagged relation a feature of its own carrying the
 * relation's tags (members are not joined into rings). Untagged vertices never
 * become points.
 */
export function osmJsonToGeoJson(overpassJson: unknown, fallbackName: string): OsmFeatureCollection {
  const elements: unknown[] = isRecord(overpassJson) && Array.isArray(overpassJson.elements) ? overpassJson.elements : [];
  const nodes = new Map<number, Position>();
  const ways = new Map<unknown, Record<string, unknown>>();
  for (const element of elements) {
    if (!isRecord(element)) continue;
    if (element.type === 'node') {
      const id = Number(element.id);
      if (Number.isFinite(id) && isNumber(element.lat) && isNumber(element.lon)) nodes.set(id, [element.lon, element.lat]);
    } else if (element.type === 'way') {
      ways.set(element.id, element);
    }
  }
  const positionsOf = (way: Record<string, unknown>): Position[] => {
    const refs: unknown[] = Array.isArray(way.nodes) ? way.nodes : [];
    return refs.map((ref) => nodes.get(Number(ref))).filter((position): position is Position => position !== undefined);
  };

  const features: OsmFeature[] = [];
  for (const element of elements) {
    if (!isRecord(element) || !isRecord(element.tags) || Object.keys(element.tags).length === 0) continue;
    const tags = element.tags;
    const feature = (geometry: OsmGeometry): OsmFeature => ({
      type: 'Feature',
      properties: { ...tags, name: typeof tags.name === 'string' ? tags.name : fallbackName, osm_type: element.type, osm_id: element.id },
      geometry,
    });
    if (element.type === 'node') {
      if (isNumber(element.lat) && isNumber(element.lon)) features.push(feature({ type: 'Point', coordinates: [element.lon, element.lat] }));
    } else if (element.type === 'way') {
      const geometry = wayGeometry(positionsOf(element));
      if (geometry) features.push(feature(geometry));
    } else if (element.type === 'relation') {
      const members: unknown[] = Array.isArray(element.members) ? element.members : [];
      for (const member of members) {
        if (!isRecord(member) || member.type !== 'way') continue;
        const way = ways.get(member.ref);
        const geometry = way ? wayGeometry(positionsOf(way)) : null;
        if (geometry) features.push(feature(geometry));
      }
    }
  }
  return { type: 'FeatureCollection', features };
}
