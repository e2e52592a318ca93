import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { parseGpx } from './gpx';
import { parseKml, parseKmlCoordinates } from './kml';
import { assembleShpPolygon, parseShapefile } from './shapefile';
import type { Position } from './vectorTypes';

const fixture = (name: string) => readFileSync(path.join(__dirname, 'fixtures', name), 'utf8');

describe('parseKml', () => {
  it('reads placemarks in any folder with their properties and every kind of geometry', () => {
    const { features } = parseKml(fixture('tour.kml'));
    expect(features.map((f) => [f.properties.name, f.geometry])).toEqual([
      // ExtendedData overwrites the name; the empty Data value is left out; altitude is dropped.
      ['Old Light', { type: 'Point', coordinates: [10.1, 53.5] }],
      // A placemark with a Point and a LineString gives two features; bad tuples are dropped.
      ['Pier and path', { type: 'Point', coordinates: [10.2, 53.6] }],
      ['Pier and path', { type: 'LineString', coordinates: [[10.2, 53.6], [10.3, 53.7]] }],
      // The inner ring of three positions is left out; the nested one-point line gives nothing.
      [
        'Basin',
        {
          type: 'Polygon',
          coordinates: [
            [[0, 0], [4, 0], [4, 4], [0, 4], [0, 0]],
            [[1, 1], [2, 1], [2, 2], [1, 1]],
          ],
        },
      ],
      ['Basin', { type: 'LineString', coordinates: [[6, 6], [7, 7]] }],
      // No direct child drew anything: a MultiGeometry deeper down is read.
      ['Wrapped', { type: 'Point', coordinates: [8, 8] }],
    ]);
    expect(features[0].properties).toEqual({ name: 'Old Light', description: 'Red tower', height: '32' });
    expect(features[3].properties).toEqual({ name: 'Basin' });
  });

  it('finds nothing in a document whose elements carry a namespace prefix', () => {
    expect(parseKml(fixture('prefixed.kml'))).toEqual({ type: 'FeatureCollection', features: [] });
  });

  it.each([
    ['an unclosed element', '<kml><Placemark></kml>'],
    ['plain text', 'not xml at all'],
    ['an empty text', ''],
  ])('rejects %s as "Invalid KML file"', (_, text) => {
    expect(() => parseKml(text)).toThrow('Invalid KML file');
  });

  it('reads coordinate tuples split by any white space', () => {
    expect(parseKmlCoordinates('\n 1,2,3\t4.5,-6 ,7 8,\n9e1,1e1 ')).toEqual([[1, 2], [4.5, -6], [90, 10]]);
  });
});

describe('parseGpx', () => {
  it('reads waypoints, routes and tracks in that order with their names or numbers', () => {
    const { features } = parseGpx(fixture('ride.gpx'));
    expect(features.map((f) => [f.properties.name, f.geometry.type, f.geometry.coordinates])).toEqual([
      ['Start', 'Point', [8.1, 47.1]],
      // The waypoint without lat is skipped and keeps its number.
      ['Waypoint 3', 'Point', [8.3, 47.3]],
      // A route without its own name takes its first named point's name.
      ['P1', 'LineString', [[8, 47], [8.1, 47.1]]],
      // The one-point segment is dropped.
      ['Morning', 'LineString', [[7, 46], [7.1, 46.1]]],
      ['Track 2', 'MultiLineString', [[[6, 45], [6.1, 45.1]], [[6.2, 45.2], [6.3, 45.3]]]],
    ]);
  });

  it('rejects malformed XML as "Invalid GPX file"', () => {
    expect(() => parseGpx('<gpx><wpt lat="1" lon="2"></gpx>')).toThrow('Invalid GPX file');
  });
});

