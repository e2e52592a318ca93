// Pointer geometry of the screen layer: moving an element by the pointer's
// travel and resizing it from a corner with the opposite corner fixed.
import { clampNumber } from '../../model/screen/screenColors';
import type { ScreenClipType, ScreenTransform } from '../../model/screen/screenElements';

export type ResizeCorner = 'tl' | 'tr' | 'bl' | 'br';

export const HANDLE_CORNERS: Record<'nw' | 'ne' | 'sw' | 'se', ResizeCorner> = { nw: 'tl', ne: 'tr', sw: 'bl', se: 'br' };

export const SCREEN_TRANSFORM_LIMITS = { minWidth: 0.04, minHeight: 0.03 } as const;

export interface LayerRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

/** The centre after the pointer travelled from `start` to `pointer`, kept inside the frame. */
export function movedPosition(startTransform: ScreenTransform, start: Point, pointer: Point, rect: LayerRect): { x: number; y: number } {
  return {
    x: clampNumber(startTransform.x + (pointer.x - start.x) / rect.width, 0, 1),
    y: clampNumber(startTransform.y + (pointer.y - start.y) / rect.height, 0, 1),
  };
}

export interface ResizeStart {
  corner: ResizeCorner;
  transform: ScreenTransform;
  type: ScreenClipType;
  rect: LayerRect;
}

/** The transform after dragging `corner` to `pointer` (client coordinates); the box is treated as unrotated. */
export function resizedTransform({ corner, transform, type, rect }: ResizeStart, pointer: Point): ScreenTransform {
  const Wp = rect.width;
  const Hp = rect.height;
  const left = corner === 'tl' || corner === 'bl';
  const top = corner === 'tl' || corner === 'tr';
  const anchorX = left ? (transform.x + transform.width / 2) * Wp : (transform.x - transform.width / 2) * Wp;
  const anchorY = top ? (transform.y + transform.height / 2) * Hp : (transform.y - transform.height / 2) * Hp;
  const aspect = transform.height === 0 ? 1 : transform.width / transform.height;
  const px = clampNumber(pointer.x - rect.left, 0, Wp);
  const py = clampNumber(pointer.y - rect.top, 0, Hp);
  const dw = Math.abs(px - anchorX) / Wp;
  const dh = Math.abs(py - anchorY) / Hp;
  let width: number;
  let height: number;
  if (type === 'image') {
    width = clampNumber(Math.max(dw, dh * aspect), SCREEN_TRANSFORM_LIMITS.minWidth, 1);
    height = clampNumber(width / aspect, SCREEN_TRANSFORM_LIMITS.minHeight, 1);
  } else {
    width = clampNumber(dw, SCREEN_TRANSFORM_LIMITS.minWidth, 1);
    height = clampNumber(dh, SCREEN_TRANSFORM_LIMITS.minHeight, 1);
  }
  const sx = left ? -1 : 1;
  const sy = top ? -1 : 1;
  return {
    ...transform,
    x: clampNumber((anchorX + (sx * width * Wp) / 2) / Wp, 0, 1),
    y: clampNumber((anchorY + (sy * height * Hp) / 2) / Hp, 0, 1),
    width,
    height,
  };
}
