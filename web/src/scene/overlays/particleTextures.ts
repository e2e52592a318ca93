// The two 64 x 64 particle textures, drawn once and shared by every system.
// A canvas without a 2-D context is used blank.

let fire: HTMLCanvasElement | null = null;
let smoke: HTMLCanvasElement | null = null;

function canvas64(doc: Document): [HTMLCanvasElement, CanvasRenderingContext2D | null] {
  const canvas = doc.createElement('canvas');
  canvas.width = 64;
  canvas.height = 64;
  return [canvas, canvas.getContext('2d')];
}

export type Stops = [offset: number, color: string][];

export function radial(ctx: CanvasRenderingContext2D, [x0, y0, r0, x1, y1, r1]: number[], stops: Stops): CanvasGradient {
  const gradient = ctx.createRadialGradient(x0, y0, r0, x1, y1, r1);
  for (const [offset, color] of stops) gradient.addColorStop(offset, color);
  return gradient;
}

export function fireTexture(doc: Document = document): HTMLCanvasElement {
  if (fire) return fire;
  const [canvas, ctx] = canvas64(doc);
  fire = canvas;
  if (!ctx) return canvas;
  ctx.fillStyle = radial(ctx, [32, 45, 2, 32, 38, 31], [
    [0, 'rgba(255,255,218,1)'],
    [0.18, 'rgba(255,207,68,.96)'],
    [0.42, 'rgba(255,96,18,.72)'],
    [0.72, 'rgba(180,24,6,.26)'],
    [1, 'rgba(70,0,0,0)'],
  ]);
  ctx.fillRect(0, 0, 64, 64);
  // Keep only what lies inside the flame's outline.
  ctx.globalCompositeOperation = 'destination-in';
  ctx.beginPath();
  ctx.moveTo(31, 64);
  ctx.bezierCurveTo(15, 57, 12, 43, 21, 29);
  ctx.bezierCurveTo(27, 20, 28, 12, 35, 2);
  ctx.bezierCurveTo(39, 15, 50, 22, 44, 36);
  ctx.bezierCurveTo(55, 49, 47, 60, 31, 64);
  ctx.closePath();
  ctx.fillStyle = radial(ctx, [32, 46, 7, 32, 36, 31], [
    [0, 'rgba(255,255,255,1)'],
    [0.48, 'rgba(255,255,255,0.92)'],
    [0.82, 'rgba(255,255,255,0.28)'],
    [1, 'rgba(255,255,255,0)'],
  ]);
  ctx.fill();
  ctx.globalCompositeOperation = 'source-over';
  ctx.fillStyle = radial(ctx, [32, 48, 1, 32, 43, 18], [
    [0, 'rgba(255,255,236,.95)'],
    [0.32, 'rgba(255,226,104,.72)'],
    [0.72, 'rgba(255,122,22,.18)'],
    [1, 'rgba(255,90,0,0)'],
  ]);
  ctx.fillRect(10, 18, 44, 46);
  return canvas;
}

const PUFFS: [cx: number, cy: number, rx: number, ry: number, p: number][] = [
  [32, 46, 16, 18, 0.64],
  [29, 32, 14, 21, 0.72],
  [35, 17, 12, 18, 0.5],
];

export function smokeTexture(doc: Document = document): HTMLCanvasElement {
  if (smoke) return smoke;
  const [canvas, ctx] = canvas64(doc);
  smoke = canvas;
  if (!ctx) return canvas;
  for (const [cx, cy, rx, ry, p] of PUFFS) {
    ctx.save();
    // A circular gradient of radius ry, stretched sideways to rx.
    ctx.translate(cx, cy);
    ctx.scale(rx / ry, 1);
    ctx.fillStyle = radial(ctx, [0, 0, 0, 0, 0, ry], [
      [0, `rgba(255,255,248,${p})`],
      [0.35, `rgba(245,246,238,${0.66 * p})`],
      [0.74, `rgba(218,222,218,${0.24 * p})`],
      [1, 'rgba(180,184,180,0)'],
    ]);
    ctx.beginPath();
    ctx.arc(0, 0, ry, 0, Math.PI * 2);
    ctx.fill();
    ctx.restore();
  }
  return canvas;
}
