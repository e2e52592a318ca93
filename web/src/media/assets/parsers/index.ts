export { parseGpx } from './gpx';
export { parseKml, parseKmlCoordinates } from './kml';
export { assembleShpPolygon, parseShapefile } from './shapefile';
export type { VectorFeatureCollection, VectorGeometry } from './vectorTypes';
export { firstElementText, parseXmlDocument } from './xmlDocument';
