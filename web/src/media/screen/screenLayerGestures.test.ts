import { describe, expect, it } from 'vitest';
import { movedPosition, resizedTransform } from './screenLayerGestures';
import type { ScreenTransform } from '../../model/screen/screenElements';

const rect = { left: 100, top: 50, width: 800, height: 450 };
const box = (patch: Partial<ScreenTransform> = {}): ScreenTransform => ({ x: 0.5, y: 0.5, width: 0.4, height: 0.2, rotation: 15, opacity: 0.8, ...patch });

describe('moving an element', () => {
  it.each([
    ['by the travel over the layer size', { x: 180, y: 95 }, { x: 0.6, y: 0.6 }],
    ['stopping its centre at the right and bottom edges', { x: 5000, y: 5000 }, { x: 1, y: 1 }],
    ['stopping its centre at the left and top edges', { x: -5000, y: -5000 }, { x: 0, y: 0 }],
    ['nowhere without travel', { x: 100, y: 50 }, { x: 0.5, y: 0.5 }],
  ])('moves %s', (_name, pointer, expected) => {
    const moved = movedPosition(box(), { x: 100, y: 50 }, pointer, rect);
    expect(moved.x).toBeCloseTo(expected.x, 10);
    expect(moved.y).toBeCloseTo(expected.y, 10);
  });
});

describe('resizing from a corner', () => {
  it('keeps the opposite corner fixed and the rotation and opacity', () => {
    // Bottom-right handle dragged 80 px right and 45 px down: the top-left corner stays at (240, 180) in the layer.
    const start = box();
    const result = resizedTransform({ corner: 'br', transform: start, type: 'text', rect }, { x: 100 + 560 + 80, y: 50 + 270 + 45 });
    expect(result.width).toBeCloseTo(0.5, 10);
    expect(result.height).toBeCloseTo(0.3, 10);
    expect((result.x - result.width / 2) * rect.width).toBeCloseTo(240, 6);
    expect((result.y - result.height / 2) * rect.height).toBeCloseTo(180, 6);
    expect(result.rotation).toBe(15);
    expect(result.opacity).toBe(0.8);
  });

  it('stops a text element at 4 % by 3 % when dragged onto its anchor, top-left corner fixed', () => {
    const result = resizedTransform({ corner: 'br', transform: box(), type: 'text', rect }, { x: 100 + 240, y: 50 + 180 });
    expect(result.width).toBeCloseTo(0.04, 10);
    expect(result.height).toBeCloseTo(0.03, 10);
    expect(result.x - result.width / 2).toBeCloseTo(0.3, 10);
    expect(result.y - result.height / 2).toBeCloseTo(0.4, 10);
  });

  it('keeps an image in proportion, also for a drag along one axis', () => {
    const start = box({ width: 0.4, height: 0.2 });
    const result = resizedTransform({ corner: 'tl', transform: start, type: 'image', rect }, { x: 100 + 160, y: 50 + 202.5 });
    expect(result.width / result.height).toBeCloseTo(2, 10);
    expect(result.width).toBeCloseTo(0.5, 10);
    expect((result.x + result.width / 2) * rect.width).toBeCloseTo(560, 6);
    expect((result.y + result.height / 2) * rect.height).toBeCloseTo(270, 6);
  });

  it('clamps the pointer to the layer', () => {
    const result = resizedTransform({ corner: 'tr', transform: box(), type: 'chart', rect }, { x: 99999, y: -99999 });
    expect(result.width).toBeCloseTo(0.7, 10);
    expect(result.height).toBeCloseTo(0.6, 10);
  });
});
