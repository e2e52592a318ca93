import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { parseGpx } from './gpx';
import { parseKml, parseKmlCoordinates } from './kml';
import { parseShapefile } from './shapefile';
import { assembleShpPolygon } from './shapefilePolygon';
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

  it('reads plain decimal numbers only', () => {
    expect(parseKmlCoordinates('1abc,2 3,4x 0x10,5 Infinity,1 1e999,2 ,1 .5,-.5 +1.,2e-1 -0,1E+1')).toEqual([
      [0.5, -0.5],
      [1, 0.2],
      [-0, 10],
    ]);
  });

  const placemark = (body: string) => `<kml><Placemark><name>P</name>${body}</Placemark></kml>`;
  const point = (x: number) => `<Point><coordinates>${x},1</coordinates></Point>`;
  it.each([
    ['below a wrapper', `<Wrap><MultiGeometry>${point(1)}<MultiGeometry>${point(2)}</MultiGeometry></MultiGeometry></Wrap>`, [1, 2]],
    ['behind a wrapper inside it', `<MultiGeometry>${point(1)}<Wrap><MultiGeometry>${point(2)}</MultiGeometry></Wrap></MultiGeometry>`, [1]],
    ['behind a wrapper inside a wrapped one', `<Wrap><MultiGeometry><Wrap><MultiGeometry>${point(2)}</MultiGeometry></Wrap></MultiGeometry></Wrap>`, [2]],
  ])('reads each geometry of a MultiGeometry nested %s once', (_, body, xs) => {
    expect(parseKml(placemark(body)).features.map((f) => f.geometry.coordinates)).toEqual(xs.map((x) => [x, 1]));
  });

  it('closes polygon rings written open', () => {
    const ring = (text: string) => `<LinearRing><coordinates>${text}</coordinates></LinearRing>`;
    const kml = placemark(`<Polygon><outerBoundaryIs>${ring('0,0 4,0 4,4 0,4')}</outerBoundaryIs><innerBoundaryIs>${ring('1,1 2,1 2,2 1,2 1,1')}</innerBoundaryIs></Polygon>`);
    expect(parseKml(kml).features[0].geometry).toEqual({
      type: 'Polygon',
      coordinates: [
        [[0, 0], [4, 0], [4, 4], [0, 4], [0, 0]],
        [[1, 1], [2, 1], [2, 2], [1, 2], [1, 1]],
      ],
    });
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

  it('skips points whose coordinates are not plain decimal numbers', () => {
    const gpx = '<gpx><wpt lat="47" lon="8abc"/><wpt lat="1e999" lon="8"/><wpt lat=" 47.5 " lon="-8"/><wpt lat="0x2F" lon="8"/></gpx>';
    expect(parseGpx(gpx).features.map((f) => [f.properties.name, f.geometry.coordinates])).toEqual([['Waypoint 3', [-8, 47.5]]]);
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
  it('needs the 100-byte header of a main file, with its file code and a known shape type', () => {
    expect(parseShapefile(shp(), 'a.shp')).toEqual({ type: 'FeatureCollection', features: [] });
    // A .dbf renamed to .shp: version byte, date, record count, header and record lengths.
    const dbf = shp(point(1, 1, 2));
    dbf.fill(0, 0, 32);
    dbf.set([0x03, 124, 5, 17, 1, 0, 0, 0, 65, 0, 12, 0]);
    const unknownType = shp(point(1, 1, 2));
    new DataView(unknownType.buffer).setInt32(32, 2, true);
    for (const bytes of [new Uint8Array(99), new Uint8Array(100), dbf, unknownType]) {
      expect(() => parseShapefile(bytes, 'a.shp')).toThrow('Invalid SHP file');
    }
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

  it('drops positions that are not finite numbers, and records left without geometry', () => {
    const bytes = shp(
      point(1, NaN, 2),
      multiPoint([[1, 2], [NaN, 3], [Infinity, 4]]),
      poly(3, [[[0, 0], [-Infinity, 1], [1, 1]], [[5, 5], [NaN, NaN]]]),
      poly(5, [[[0, 0], [0, 10], [NaN, 5], [10, 10], [10, 0], [0, 0]], [[1, 1], [1, 2], [NaN, 2], [1, 1]]]),
    );
    const parsed = parseShapefile(bytes, 'roads.shp');
    expect(parsed.features.map((f) => [f.properties.name, f.geometry])).toEqual([
      ['roads 1', { type: 'Point', coordinates: [1, 2] }],
      ['roads 2', { type: 'LineString', coordinates: [[0, 0], [1, 1]] }],
      // The second ring keeps three positions after the drop: too few for a ring.
      ['roads 3', { type: 'Polygon', coordinates: [clockwise] }],
    ]);
    expect(JSON.stringify(parsed)).not.toContain('null');
  });

  it.each([
    ['a UTM point', point(1, 500_000, 4_649_776)],
    ['a latitude just past the pole', point(1, 10, 90.000001)],
    ['a longitude past the tolerance', multiPoint([[180 + 2e-9, 0]])],
    ['a grid polygon', poly(5, [[[0, 0], [0, 1000], [1000, 1000], [1000, 0], [0, 0]]])],
  ])('refuses a file holding %s: its coordinates are not longitude/latitude', (_, record) => {
    expect(() => parseShapefile(shp(point(1, 1, 2), record), 'grid.shp')).toThrow(
      /not in longitude\/latitude.*Export it in WGS 84/,
    );
  });

  it('keeps positions a rounding error past ±180 / ±90, clamped', () => {
    expect(geometries(shp(multiPoint([[180.00000000000006, 90], [-180, -90.0000000001]])))).toEqual([
      { type: 'MultiPoint', coordinates: [[180, 90], [-180, -90]] },
    ]);
  });
});

describe('assembleShpPolygon', () => {
  it('makes every ring a polygon when none is clockwise', () => {
    expect(assembleShpPolygon([innerCounter])).toEqual({ type: 'Polygon', coordinates: [innerCounter] });
  });

  // Rings of the 0..10 clockwise square's record; counter-clockwise unless named otherwise.
  const outerCounter = [...clockwise].reverse();
  const innerClockwise = [...innerCounter].reverse();
  const middleCounter: Position[] = [[1, 1], [9, 1], [9, 9], [1, 9], [1, 1]];
  const onEdgeHole: Position[] = [[0, 5], [3, 4], [3, 6], [0, 5]];
  const cornerHole: Position[] = [[0, 0], [3, 1], [1, 3], [0, 0]];
  const touchingOutside: Position[] = [[10, 5], [13, 4], [13, 6], [10, 5]];
  it.each<[string, Position[][], Position[][][]]>([
    ['a hole whose first point lies on its outer ring', [clockwise, onEdgeHole], [[clockwise, onEdgeHole]]],
    ['a hole that shares a corner with its outer ring', [clockwise, cornerHole], [[clockwise, cornerHole]]],
    ['a ring touching the outer ring from outside (dropped)', [clockwise, touchingOutside], [[clockwise]]],
    ['a counter-clockwise outer ring with a clockwise hole', [outerCounter, innerClockwise], [[outerCounter, innerClockwise]]],
    [
      'the same with a second, rightly turned polygon',
      [outerCounter, innerClockwise, [...farCounter].reverse()],
      [[outerCounter, innerClockwise], [[...farCounter].reverse()]],
    ],
    ['counter-clockwise rings inside each other', [innerCounter, outerCounter, farCounter], [[outerCounter, innerCounter], [farCounter]]],
    // Three deep: the innermost ring is an island in the middle ring's hole.
    ['three nested counter-clockwise rings', [outerCounter, middleCounter, innerCounter], [[outerCounter, middleCounter], [innerCounter]]],
  ])('assembles %s', (_, rings, polygons) => {
    expect(assembleShpPolygon(rings)).toEqual(
      polygons.length === 1 ? { type: 'Polygon', coordinates: polygons[0] } : { type: 'MultiPolygon', coordinates: polygons },
    );
  });

  it('assigns many holes of a long outer ring by containment, edge-touching ones included', () => {
    // A clockwise circle of 4,000 positions with radius 10, and small squares
    // on a grid, leaving out those that cross the circle: inside the circle
    // they are holes, in the corners of its bounds they are dropped.
    const circle: Position[] = Array.from({ length: 4000 }, (_, i) => {
      const angle = (-2 * Math.PI * i) / 4000;
      return [10 * Math.cos(angle), 10 * Math.sin(angle)];
    });
    circle.push(circle[0]);
    const square = (x: number, y: number): Position[] => [[x, y], [x + 0.5, y], [x + 0.5, y + 0.5], [x, y + 0.5], [x, y]];
    const squares: Position[][] = [];
    for (let x = -10; x < 10; x += 1) {
      for (let y = -10; y < 10; y += 1) {
        const far = Math.hypot(x + 0.25, y + 0.25);
        if (far < 9 || far > 10.5) squares.push(square(x, y));
      }
    }
    // One more hole starting on a vertex of the circle.
    const touching: Position[] = [circle[0], [9, 0.5], [9, -0.5], circle[0]];
    const inside = ([[x, y]]: Position[]) => Math.hypot(x + 0.25, y + 0.25) < 9;
    const geometry = assembleShpPolygon([circle, ...squares, touching]);
    expect(geometry).toEqual({ type: 'Polygon', coordinates: [circle, ...squares.filter(inside), touching] });
    expect(squares.filter(inside).length).toBeGreaterThan(200);
  });

  it('assigns the holes of a hundred islands inside a frame, whichever way the rings turn', () => {
    const square = (x: number, y: number, size: number): Position[] => [[x, y], [x, y + size], [x + size, y + size], [x + size, y], [x, y]];
    const islands: Position[][] = [];
    const lakes: Position[][] = [];
    for (let k = 0; k < 100; k += 1) {
      const [x, y] = [(k % 10) * 10, Math.floor(k / 10) * 10];
      islands.push(square(x + 1, y + 1, 8));
      lakes.push([...square(x + 3, y + 3, 4)].reverse());
    }
    const frame = square(-5, -5, 110);
    // Clockwise outer rings: each lake goes to the first outer ring holding it, its island.
    expect(assembleShpPolygon([...islands, ...lakes, frame])).toEqual({
      type: 'MultiPolygon',
      coordinates: [...islands.map((island, k) => [island, lakes[k]]), [frame]],
    });
    // The same record turned the other way: by nesting, the islands are the frame's
    // holes and the lakes, inside them, polygons of their own.
    const turned = (ring: Position[]) => [...ring].reverse();
    expect(assembleShpPolygon([...islands, ...lakes, frame].map(turned))).toEqual({
      type: 'MultiPolygon',
      coordinates: [...lakes.map((lake) => [turned(lake)]), [turned(frame), ...islands.map(turned)]],
    });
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
