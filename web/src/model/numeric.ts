// Shared numeric, angle, time-label and pacing helpers. None of them keeps
// state and none throws on odd input.

/** Limits a finite value to [min, max]; NaN and both infinities give min. */
export function clamp(value: number, min: number, max: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return min;
  return Math.max(min, Math.min(max, value));
}

/** A finite number, or a text holding one (blanks hold none); the fallback for anything else. */
export function finiteOr<F>(value: unknown, fallback: F): number | F {
  const number = typeof value === 'number' ? value : typeof value === 'string' && value.trim() ? Number(value) : Number.NaN;
  return Number.isFinite(number) ? number : fallback;
}

/** Rounds to one decimal, halves towards positive infinity (0.25 -> 0.3, -0.25 -> -0.2). */
export function roundToTenth(value: number): number {
  return Math.round(value * 10) / 10;
}

export function lerp(a: number, b: number, t: number): number {
  return a + (b - a) * t;
}

export function easeInOutCubic(u: number): number {
  return u < 0.5 ? 4 * u * u * u : 1 - Math.pow(-2 * u + 2, 3) / 2;
}

/** Signed shortest turn from a to b, in (-180, 180]; `%` keeps the dividend's sign. */
function shortestDelta(from: number, to: number): number {
  return ((to - from + 540) % 360) - 180;
}

/** Interpolates the short way round; the result is not brought back into range. */
export function lerpAngle(a: number, b: number, t: number): number {
  return a + shortestDelta(a, b) * t;
}

/** Moves an angle by whole turns so that it lies within half a turn of the reference. */
export function unwrapAngleNear(angle: number, reference: number): number {
  return reference + shortestDelta(reference, angle);
}

export function normalizeHeading(angle: number): number {
  return ((angle % 360) + 360) % 360;
}

export function normalizeRoll(angle: number): number {
  const h = normalizeHeading(angle);
  const r = h > 180 ? h - 360 : h;
  return Math.abs(r) < 0.001 ? 0 : r;
}

function pad2(n: number): string {
  return String(n).padStart(2, '0');
}

/** mm:ss with whole minutes and seconds (65.9 -> 01:05, 6000 -> 100:00). */
export function formatTimecode(seconds: number): string {
  return `${pad2(Math.floor(seconds / 60))}:${pad2(Math.floor(seconds % 60))}`;
}

/** The time rounded to a tenth in its shortest form with "s" (3 -> 3s, 2.5 -> 2.5s). */
export function formatSecondsLabel(seconds: number): string {
  return `${roundToTenth(seconds)}s`;
}

export function delay(milliseconds: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, milliseconds));
}

export function nextAnimationFrame(): Promise<number> {
  return new Promise((resolve) => requestAnimationFrame(resolve));
}

export function isReducedMotion(): boolean {
  if (typeof matchMedia !== 'function') return false;
  return matchMedia('(prefers-reduced-motion: reduce)').matches;
}

export interface OpacityStyle {
  opacity?: number;
  strokeOpacity?: number;
  fillOpacity?: number;
}

/** A missing style reads as fully transparent rather than failing. */
export function strokeAlpha(style: OpacityStyle | null | undefined): number {
  const percent = style?.strokeOpacity ?? style?.opacity;
  return clamp(percent as number, 0, 100) / 100;
}

export function fillAlpha(style: OpacityStyle | null | undefined): number {
  const percent = style?.fillOpacity ?? (typeof style?.opacity === 'number' ? style.opacity * 0.32 : undefined);
  return clamp(percent as number, 0, 100) / 100;
}
