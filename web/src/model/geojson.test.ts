// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  assertGeometryNesting,
  assetKindFromFileName,
  featureAnchors,
  geoJsonFeatures,
  geoJsonGeometry,
  geometryCentroid,
  geometryKindOf,
  geometryKinds,
  geometryKindsLabel,
  geometryPoints,
  geometryNestingDepth,
  geometryPositions,
  geometryTypeNames,
  lineLengthMeters,
  MAX_GEOMETRY_NESTING,
  linePrefix,
  lineSampler,
  longestLine,
  pointAlongLine,
  polygonRings,
  positionAlongLine,
  propertyText,
  segmentLengthMeters,
  traceSplit,
  type Line,
} from './geojson';

const point = { type: 'Point', coordinates: [10, 20, 300] };
const collection = {
  type: 'GeometryCollection',
  geometries: [point, { type: 'Polygon', coordinates: [[[0, 0], [1, 0], [1, 1], [0, 0]]] }],
};

describe('features and geometries', () => {
  it('wraps a bare geometry as a feature without properties', () => {
    const features = geoJsonFeatures(point);
    expect(features).toEqual([{ type: 'Feature', geometry: point, properties: null }]);
    expect(featureAnchors(point)).toEqual([{ lon: 10, lat: 20, properties: {}, kind: 'point' }]);
  });

  it('keeps only Feature members of a collection, in order', () => {
    const a = { type: 'Feature', geometry: point, properties: { n: 1 } };
    const b = { type: 'Feature', geometry: null, properties: {} };
    expect(geoJsonFeatures({ type: 'FeatureCollection', features: [a, 'x', null, { type: 'Point' }, b] })).toEqual([a, b]);
  });

  it.each([
    ['a FeatureCollection', { type: 'FeatureCollection', features: [] }, null],
    ['a Feature without geometry', { type: 'Feature' }, null],
    ['a number', 3, null],
    ['an array', [1, 2], null],
    ['a bare geometry', point, point],
  ])('geoJsonGeometry of %s', (_label, value, want) => {
    expect(geoJsonGeometry(value)).toEqual(want);
  });

  it('walks positions, dropping elements that are not positions', () => {
    const multi = { type: 'MultiPoint', coordinates: [[1, 2], ['a', 3], [4, 5, 6], [7]] };
    expect(geometryPoints(multi)).toEqual([[1, 2], [4, 5]]);
    expect(geometryPositions(collection)).toEqual([[10, 20], [0, 0], [1, 0], [1, 1], [0, 0]]);
    expect(geometryPositions(null)).toEqual([]);
    expect(geometryCentroid({ type: 'LineString', coordinates: [[0, 0], [10, 4]] })).toEqual([5, 2]);
    expect(geometryCentroid({ type: 'LineString', coordinates: [] })).toBeNull();
  });

  it('reports kinds in order of first appearance', () => {
    expect(geometryKinds({ type: 'FeatureCollection', features: [{ type: 'Feature', geometry: collection }] })).toEqual(['point', 'area']);
    expect(geometryKindOf(collection)).toBe('point');
    expect(geometryKindOf({ type: 'GeometryCollection', geometries: [] })).toBeNull();
    expect(geometryKindsLabel(['line', 'point'])).toBe('Line + Point');
    expect(geometryKindsLabel(['area', 'line', 'point'])).toBe('Mixed geometry');
    expect(geometryKindsLabel([])).toBe('Mixed geometry');
  });

  it('closes rings once and drops degenerate ones', () => {
    const polygon = {
      type: 'Polygon',
      coordinates: [
        [[0, 0], [1, 0], [1, 1], [0, 0]], // already closed
        [[5, 5], [6, 6]], // two positions: closed to three, kept
        [[9, 9]], // one position: dropped
      ],
    };
    expect(polygonRings(polygon)).toEqual([
      [0, 0, 1, 0, 1, 1, 0, 0],
      [5, 5, 6, 6, 5, 5],
    ]);
    const fc = { type: 'FeatureCollection', features: [{ type: 'Feature', geometry: { type: 'MultiPolygon', coordinates: [polygon.coordinates] }, properties: null }] };
    expect(polygonRings(fc)).toHaveLength(2);
  });

  it.each([
    ['track.GPX', 'gpx'],
    ['data.json', 'geojson'],
    ['README', null],
    ['song.Mp3', 'audio'],
    ['photo.final.JPEG', 'image'],
    ['model.glb', 'model'],
    ['archive.zip', null],
    ['json', 'geojson'],
    [undefined, null],
    [null, null],
  ])('assetKindFromFileName(%s) = %s', (name, want) => {
    expect(assetKindFromFileName(name as string | null | undefined)).toBe(want);
  });

  it('reads property texts trimmed, missing values as empty', () => {
    expect(propertyText({ a: '  x ', b: null, c: 0 }, 'a')).toBe('x');
    expect(propertyText({ a: 1 }, 'b')).toBe('');
    expect(propertyText({ c: 0 }, 'c')).toBe('0');
    expect(propertyText(null, 'a')).toBe('');
  });

  it('writes a list or object property out as text, and a list nested too deep to write as none', () => {
    const depth = 200_000;
    const deep: unknown = JSON.parse('['.repeat(depth) + ']'.repeat(depth));
    expect(propertyText({ deep, list: ['a', 'b'], object: { a: 1 }, flag: true }, 'deep')).toBe('');
    expect(propertyText({ list: ['a', 'b'] }, 'list')).toBe('a,b');
    expect(propertyText({ object: { a: 1 } }, 'object')).toBe('[object Object]');
    expect(propertyText({ flag: true }, 'flag')).toBe('true');
  });
});

