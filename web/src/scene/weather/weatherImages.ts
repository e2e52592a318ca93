// The rain streak and the snow flake, each drawn once on a canvas and shared by
// every particle system of its kind. A canvas without a 2-D context is used blank.
import { radial } from '../overlays/particleTextures';
import type { ParticleKind } from './weatherRules';

const drawn = new Map<ParticleKind, HTMLCanvasElement>();

function canvas(doc: Document, width: number, height: number): [HTMLCanvasElement, CanvasRenderingContext2D | null] {
  const element = doc.createElement('canvas');
  element.width = width;
  element.height = height;
  return [element, element.getContext('2d')];
}

function drawRain(doc: Document): HTMLCanvasElement {
  const [element, ctx] = canvas(doc, 8, 64);
  if (!ctx) return element;
  const gradient = ctx.createLinearGradient(0, 0, 0, 64);
  gradient.addColorStop(0, 'rgba(210,235,255,0)');
  gradient.addColorStop(0.2, 'rgba(230,246,255,0.78)');
  gradient.addColorStop(1, 'rgba(230,246,255,0.08)');
  ctx.strokeStyle = gradient;
  ctx.lineWidth = 2.4;
  ctx.beginPath();
  ctx.moveTo(4, 0);
  ctx.lineTo(4, 64);
  ctx.stroke();
  return element;
}

function drawSnow(doc: Document): HTMLCanvasElement {
  const [element, ctx] = canvas(doc, 32, 32);
  if (!ctx) return element;
  ctx.fillStyle = radial(ctx, [16, 16, 1, 16, 16, 15], [
    [0, 'rgba(255,255,255,0.96)'],
    [0.44, 'rgba(255,255,255,0.72)'],
    [1, 'rgba(255,255,255,0)'],
  ]);
  ctx.beginPath();
  ctx.arc(16, 16, 15, 0, Math.PI * 2);
  ctx.fill();
  return element;
}

export function weatherParticleImage(kind: ParticleKind, doc: Document = document): HTMLCanvasElement {
  let image = drawn.get(kind);
  if (!image) {
    image = kind === 'rain' ? drawRain(doc) : drawSnow(doc);
    drawn.set(kind, image);
  }
  return image;
}