// A shapefile main file built record by record: each record is its content bytes.
function shp(...records: Uint8Array[]): Uint8Array {
  const total = 100 + records.reduce((sum, r) => sum + 8 + r.length, 0);
  const bytes = new Uint8Array(total);
  const view = new DataView(bytes.buffer);
  view.setInt32(0, 9994, false);
  view.setInt32(24, total / 2, false);
  view.setInt32(28, 1000, true);
  let offset = 100;
  records.forEach((content, i) => {
    view.setInt32(offset, i + 1, false);
    view.setInt32(offset + 4, content.length / 2, false);
    bytes.set(content, offset + 8);
    offset += 8 + content.length;
  });
  return bytes;
}

function content(size: number, write: (view: DataView) => void): Uint8Array {
  const bytes = new Uint8Array(size);
  write(new DataView(bytes.buffer));
  return bytes;
}

const nullShape = () => content(4, (v) => v.setInt32(0, 0, true));
const point = (type: number, x: number, y: number) =>
  content(type === 1 ? 20 : 36, (v) => {
    v.setInt32(0, type, true);
    v.setFloat64(4, x, true);
    v.setFloat64(12, y, true);
  });
const multiPoint = (points: Position[]) =>
  content(40 + points.length * 16, (v) => {
    v.setInt32(0, 8, true);
    v.setInt32(36, points.length, true);
    points.forEach(([x, y], i) => {
      v.setFloat64(40 + i * 16, x, true);
      v.setFloat64(48 + i * 16, y, true);
    });
  });
function poly(type: number, parts: Position[][], starts?: number[]): Uint8Array {
  const points = parts.flat();
  const indices = starts ?? parts.map((_, i) => parts.slice(0, i).reduce((n, p) => n + p.length, 0));
  return content(44 + indices.length * 4 + points.length * 16, (v) => {
    v.setInt32(0, type, true);
    v.setInt32(36, indices.length, true);
    v.setInt32(40, points.length, true);
    indices.forEach((start, i) => v.setInt32(44 + i * 4, start, true));
    const base = 44 + indices.length * 4;
    points.forEach(([x, y], i) => {
      v.setFloat64(base + i * 16, x, true);
      v.setFloat64(base + 8 + i * 16, y, true);
    });
  });
}

const clockwise: Position[] = [[0, 0], [0, 10], [10, 10], [10, 0], [0, 0]];
const innerCounter: Position[] = [[2, 2], [4, 2], [4, 4], [2, 4], [2, 2]];
const farCounter: Position[] = [[20, 20], [22, 20], [22, 22], [20, 22], [20, 20]];
const names = (bytes: Uint8Array, file = 'roads.shp') => parseShapefile(bytes, file).features.map((f) => f.properties.name);
const geometries = (bytes: Uint8Array) => parseShapefile(bytes, 'x.shp').features.map((f) => f.geometry);

