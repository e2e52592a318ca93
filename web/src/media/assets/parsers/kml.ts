// KML to GeoJSON: one feature per placemark geometry, carrying the placemark's
// name, description and ExtendedData values.
import { featureCollection, readDecimal, type Position, type VectorFeature, type VectorFeatureCollection, type VectorGeometry } from './vectorTypes';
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

function geometriesOf(element: Element): VectorGeometry[] {
  switch (element.localName) {
    case 'Point': {
      const [first] = coordinatesOf(element);
      return first ? [{ type: 'Point', coordinates: first }] : [];
    }
    case 'LineString':
    case 'LinearRing': {
      const line = coordinatesOf(element);
      return line.length >= 2 ? [{ type: 'LineString', coordinates: line }] : [];
    }
    case 'Polygon': {
      // Outer and inner boundaries alike, in document order.
      const rings = Array.from(element.getElementsByTagName('LinearRing'), coordinatesOf).filter((ring) => ring.length >= 4);
      return rings.length > 0 ? [{ type: 'Polygon', coordinates: rings }] : [];
    }
    case 'MultiGeometry':
      return Array.from(element.children).flatMap(geometriesOf);
    default:
      return [];
  }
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
    let geometries = Array.from(placemark.children).flatMap(geometriesOf);
    if (geometries.length === 0) {
      geometries = Array.from(placemark.getElementsByTagName('MultiGeometry')).flatMap(geometriesOf);
    }
    for (const geometry of geometries) features.push({ type: 'Feature', geometry, properties: { ...properties } });
  }
  return featureCollection(features);
}
