// Loopback mock of the imagery tile services: XYZ tiles (any path ending in
// /{z}/{x}/{y} or carrying x, y and z in its query), and ArcGIS MapServer
// metadata with its /tile/{z}/{y}/{x} tiles. Every tile is one solid colour
// chosen by the first path prefix that matches, so a test can tell from the
// canvas which service the globe shows. An ArcGIS elevation ImageServer
// answers with flat LERC tiles of one height. Requests are recorded.
import { deflateSync } from 'node:zlib';
import { startRecordingServer } from './loopback-server.mjs';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** A solid-colour RGB PNG of the given size. */
export function solidPng([r, g, b], size = 256) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // RGB
  const row = Buffer.alloc(1 + size * 3);
  for (let x = 0; x < size; x += 1) row.set([r, g, b], 1 + x * 3);
  const raw = Buffer.concat(Array.from({ length: size }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const HALF_WORLD = 20037508.342787;
const MAX_LEVEL = 5;

/** MapServer metadata of a Web Mercator tile cache with levels 0..maxLevel. */
export function mapServerMetadata(maxLevel = MAX_LEVEL) {
  const lods = Array.from({ length: maxLevel + 1 }, (_, level) => ({
    level,
    resolution: 156543.03392800014 / 2 ** level,
    scale: 591657527.591555 / 2 ** level,
  }));
  const extent = { xmin: -HALF_WORLD, ymin: -HALF_WORLD, xmax: HALF_WORLD, ymax: HALF_WORLD, spatialReference: { wkid: 102100 } };
  return {
    currentVersion: 10.3,
    singleFusedMapCache: true,
    capabilities: 'Map,Query,Data',
    spatialReference: { wkid: 102100, latestWkid: 3857 },
    tileInfo: {
      rows: 256,
      cols: 256,
      dpi: 96,
      format: 'PNG',
      origin: { x: -HALF_WORLD, y: HALF_WORLD },
      spatialReference: { wkid: 102100 },
      lods,
    },
    initialExtent: extent,
    fullExtent: extent,
  };
}

/** ImageServer metadata of a Web Mercator elevation cache of LERC tiles. */
export function imageServerMetadata(maxLevel = 16) {
  const { tileInfo, fullExtent } = mapServerMetadata(maxLevel);
  return {
    currentVersion: 10.3,
    capabilities: 'Image,Mensuration',
    spatialReference: { wkid: 102100, latestWkid: 3857 },
    extent: fullExtent,
    tileInfo: { ...tileInfo, format: 'LERC', rows: 256, cols: 256 },
  };
}

/**
 * A LERC2 (version 2) blob of a width x height float surface where every
 * pixel is valid and has the same height: the header alone says it all.
 */
export function constantLercTile(height, size = 257) {
  const blob = Buffer.alloc(62);
  blob.write('Lerc2 ', 0, 'ascii');
  blob.writeInt32LE(2, 6); // version
  blob.writeUInt32LE(size, 10); // rows
  blob.writeUInt32LE(size, 14); // columns
  blob.writeUInt32LE(size * size, 18); // valid pixels
  blob.writeInt32LE(8, 22); // micro block size
  blob.writeInt32LE(blob.length, 26); // blob size
  blob.writeInt32LE(6, 30); // float pixels
  blob.writeDoubleLE(0.1, 34); // max error
  blob.writeDoubleLE(height, 42); // lowest
  blob.writeDoubleLE(height, 50); // highest
  blob.writeUInt32LE(0, 58); // no mask: all valid
  return blob;
}

/**
 * Starts the mock on 127.0.0.1. `colours` maps path prefixes to [r, g, b];
 * `failing` lists path prefixes answered with 503; `routes` lists
 * [path pattern, handler] pairs answered before anything else.
 */
export async function startTileServer({ colours = {}, failing = [], elevation = 0, routes = [] } = {}) {
  const lerc = constantLercTile(elevation);
  const pngCache = new Map();
  const colourFor = (path) => {
    const prefix = Object.keys(colours).find((p) => path.startsWith(p));
    return prefix ? colours[prefix] : [128, 128, 128];
  };
  const png = (colour) => {
    const key = colour.join(',');
    if (!pngCache.has(key)) pngCache.set(key, solidPng(colour));
    return pngCache.get(key);
  };
  return startRecordingServer(
    (url, res) => {
      const route = routes.find(([pattern]) => pattern.test(url.pathname));
      if (route) {
        route[1](url, res);
        return;
      }
      if (/\/ImageServer\/?$/.test(url.pathname)) {
        res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(imageServerMetadata()));
        return;
      }
      if (/\/ImageServer\/tile\/\d+\/\d+\/\d+$/.test(url.pathname)) {
        res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Cache-Control': 'max-age=3600' }).end(lerc);
        return;
      }
      if (/\/MapServer\/?$/.test(url.pathname)) {
        res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(mapServerMetadata()));
        return;
      }
      const isTile =
        /\/MapServer\/tile\/\d+\/\d+\/\d+$/.test(url.pathname) ||
        /\/\d+\/\d+\/\d+(\.png)?$/.test(url.pathname) ||
        (url.searchParams.has('x') && url.searchParams.has('y') && url.searchParams.has('z'));
      if (!isTile) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      // The deepest ArcGIS tile 0/0 is what CesiumJS compares others with to
      // find "missing" tiles; it must differ from the real ones.
      const colour = new RegExp(`/MapServer/tile/${MAX_LEVEL}/0/0$`).test(url.pathname) ? [255, 0, 255] : colourFor(url.pathname);
      res.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'max-age=3600' }).end(png(colour));
    },
    { failing },
  );
}
