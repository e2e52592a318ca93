// The GeoJSON text of a drawn shape: one named feature, coordinates rounded to
// six decimals, an area's ring closed, members in a fixed order.
import type { Position } from '../../model/geojson';

export type DrawMode = 'point' | 'line' | 'area';

export const DRAW_MODES: readonly DrawMode[] = ['point', 'line', 'area'];

export const isDrawMode = (value: unknown): value is DrawMode => DRAW_MODES.includes(value as DrawMode);

export interface PendingDrawing {
  name: string;
  sourceText: string;
  pointCount: number;
  mode: DrawMode;
  /** True while the shape is being stored as an asset: it is stored once. */
  saving?: boolean;
}

const SHAPE_WORD: Record<DrawMode, string> = { point: 'Point', line: 'Line', area: 'Area' };

export function roundCoordinate(value: number): number {
  return Math.round(value * 1_000_000) / 1_000_000;
}

const rounded = ([lon, lat]: Position): Position => [roundCoordinate(lon), roundCoordinate(lat)];

/** "Point 3.geojson" and the like, from the next asset number. */
export function drawingFileName(mode: DrawMode, assetNumber: number): string {
  return `${SHAPE_WORD[mode]} ${assetNumber}.geojson`;
}

function geometryOf(mode: DrawMode, vertices: readonly Position[]) {
  const positions = vertices.map(rounded);
  if (mode === 'point') return { type: 'Point', coordinates: positions[0] };
  if (mode === 'line') return { type: 'LineString', coordinates: positions };
  return { type: 'Polygon', coordinates: [[...positions, positions[0]]] };
}

/** A FeatureCollection with one feature, named after the file without ".geojson". */
export function featureCollectionText(name: string, geometry: { type: string; coordinates: unknown }): string {
  return JSON.stringify({
    type: 'FeatureCollection',
    features: [{ type: 'Feature', properties: { name }, geometry: { type: geometry.type, coordinates: geometry.coordinates } }],
  });
}

export function pendingDrawing(mode: DrawMode, vertices: readonly Position[], fileName: string): PendingDrawing {
  return {
    name: fileName,
    sourceText: featureCollectionText(fileName.replace(/\.geojson$/, ''), geometryOf(mode, vertices)),
    pointCount: vertices.length,
    mode,
  };
}