/** A point wrapped in `levels` GeometryCollections, built without recursion; also as text, the way an asset stores it. */
function nestedCollections(levels: number): { value: unknown; text: string } {
  let value: unknown = { type: 'Point', coordinates: [10, 20] };
  for (let i = 0; i < levels; i += 1) value = { type: 'GeometryCollection', geometries: [value, { type: 'LineString', coordinates: [[0, 0], [1, 1]] }] };
  const text = `${'{"type":"GeometryCollection","geometries":['.repeat(levels)}{"type":"Point","coordinates":[10,20]}${']}'.repeat(levels)}`;
  return { value, text };
}

describe('nested geometry collections', () => {
  it('walks 10,000 levels without overflowing the stack and reads only as deep as the limit', () => {
    const { value, text } = nestedCollections(10_000);
    const parsed: unknown = JSON.parse(text);
    for (const deep of [value, parsed, { type: 'Feature', properties: {}, geometry: parsed }]) {
      expect(() => geometryPositions(deep)).not.toThrow();
      expect(() => polygonRings(deep)).not.toThrow();
      expect(() => featureAnchors(deep)).not.toThrow();
      expect(() => geometryKinds(deep)).not.toThrow();
      expect(geometryNestingDepth(deep)).toBe(MAX_GEOMETRY_NESTING + 1);
      expect(() => assertGeometryNesting(deep)).toThrow(`nested more than ${MAX_GEOMETRY_NESTING} levels deep`);
    }
    // The lines of the outer levels are read; the point lies beyond the limit.
    expect(geometryPoints(value)).toEqual([]);
    expect(geometryTypeNames(value)).toHaveLength(MAX_GEOMETRY_NESTING);
  });

  it('reads a nesting at the limit completely and in document order', () => {
    const { value } = nestedCollections(MAX_GEOMETRY_NESTING);
    expect(geometryPoints(value)).toEqual([[10, 20]]);
    expect(geometryTypeNames(value)[0]).toBe('Point');
    expect(() => assertGeometryNesting(value)).not.toThrow();
    expect(geometryNestingDepth({ type: 'Point', coordinates: [0, 0] })).toBe(0);
  });

  it('drops positions that are not finite (JSON reads 1e999 as Infinity)', () => {
    const value: unknown = JSON.parse('{"type":"MultiPoint","coordinates":[[1e999,2],[3,4],[5,-1e999]]}');
    expect(geometryPositions(value)).toEqual([[3, 4]]);
    expect(featureAnchors(JSON.parse('{"type":"Point","coordinates":[1e999,2]}'))).toEqual([]);
  });
});

