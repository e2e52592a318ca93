export { parseGpx } from './gpx';
export { parseKml, parseKmlCoordinates } from './kml';
export { parseShapefile } from './shapefile';
export { assembleShpPolygon } from './shapefilePolygon';
export type { VectorFeatureCollection, VectorGeometry } from './vectorTypes';
export { firstElementText, parseXmlDocument } from './xmlDocument';
