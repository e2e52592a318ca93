// Shapefile polygon benchmark: reading one polygon record of about 1 MB and
// 10 MB (parseShapefile: positions, ring closing and hole assignment), in two
// shapes: one long outer ring holding many small holes (a country with its
// lakes), and many small outer rings each with a hole (an archipelago), also
// with every ring turned the other way.
// Report only, no goal.
// Run: node bench/shapefile_polygon_bench.mjs   (prints one JSON object per case)
import { bundleEntry } from '../tests/mocks/source-files.mjs';

const bundle = await bundleEntry('web/src/media/assets/parsers/shapefile.ts');
const { parseShapefile } = await import(`data:text/javascript;base64,${Buffer.from(bundle).toString('base64')}`);

const RUNS = 5;
const POINT_BYTES = 16;

/** A closed ring of n positions around (cx, cy), clockwise or not, its radius waving gently. */
function ring(cx, cy, radius, n, clockwise) {
  const positions = [];
  for (let i = 0; i < n - 1; i += 1) {
    const angle = ((clockwise ? -2 : 2) * Math.PI * i) / (n - 1);
    const r = radius * (1 + 0.05 * Math.sin(40 * angle));
    positions.push([cx + r * Math.cos(angle), cy + r * Math.sin(angle)]);
  }
  positions.push(positions[0]);
  return positions;
}

/** One long clockwise ring (half the points) and counter-clockwise 16-point holes on a grid inside it. */
function outerWithHoles(points) {
  const rings = [ring(0, 0, 40, points / 2, true)];
  const holes = Math.floor(points / 2 / 16);
  const side = Math.ceil(Math.sqrt(holes));
  for (let k = 0; k < holes; k += 1) {
    const x = -25 + (50 * (k % side)) / side;
    const y = -25 + (50 * Math.floor(k / side)) / side;
    rings.push(ring(x, y, 10 / side, 16, false));
  }
  return rings;
}

/** Clockwise 32-point islands on a grid, each with a counter-clockwise 8-point hole. */
function archipelago(points) {
  const islands = Math.floor(points / 40);
  const side = Math.ceil(Math.sqrt(islands));
  const centres = Array.from({ length: islands }, (_, k) => [-170 + (340 * (k % side)) / side, -80 + (160 * Math.floor(k / side)) / side]);
  return [...centres.map(([x, y]) => ring(x, y, 100 / side, 32, true)), ...centres.map(([x, y]) => ring(x, y, 30 / side, 8, false))];
}

/** A main file holding one polygon record of these rings. */
function shapefile(rings) {
  const pointCount = rings.reduce((n, r) => n + r.length, 0);
  const contentBytes = 44 + rings.length * 4 + pointCount * POINT_BYTES;
  const bytes = new Uint8Array(100 + 8 + contentBytes);
  const view = new DataView(bytes.buffer);
  view.setInt32(0, 9994, false);
  view.setInt32(24, bytes.length / 2, false);
  view.setInt32(28, 1000, true);
  view.setInt32(32, 5, true);
  view.setInt32(100, 1, false);
  view.setInt32(104, contentBytes / 2, false);
  const start = 108;
  view.setInt32(start, 5, true);
  view.setInt32(start + 36, rings.length, true);
  view.setInt32(start + 40, pointCount, true);
  let index = 0;
  rings.forEach((r, i) => {
    view.setInt32(start + 44 + i * 4, index, true);
    index += r.length;
  });
  let offset = start + 44 + rings.length * 4;
  for (const r of rings) {
    for (const [x, y] of r) {
      view.setFloat64(offset, x, true);
      view.setFloat64(offset + 8, y, true);
      offset += POINT_BYTES;
    }
  }
  return bytes;
}

for (const megabytes of [1, 10]) {
  const points = Math.floor((megabytes * 1024 * 1024) / POINT_BYTES);
  for (const [shape, make] of [
    ['one outer ring with many holes', outerWithHoles],
    ['many outer rings with a hole each', archipelago],
    // Stored the other way round, so the rings are assembled by nesting.
    ['the same, every ring turned', (n) => archipelago(n).map((r) => r.reverse())],
  ]) {
    const rings = make(points);
    const bytes = shapefile(rings);
    const times = [];
    let geometry;
    for (let run = 0; run < RUNS; run += 1) {
      const started = performance.now();
      geometry = parseShapefile(bytes, 'bench.shp').features[0].geometry;
      times.push(performance.now() - started);
    }
    times.sort((a, b) => a - b);
    const polygons = geometry.type === 'Polygon' ? 1 : geometry.coordinates.length;
    console.log(
      JSON.stringify({
        bench: 'parseShapefile, one polygon record',
        case: shape,
        recordMB: +(bytes.length / 1024 / 1024).toFixed(2),
        rings: rings.length,
        polygons,
        runs: RUNS,
        medianMs: +times[Math.floor(RUNS / 2)].toFixed(1),
        maxMs: +times.at(-1).toFixed(1),
      }),
    );
  }
}
