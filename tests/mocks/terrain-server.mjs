// Loopback mock of a quantized-mesh terrain service: a layer.json anywhere
// (any path ending in layer.json) and tiles of one height for levels 0
// and 1 (any path ending in /{z}/{x}/{y}.terrain). Path prefixes listed in
// `failing` are answered with 503. Requests are recorded.
import { startRecordingServer } from './loopback-server.mjs';

export function layerJson() {
  return {
    tilejson: '2.1.0',
    name: 'mock terrain',
    version: '1.0.0',
    format: 'quantized-mesh-1.0',
    scheme: 'tms',
    tiles: ['{z}/{x}/{y}.terrain?v={version}'],
    projection: 'EPSG:4326',
    bounds: [-180, -90, 180, 90],
    extensions: [],
    available: [[{ startX: 0, startY: 0, endX: 1, endY: 0 }], [{ startX: 0, startY: 0, endX: 3, endY: 1 }]],
  };
}

const zigZag = (v) => ((v << 1) ^ (v >> 31)) >>> 0;

const WGS84 = [6378137, 6378137, 6356752.314245179];

function toCartesian(lonDeg, latDeg, height) {
  const lon = (lonDeg * Math.PI) / 180;
  const lat = (latDeg * Math.PI) / 180;
  const e2 = 1 - (WGS84[2] * WGS84[2]) / (WGS84[0] * WGS84[0]);
  const n = WGS84[0] / Math.sqrt(1 - e2 * Math.sin(lat) ** 2);
  return [
    (n + height) * Math.cos(lat) * Math.cos(lon),
    (n + height) * Math.cos(lat) * Math.sin(lon),
    (n * (1 - e2) + height) * Math.sin(lat),
  ];
}

/** West, south, east, north in degrees of a tile of the geographic TMS scheme (2 x 1 tiles at level 0). */
export function tileRectangle(z, x, y) {
  const width = 360 / 2 ** (z + 1);
  const height = 180 / 2 ** z;
  return [-180 + x * width, -90 + y * height, -180 + (x + 1) * width, -90 + (y + 1) * height];
}

const GRID = 17;

/** Vertices of a GRID x GRID mesh numbered in order of first use, as the index encoding needs. */
function gridMesh() {
  const cell = (i, j) => j * GRID + i;
  const triangles = [];
  for (let j = 0; j < GRID - 1; j += 1) {
    for (let i = 0; i < GRID - 1; i += 1) {
      const [a, b, c, d] = [cell(i, j), cell(i + 1, j), cell(i, j + 1), cell(i + 1, j + 1)];
      triangles.push(a, b, c, c, b, d);
    }
  }
  const order = new Map();
  for (const v of triangles) if (!order.has(v)) order.set(v, order.size);
  const vertices = [...order.keys()].map((v) => ({ i: v % GRID, j: Math.floor(v / GRID) }));
  return { vertices, indices: triangles.map((v) => order.get(v)) };
}

/**
 * A quantized-mesh tile: a GRID x GRID mesh over the tile with every vertex at
 * `height` metres (a fine grid, so the surface follows the curve of the Earth).
 */
export function flatTerrainTile(height, [west, south, east, north]) {
  const { vertices, indices } = gridMesh();
  const step = 32767 / (GRID - 1);
  const us = vertices.map((v) => Math.round(v.i * step));
  const vs = vertices.map((v) => Math.round(v.j * step));
  const hs = vertices.map(() => 0);
  const header = Buffer.alloc(88);
  const centre = toCartesian((west + east) / 2, (south + north) / 2, height);
  const corners = [[west, south], [east, south], [west, north], [east, north], [(west + east) / 2, south], [(west + east) / 2, north]];
  const radius = Math.max(...corners.map(([lon, lat]) => Math.hypot(...toCartesian(lon, lat, height).map((c, i) => c - centre[i]))));
  // A horizon point far out along the centre direction: conservative, it never hides a visible tile.
  const length = Math.hypot(...centre);
  const horizon = centre.map((c, i) => (c / length) * 10 * (WGS84[0] / WGS84[i]));
  centre.forEach((c, i) => header.writeDoubleLE(c, i * 8));
  header.writeFloatLE(height, 24); // minimum height
  header.writeFloatLE(height + 1, 28); // maximum height
  centre.forEach((c, i) => header.writeDoubleLE(c, 32 + i * 8));
  header.writeDoubleLE(radius, 56);
  horizon.forEach((c, i) => header.writeDoubleLE(c, 64 + i * 8));
  const parts = [header];
  const u32 = (n) => {
    const b = Buffer.alloc(4);
    b.writeUInt32LE(n);
    return b;
  };
  const deltas = (values) => {
    const b = Buffer.alloc(values.length * 2);
    let previous = 0;
    values.forEach((v, i) => {
      b.writeUInt16LE(zigZag(v - previous), i * 2);
      previous = v;
    });
    return b;
  };
  parts.push(u32(vertices.length), deltas(us), deltas(vs), deltas(hs));
  // High-water-mark encoding of the triangle indices.
  let highest = 0;
  const encoded = Buffer.alloc(indices.length * 2);
  indices.forEach((index, i) => {
    encoded.writeUInt16LE(highest - index, i * 2);
    if (index === highest) highest += 1;
  });
  parts.push(u32(indices.length / 3), encoded);
  const edge = (test) => {
    const list = vertices.flatMap((v, n) => (test(v) ? [n] : []));
    const b = Buffer.alloc(list.length * 2);
    list.forEach((v, i) => b.writeUInt16LE(v, i * 2));
    return Buffer.concat([u32(list.length), b]);
  };
  const last = GRID - 1;
  parts.push(edge((v) => v.i === 0), edge((v) => v.j === 0), edge((v) => v.i === last), edge((v) => v.j === last));
  return Buffer.concat(parts);
}

export async function startTerrainServer({ height = 500, failing = [] } = {}) {
  return startRecordingServer(
    (url, res) => {
      if (url.pathname.endsWith('/layer.json')) {
        res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(layerJson()));
      } else if (/\/\d+\/\d+\/\d+\.terrain$/.test(url.pathname)) {
        const [z, x, y] = url.pathname.split('/').slice(-3).map((part) => parseInt(part, 10));
        res.writeHead(200, { 'Content-Type': 'application/vnd.quantized-mesh' }).end(flatTerrainTile(height, tileRectangle(z, x, y)));
      } else {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      }
    },
    { failing },
  );
}