describe('parseShapefile', () => {
  it('needs the 100-byte header and nothing more', () => {
    expect(() => parseShapefile(new Uint8Array(99), 'a.shp')).toThrow('Invalid SHP file');
    expect(parseShapefile(new Uint8Array(100), 'a.shp')).toEqual({ type: 'FeatureCollection', features: [] });
  });

  it('skips null shapes and numbers the features it makes after the name without its last extension', () => {
    const bytes = shp(point(1, 1, 2), nullShape(), point(11, 3, 4), new Uint8Array(2), point(21, 5, 6));
    expect(names(bytes, 'city.roads.shp')).toEqual(['city.roads 1', 'city.roads 2', 'city.roads 3']);
    expect(geometries(bytes)).toEqual([1, 3, 5].map((x) => ({ type: 'Point', coordinates: [x, x + 1] })));
  });

  it('fails the whole file on a shape type outside the table, even after good records', () => {
    expect(() => parseShapefile(shp(point(1, 1, 2), content(8, (v) => v.setInt32(0, 31, true))), 'a.shp')).toThrow(
      'Unsupported SHP shape type: 31',
    );
  });

  it('stops at a record that runs past the end, or has no length, keeping the records before it', () => {
    const whole = shp(point(1, 1, 2), point(1, 3, 4));
    expect(names(whole.slice(0, whole.length - 1))).toEqual(['roads 1']);
    const zeroLength = shp(point(1, 1, 2), point(1, 3, 4));
    new DataView(zeroLength.buffer).setInt32(100 + 28 + 4, 0, false);
    expect(names(zeroLength)).toEqual(['roads 1']);
    // A last record header cut short is no record.
    expect(names(shp(point(1, 1, 2)).slice(0, 128 + 5))).toEqual(['roads 1']);
  });

  it('reads multipoints, a single point becoming a Point', () => {
    expect(geometries(shp(multiPoint([[1, 2]]), multiPoint([[1, 2], [3, 4]]), multiPoint([])))).toEqual([
      { type: 'Point', coordinates: [1, 2] },
      { type: 'MultiPoint', coordinates: [[1, 2], [3, 4]] },
    ]);
  });

  it('reads polylines of one or several parts and drops parts of one point', () => {
    expect(
      geometries(
        shp(
          poly(3, [[[0, 0], [1, 1]]]),
          poly(13, [[[0, 0], [1, 1]], [[5, 5]], [[2, 2], [3, 3], [4, 4]]]),
          poly(23, [[[9, 9]]]),
        ),
      ),
    ).toEqual([
      { type: 'LineString', coordinates: [[0, 0], [1, 1]] },
      { type: 'MultiLineString', coordinates: [[[0, 0], [1, 1]], [[2, 2], [3, 3], [4, 4]]] },
    ]);
  });

  it('assembles polygons: holes into the outer ring that holds them, stray holes dropped, open rings closed', () => {
    const openTriangle: Position[] = [[0, 0], [0, 5], [5, 5], [5, 0]];
    expect(
      geometries(
        shp(
          poly(5, [clockwise, innerCounter, farCounter]),
          poly(15, [innerCounter, farCounter]),
          poly(25, [openTriangle, [[1, 1], [1, 2], [2, 2]]]),
        ),
      ),
    ).toEqual([
      { type: 'Polygon', coordinates: [clockwise, innerCounter] },
      { type: 'MultiPolygon', coordinates: [[innerCounter], [farCounter]] },
      // The three-point part is dropped before closing.
      { type: 'Polygon', coordinates: [[...openTriangle, [0, 0]]] },
    ]);
  });

  it('gives no geometry for a record whose part indices point outside its points or run backwards', () => {
    const ring = [...clockwise];
    const records = [
      poly(5, [ring], [7]),
      poly(5, [ring], [-3]),
      poly(3, [[[0, 0], [1, 1], [2, 2], [3, 3]]], [2, 1]),
      poly(3, [[[0, 0], [1, 1]]], [0, 1 << 30]),
      poly(5, [clockwise]),
    ];
    expect(names(shp(...records))).toEqual(['roads 1']);
    expect(geometries(shp(...records))).toEqual([{ type: 'Polygon', coordinates: [clockwise] }]);
  });

  it('gives no geometry for counts that reach past the record', () => {
    const line = poly(3, [[[0, 0], [1, 1]]]);
    new DataView(line.buffer).setInt32(40, 3, true);
    const huge = poly(3, [[[0, 0], [1, 1]]]);
    new DataView(huge.buffer).setInt32(36, 0x7fffffff, true);
    expect(geometries(shp(line, huge, content(40, (v) => v.setInt32(0, 3, true))))).toEqual([]);
  });
});

describe('assembleShpPolygon', () => {
  it('makes every ring a polygon when none is clockwise', () => {
    expect(assembleShpPolygon([innerCounter])).toEqual({ type: 'Polygon', coordinates: [innerCounter] });
  });

  it('gives each outer ring its own polygon and keeps ring directions', () => {
    const secondOuter = [...farCounter].reverse();
    const hole: Position[] = [[21, 21], [21.5, 21], [21.5, 21.5], [21, 21]];
    expect(assembleShpPolygon([clockwise, secondOuter, hole])).toEqual({
      type: 'MultiPolygon',
      coordinates: [[clockwise], [secondOuter, hole]],
    });
  });
});
