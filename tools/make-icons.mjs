#!/usr/bin/env node
// Draws the Vistaroam logo (a stylised globe crossed by a flight arc, in the
// interface's carbon colours) and writes it as plain RGBA PNG files:
//   icons/vistaroam-512.png   the window icon compiled into the program
//   web/public/logo.png       the interface's logo (1254 x 1254)
// Only node's built-in zlib is used. The PNG files hold IHDR, IDAT and IEND
// only: 8-bit RGBA (colour type 6), not interlaced.
//
// Usage: node tools/make-icons.mjs [repo root]
import { deflateSync } from 'node:zlib';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '..'));

const COLOURS = {
  base: [16, 21, 22],
  base2: [21, 27, 29],
  accent: [88, 214, 192],
  accent2: [127, 183, 255],
  gold: [215, 179, 107],
  ink: [243, 246, 245],
};

// --- CRC and PNG writing -------------------------------------------------
const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

export function encodePng(width, height, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  ihdr[10] = 0; // deflate
  ihdr[11] = 0; // adaptive filtering
  ihdr[12] = 0; // not interlaced
  const stride = width * 4;
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (stride + 1)] = 0; // filter: none
    rgba.copy(raw, y * (stride + 1) + 1, y * stride, (y + 1) * stride);
  }
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return Buffer.concat([
    signature,
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// --- drawing ---------------------------------------------------------------
const clamp01 = (v) => Math.min(1, Math.max(0, v));
const mix = (a, b, t) => a.map((v, i) => v + (b[i] - v) * t);

// Coverage of a shape from its signed distance (negative inside), in pixels.
const cover = (d) => clamp01(0.5 - d);

function sdRoundedBox(x, y, half, radius) {
  const qx = Math.abs(x) - half + radius;
  const qy = Math.abs(y) - half + radius;
  const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
  return outside + Math.min(Math.max(qx, qy), 0) - radius;
}

// Distance to an ellipse outline x²/a² + y²/b² = 1 (first-order estimate).
function sdEllipseLine(x, y, a, b) {
  if (a < 1e-6) return Math.abs(x);
  const k = Math.hypot(x / a, y / b);
  const g = Math.hypot(x / (a * a), y / (b * b));
  return g > 1e-9 ? Math.abs((k - 1) * k) / g : Math.min(a, b);
}

// The flight arc: a quadratic Bézier, sampled once into a polyline.
function arcPolyline(size) {
  const p0 = [0.16 * size, 0.72 * size];
  const p1 = [0.42 * size, 0.02 * size];
  const p2 = [0.86 * size, 0.3 * size];
  const pts = [];
  for (let i = 0; i <= 160; i++) {
    const t = i / 160;
    const u = 1 - t;
    pts.push([
      u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
      u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1],
      t,
    ]);
  }
  return pts;
}

function distToPolyline(px, py, pts) {
  let best = Infinity;
  let bestT = 0;
  for (let i = 1; i < pts.length; i++) {
    const [ax, ay, at] = pts[i - 1];
    const [bx, by, bt] = pts[i];
    const dx = bx - ax;
    const dy = by - ay;
    const h = clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
    const d = Math.hypot(px - ax - dx * h, py - ay - dy * h);
    if (d < best) {
      best = d;
      bestT = at + (bt - at) * h;
    }
  }
  return [best, bestT];
}

export function drawLogo(size) {
  const px = Buffer.alloc(size * size * 4);
  const c = size / 2;
  const s = size / 512; // stroke widths are given for the 512 px icon
  const globeR = size * 0.3;
  const gx = size * 0.47;
  const gy = size * 0.53;
  const arc = arcPolyline(size);
  const arcEnd = arc[arc.length - 1];

  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const X = x + 0.5;
      const Y = y + 0.5;
      let rgb = [0, 0, 0];
      let a = 0;
      const over = (colour, alpha) => {
        if (alpha <= 0) return;
        const outA = alpha + a * (1 - alpha);
        rgb = rgb.map((v, i) => (colour[i] * alpha + v * a * (1 - alpha)) / outA);
        a = outA;
      };

      // Tile: a rounded square with a soft vertical gradient.
      const tile = cover(sdRoundedBox(X - c, Y - c, size * 0.47, size * 0.11));
      over(mix(COLOURS.base2, COLOURS.base, Y / size), tile);

      // Globe body: accent to second accent along the diagonal, darker at the rim.
      const dx = X - gx;
      const dy = Y - gy;
      const r = Math.hypot(dx, dy);
      const body = cover(r - globeR) * tile;
      if (body > 0) {
        const t = clamp01((dx + dy) / (4 * globeR) + 0.5);
        const shade = 0.55 + 0.45 * Math.sqrt(clamp01(1 - (r / globeR) ** 2));
        over(mix(COLOURS.accent, COLOURS.accent2, t).map((v) => v * shade), body);

        // Meridians and parallels, faint lines of the base colour.
        const w = 5 * s;
        let grid = 0;
        for (const k of [0, 0.5, 0.86]) {
          grid = Math.max(grid, cover(sdEllipseLine(dx, dy, globeR * k, globeR) - w / 2));
        }
        for (const k of [-0.5, 0, 0.5]) {
          const yy = k * globeR;
          const half = Math.sqrt(Math.max(globeR * globeR - yy * yy, 0));
          grid = Math.max(grid, cover(sdEllipseLine(dx, dy - yy, half, half * 0.18) - w / 2));
        }
        over(COLOURS.base, grid * body * 0.55);
      }

      // Rim.
      over(COLOURS.ink, cover(Math.abs(r - globeR) - 3 * s) * tile * 0.35);

      // The flight arc in gold, fading in from its start, and the aircraft dot.
      const [d, t] = distToPolyline(X, Y, arc);
      over(COLOURS.gold, cover(d - 9 * s) * tile * (0.35 + 0.65 * t));
      const dot = Math.hypot(X - arcEnd[0], Y - arcEnd[1]);
      over(COLOURS.base, cover(dot - 30 * s) * tile);
      over(COLOURS.gold, cover(dot - 22 * s) * tile);
      over(COLOURS.ink, cover(dot - 9 * s) * tile);

      const o = (y * size + x) * 4;
      px[o] = Math.round(rgb[0]);
      px[o + 1] = Math.round(rgb[1]);
      px[o + 2] = Math.round(rgb[2]);
      px[o + 3] = Math.round(a * 255);
    }
  }
  return px;
}

function write(path, size) {
  const full = join(root, path);
  mkdirSync(dirname(full), { recursive: true });
  const png = encodePng(size, size, drawLogo(size));
  writeFileSync(full, png);
  console.log(`${path}: ${size}x${size}, ${png.length} bytes`);
}

if (import.meta.url === `file://${process.argv[1]}` || process.argv[1]?.endsWith('make-icons.mjs')) {
  write('icons/vistaroam-512.png', 512);
  write('web/public/logo.png', 1254);
}
