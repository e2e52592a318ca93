import { describe, expect, it } from 'vitest';
import { canvasAspects, exportResolutionForAspect, fitCanvasBox, fitFullscreenBox, resolveCanvasAspect, zoomFactorForHeight } from './canvasAspects';

describe('canvas aspects', () => {
  it('lists the nine aspects in menu order with their export resolutions', () => {
    const table = canvasAspects.map((aspect) => [aspect.id, exportResolutionForAspect(aspect.id)]);
    expect(table).toEqual([
      ['fit', '2560x1440'],
      ['16:9', '2560x1440'],
      ['4:3', '2560x1920'],
      ['2.35:1', '2560x1090'],
      ['2:1', '2560x1280'],
      ['1.85:1', '2560x1384'],
      ['9:16', '1440x2560'],
      ['3:4', '1920x2560'],
      ['1:1', '2560x2560'],
    ]);
  });

  it.each([['nonsense'], [''], [undefined], [null], ['16:10']])('resolves %j to 16:9', (id) => {
    expect(resolveCanvasAspect(id).id).toBe('16:9');
  });
});

describe('fitting the canvas box', () => {
  // A 1000 x 700 workspace with a 30 px toolbar leaves 952 x 590.
  it.each([
    ['9:16', { width: 1000, height: 700 }, 30, { width: 331.875, height: 590 }],
    ['16:9', { width: 1000, height: 700 }, 30, { width: 952, height: 535.5 }],
    ['fit', { width: 1000, height: 700 }, 30, { width: 952, height: 535.5 }],
    ['1:1', { width: 1000, height: 700 }, null, { width: 628, height: 628 }],
    ['2.35:1', { width: 1448, height: 900 }, null, { width: 1400, height: 1400 / 2.35 }],
    // A tiny workspace still gets the 240 x 180 floor, in the aspect's proportions.
    ['16:9', { width: 100, height: 100 }, 30, { width: 240, height: 135 }],
    ['9:16', { width: 100, height: 100 }, null, { width: 101.25, height: 180 }],
  ] as const)('%s in %j (toolbar %s)', (id, area, toolbar, expected) => {
    const box = fitCanvasBox(area, toolbar, id);
    expect(box.width).toBeCloseTo(expected.width, 6);
    expect(box.height).toBeCloseTo(expected.height, 6);
    expect(box.width / box.height).toBeCloseTo(resolveCanvasAspect(id).width / resolveCanvasAspect(id).height, 6);
  });

  it.each([
    ['16:9', { width: 1920, height: 1200 }, { width: 1920, height: 1080 }],
    ['9:16', { width: 1920, height: 1080 }, { width: 607, height: 1080 }],
    ['1:1', { width: 0, height: 0 }, { width: 1, height: 1 }],
  ] as const)('letterboxes %s in a %j window', (id, windowSize, expected) => {
    expect(fitFullscreenBox(windowSize, id)).toEqual(expected);
  });

  it.each([
    [720, 5],
    [1440, 5],
    [360, 2.5],
    [252, 1.75],
    [100, 1.75],
    [0, null],
    [-5, null],
  ])('canvas %i px high zooms at %s', (height, factor) => {
    const zoom = zoomFactorForHeight(height);
    if (factor === null) expect(zoom).toBeNull();
    else expect(zoom).toBeCloseTo(factor, 9);
  });
});
