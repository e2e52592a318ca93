#!/usr/bin/env node
// Draws the installer icons from the window icon (an 8-bit RGBA PNG, such as
// icons/vistaroam-512.png) into a folder:
//   32x32.png, 128x128.png, 128x128@2x.png (256 x 256)   PNG images
//   icon.icns   PNG-coded entries of 32, 128, 256 and 512 pixels
//   icon.ico    PNG-coded entries of 32, 128 and 256 pixels
// Smaller sizes are area averages of the window icon (alpha-weighted), so
// the edges stay smooth. Only node's built-in zlib is used.
//
// Usage: node tools/installer-icons.mjs <window icon PNG> <output folder>
import { inflateSync } from 'node:zlib';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { encodePng } from './make-icons.mjs';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// Decodes an 8-bit RGBA, non-interlaced PNG (any row filter).
export function decodePng(file) {
  if (file.length < 8 || !file.subarray(0, 8).equals(SIGNATURE)) throw new Error('not a PNG file');
  let width = 0;
  let height = 0;
  const data = [];
  for (let at = 8; at + 8 <= file.length; ) {
    const length = file.readUInt32BE(at);
    const type = file.toString('ascii', at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 6 || body[12] !== 0) {
        throw new Error('the window icon must be an 8-bit RGBA PNG without interlacing');
      }
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
    at += 12 + length;
  }
  if (!width || !height || !data.length) throw new Error('PNG file without image data');
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * 4;
  if (raw.length < (stride + 1) * height) throw new Error('PNG image data is too short');
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const o = y * stride;
    for (let x = 0; x < stride; x++) {
      const a = x >= 4 ? out[o + x - 4] : 0;
      const b = y > 0 ? out[o - stride + x] : 0;
      const c = x >= 4 && y > 0 ? out[o - stride + x - 4] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c);
        const pb = Math.abs(a - c);
        const pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error('unknown PNG row filter ' + filter);
      out[o + x] = (row[x] + p) & 255;
    }
  }
  return { width, height, rgba: out };
}

// Area-average resampling of a square RGBA image to size x size; colours are
// weighted by their alpha so transparent pixels do not darken the edges.
export function resample(image, size) {
  const { width, height, rgba } = image;
  const out = Buffer.alloc(size * size * 4);
  const sx = width / size;
  const sy = height / size;
  for (let y = 0; y < size; y++) {
    const y0 = y * sy;
    const y1 = y0 + sy;
    for (let x = 0; x < size; x++) {
      const x0 = x * sx;
      const x1 = x0 + sx;
      let r = 0, g = 0, b = 0, a = 0, area = 0;
      for (let py = Math.floor(y0); py < Math.ceil(y1); py++) {
        const wy = Math.min(y1, py + 1) - Math.max(y0, py);
        for (let px = Math.floor(x0); px < Math.ceil(x1); px++) {
          const w = wy * (Math.min(x1, px + 1) - Math.max(x0, px));
          const i = (py * width + px) * 4;
          const alpha = rgba[i + 3] * w;
          r += rgba[i] * alpha;
          g += rgba[i + 1] * alpha;
          b += rgba[i + 2] * alpha;
          a += alpha;
          area += w;
        }
      }
      const o = (y * size + x) * 4;
      if (a > 0) {
        out[o] = Math.round(r / a);
        out[o + 1] = Math.round(g / a);
        out[o + 2] = Math.round(b / a);
      }
      out[o + 3] = Math.round(a / area);
    }
  }
  return out;
}

// An ICNS file of PNG-coded entries: [type, png] pairs.
export function icns(entries) {
  const parts = entries.map(([type, png]) => {
    const head = Buffer.alloc(8);
    head.write(type, 0, 'ascii');
    head.writeUInt32BE(8 + png.length, 4);
    return Buffer.concat([head, png]);
  });
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'ascii');
  head.writeUInt32BE(8 + parts.reduce((n, p) => n + p.length, 0), 4);
  return Buffer.concat([head, ...parts]);
}

// An ICO file of PNG-coded entries: [size, png] pairs (size 256 is written as 0).
export function ico(entries) {
  const head = Buffer.alloc(6);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2); // icon
  head.writeUInt16LE(entries.length, 4);
  let offset = 6 + 16 * entries.length;
  const directory = entries.map(([size, png]) => {
    const e = Buffer.alloc(16);
    e[0] = size >= 256 ? 0 : size;
    e[1] = size >= 256 ? 0 : size;
    e.writeUInt16LE(1, 4); // colour planes
    e.writeUInt16LE(32, 6); // bits per pixel
    e.writeUInt32LE(png.length, 8);
    e.writeUInt32LE(offset, 12);
    offset += png.length;
    return e;
  });
  return Buffer.concat([head, ...directory, ...entries.map(([, png]) => png)]);
}

function main(source, folder) {
  const image = decodePng(readFileSync(source));
  if (image.width !== image.height) throw new Error('the window icon must be square');
  const png = (size) => (size === image.width ? readFileSync(source) : encodePng(size, size, resample(image, size)));
  const sizes = Object.fromEntries([32, 128, 256, 512].map((size) => [size, png(size)]));
  mkdirSync(folder, { recursive: true });
  const files = {
    '32x32.png': sizes[32],
    '128x128.png': sizes[128],
    '128x128@2x.png': sizes[256],
    'icon.icns': icns([['ic11', sizes[32]], ['ic07', sizes[128]], ['ic08', sizes[256]], ['ic09', sizes[512]]]),
    'icon.ico': ico([[32, sizes[32]], [128, sizes[128]], [256, sizes[256]]]),
  };
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
}

if (process.argv[1]?.endsWith('installer-icons.mjs')) {
  if (process.argv.length !== 4) {
    console.error('usage: node tools/installer-icons.mjs <window icon PNG> <output folder>');
    process.exit(2);
  }
  try {
    main(process.argv[2], process.argv[3]);
  } catch (error) {
    console.error(`installer-icons: ${error.message}`);
    process.exit(1);
  }
}
