import { describe, expect, it } from 'vitest';
import { timelineViewController } from './timelineViewController';

describe('timeline zoom', () => {
  it('steps by 1.12 between 1 and 8, the nineteenth step from 1 reaching 8', () => {
    let zoom = 1;
    let renders = 0;
    const view = timelineViewController({ getZoom: () => zoom, setZoom: (next) => void (zoom = next), renderTimeline: () => void (renders += 1) });
    const zooms: number[] = [];
    for (let i = 0; i < 20; i += 1) {
      view.zoomIn();
      zooms.push(zoom);
    }
    expect(zooms.slice(0, 3).map((z) => Number(z.toFixed(3)))).toEqual([1.12, 1.254, 1.405]);
    expect(zooms[17]).toBeLessThan(8);
    expect(zooms.slice(18)).toEqual([8, 8]);
    for (let i = 0; i < 30; i += 1) view.zoomOut();
    expect(zoom).toBe(1);
    expect(renders).toBe(50);
  });
});
