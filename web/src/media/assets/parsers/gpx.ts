// GPX to GeoJSON: waypoints as points, routes as lines, tracks as lines (one
// per track, several segments making a MultiLineString).
import { featureCollection, readDecimal, type Position, type VectorFeature, type VectorFeatureCollection } from './vectorTypes';
import { firstElementText, parseXmlDocument } from './xmlDocument';

function positionOf(point: Element): Position | null {
  const lon = readDecimal(point.getAttribute('lon'));
  const lat = readDecimal(point.getAttribute('lat'));
  return lon === null || lat === null ? null : [lon, lat];
}

function positionsOf(parent: Element, pointName: string): Position[] {
  const positions: Position[] = [];
  for (const point of Array.from(parent.getElementsByTagName(pointName))) {
    const position = positionOf(point);
    if (position) positions.push(position);
  }
  return positions;
}

/** The element's first name anywhere inside it, else "<fallback> <n>". */
const nameOf = (element: Element, fallback: string, n: number) => firstElementText(element, 'name') || `${fallback} ${n}`;

export function parseGpx(text: string): VectorFeatureCollection {
  const document = parseXmlDocument(text, 'GPX');
  const features: VectorFeature[] = [];
  Array.from(document.getElementsByTagName('wpt')).forEach((waypoint, index) => {
    const position = positionOf(waypoint);
    if (!position) return;
    features.push({ type: 'Feature', geometry: { type: 'Point', coordinates: position }, properties: { name: nameOf(waypoint, 'Waypoint', index + 1) } });
  });
  Array.from(document.getElementsByTagName('rte')).forEach((route, index) => {
    const line = positionsOf(route, 'rtept');
    if (line.length < 2) return;
    features.push({ type: 'Feature', geometry: { type: 'LineString', coordinates: line }, properties: { name: nameOf(route, 'Route', index + 1) } });
  });
  Array.from(document.getElementsByTagName('trk')).forEach((track, index) => {
    const segments = Array.from(track.getElementsByTagName('trkseg'), (segment) => positionsOf(segment, 'trkpt')).filter(
      (segment) => segment.length >= 2,
    );
    if (segments.length === 0) return;
    const properties = { name: nameOf(track, 'Track', index + 1) };
    features.push({
      type: 'Feature',
      geometry: segments.length === 1 ? { type: 'LineString', coordinates: segments[0] } : { type: 'MultiLineString', coordinates: segments },
      properties,
    });
  });
  return featureCollection(features);
}