describe('lines and distances', () => {
  const line: Line = [[0, 0], [0, 1], [0, 3]];

  it('measures equirectangular lengths', () => {
    expect(segmentLengthMeters([0, 0], [0, 1])).toBeCloseTo(110_540, 6);
    expect(segmentLengthMeters([0, 60], [1, 60])).toBeCloseTo(55_660, 3);
    expect(lineLengthMeters(line)).toBeCloseTo(3 * 110_540, 6);
    expect(lineLengthMeters([[1, 1]])).toBe(0);
  });

  it('walks a prefix to a fraction of the length', () => {
    expect(linePrefix(line, 0)).toEqual([0, 0, 0, 0]);
    expect(linePrefix(line, 0.5)).toEqual([0, 0, 0, 1, 0, 1.5]);
    expect(linePrefix(line, 2)).toEqual([0, 0, 0, 1, 0, 3]);
    expect(linePrefix([[4, 4], [4, 4]], 0.5)).toEqual([4, 4, 4, 4]);
    expect(pointAlongLine(line, 0.5)).toEqual([0, 1.5]);
    expect(pointAlongLine([], 0.5)).toBeNull();
    expect(positionAlongLine(line, 1 / 3)).toEqual([0, 1]);
    expect(positionAlongLine([[7, 8]], 0.5)).toEqual([7, 8]);
  });

  it('samples with bearings through a binary search', () => {
    const sampler = lineSampler(line);
    expect(sampler.sample(0)).toEqual([0, 0]);
    expect(sampler.sample(0.5)[1]).toBeCloseTo(1.5, 9);
    expect(sampler.sample(5)).toEqual([0, 3]);
    const east = lineSampler([[0, 0], [1, 0]]).sampleWithBearing(0.5);
    expect(east.bearing).toBeCloseTo(Math.PI / 2, 9);
    expect(lineSampler([]).sample(0.3)).toEqual([0, 0]);
  });

  it('anchors a line feature halfway along its longest line', () => {
    const feature = {
      type: 'Feature',
      properties: { name: 'r' },
      geometry: { type: 'MultiLineString', coordinates: [[[0, 0], [0, 1]], [[5, 0], [5, 4]], [[9, 9]]] },
    };
    expect(longestLine(feature)).toEqual([[5, 0], [5, 4]]);
    expect(featureAnchors(feature)).toEqual([
      { lon: 5, lat: 2, properties: { name: 'r' }, kind: 'line', route: [[5, 0], [5, 4]] },
    ]);
    expect(longestLine(point)).toEqual([]);
  });
});

describe('a trace split into static pieces and a tail', () => {
  // A wandering line of 50 vertices with uneven steps, cut into pieces of 8.
  const line: Line = Array.from({ length: 50 }, (_, i) => [i * 0.1 + (i % 3) * 0.05, Math.sin(i / 4)] as [number, number]);
  const split = traceSplit(line, 8);

  it.each([0, 0.001, 0.2, 0.5, 0.73, 0.999, 1])('draws exactly the walked prefix at %s', (fraction) => {
    // Shown pieces joined at their shared vertices, then the tail, give the prefix.
    const drawn: number[][] = [];
    for (const piece of split.pieces.filter((p) => fraction >= p.endFraction)) drawn.push(...(drawn.length ? piece.positions.slice(1) : piece.positions));
    const tail = split.tail(fraction);
    drawn.push(...(drawn.length ? tail.slice(1) : tail));
    const prefix = linePrefix(line, fraction);
    expect(drawn.flat().length).toBe(prefix.length);
    drawn.flat().forEach((value, i) => expect(value).toBeCloseTo(prefix[i], 9));
    expect(tail.length).toBeLessThanOrEqual(8 + 2);
  });

  it('keeps short and degenerate lines whole in the tail', () => {
    expect(traceSplit([[0, 0], [1, 1]], 8).pieces).toEqual([]);
    expect(traceSplit([[0, 0], [1, 1]], 8).tail(1)).toEqual([[0, 0], [1, 1]]);
    expect(traceSplit([[2, 2]], 8).tail(0.5)).toEqual([[2, 2]]);
    expect(traceSplit([[2, 2], [2, 2], [2, 2]], 2).tail(0.5)).toEqual([[2, 2]]);
  });
});
