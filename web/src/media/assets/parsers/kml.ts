// KML to GeoJSON: one feature per placemark geometry, carrying the placemark's
// name, description and ExtendedData values.
import { closeRing, featureCollection, readDecimal, type Position, type VectorFeature, type VectorFeatureCollection, type VectorGeometry } from './vectorTypes';
import { firstElementText, parseXmlDocument } from './xmlDocument';

/** Positions of a coordinates text; tuples without two finite numbers are dropped, altitudes ignored. */
export function parseKmlCoordinates(text: string): Position[] {
  const positions: Position[] = [];
  const trimmed = text.trim();
  if (trimmed === '') return positions;
  for (const tuple of trimmed.split(/\s+/)) {
    const [lonText, latText] = tuple.split(',');
    const lon = readDecimal(lonText);
    const lat = readDecimal(latText);
    if (lon !== null && lat !== null) positions.push([lon, lat]);
  }
  return positions;
}

const coordinatesOf = (element: Element) => parseKmlCoordinates(firstElementText(element, 'coordinates'));

/** The geometry of one element that is not a MultiGeometry, or nothing. */
function simpleGeometryOf(element: Element): VectorGeometry | null {
  switch (element.localName) {
    case 'Point': {
      const [first] = coordinatesOf(element);
      return first ? { type: 'Point', coordinates: first } : null;
    }
    case 'LineString':
    case 'LinearRing': {
      const line = coordinatesOf(element);
      return line.length >= 2 ? { type: 'LineString', coordinates: line } : null;
    }
    case 'Polygon': {
      // Outer and inner boundaries alike, in document order; rings written open are closed.
      const rings = Array.from(element.getElementsByTagName('LinearRing'), coordinatesOf)
        .filter((ring) => ring.length >= 4)
        .map(closeRing);
      return rings.length > 0 ? { type: 'Polygon', coordinates: rings } : null;
    }
    default:
      return null;
  }
}

/**
 * Appends the geometries of the element, a MultiGeometry giving those of its
 * direct children in document order, at any nesting depth without recursion.
 * Every MultiGeometry read is added to `read`.
 */
function collectGeometries(element: Element, read: Set<Element>, into: VectorGeometry[]): void {
  const pending: Element[] = [element];
  for (let current = pending.pop(); current; current = pending.pop()) {
    if (current.localName !== 'MultiGeometry') {
      const geometry = simpleGeometryOf(current);
      if (geometry) into.push(geometry);
      continue;
    }
    read.add(current);
    const children = current.children;
    for (let i = children.length - 1; i >= 0; i -= 1) pending.push(children[i]);
  }
}

/**
 * The geometries of a placemark: those of its direct children; when they give
 * none, those of every MultiGeometry below it that no other one has read
 * already (a nested one would otherwise be read twice).
 */
function placemarkGeometries(placemark: Element): VectorGeometry[] {
  const read = new Set<Element>();
  const geometries: VectorGeometry[] = [];
  for (const child of Array.from(placemark.children)) collectGeometries(child, read, geometries);
  if (geometries.length > 0) return geometries;
  for (const multi of Array.from(placemark.getElementsByTagName('MultiGeometry'))) {
    if (!read.has(multi)) collectGeometries(multi, read, geometries);
  }
  return geometries;
}

function placemarkProperties(placemark: Element): Record<string, string> {
  const properties: Record<string, string> = {};
  const name = firstElementText(placemark, 'name');
  if (name) properties.name = name;
  const description = firstElementText(placemark, 'description');
  if (description) properties.description = description;
  for (const data of Array.from(placemark.getElementsByTagName('Data'))) {
    const key = data.getAttribute('name') ?? '';
    const value = firstElementText(data, 'value');
    if (key && value) properties[key] = value;
  }
  return properties;
}

export function parseKml(text: string): VectorFeatureCollection {
  const document = parseXmlDocument(text, 'KML');
  const features: VectorFeature[] = [];
  for (const placemark of Array.from(document.getElementsByTagName('Placemark'))) {
    const properties = placemarkProperties(placemark);
    for (const geometry of placemarkGeometries(placemark)) features.push({ type: 'Feature', geometry, properties: { ...properties } });
  }
  return featureCollection(features);
}
