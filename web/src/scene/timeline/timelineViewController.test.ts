import { afterEach, describe, expect, it } from 'vitest';
import { TIMELINE_HEIGHT_STORAGE_KEY } from '../../model/timeline/timelineModel';
import { timelineViewController } from './timelineViewController';

afterEach(() => {
  document.body.innerHTML = '';
  document.body.className = '';
  document.documentElement.style.removeProperty('--timeline-height');
});

function setup({ innerHeight = 1000, stored = null as string | null } = {}) {
  const state = { zoom: 1, renders: 0, canvasResizes: 0 };
  const frames: (() => void)[] = [];
  const store = new Map<string, string>(stored === null ? [] : [[TIMELINE_HEIGHT_STORAGE_KEY, stored]]);
  const win = Object.create(window, {
    innerHeight: { value: innerHeight },
    requestAnimationFrame: { value: (callback: () => void) => frames.push(callback) },
  }) as Window;
  // Listeners go to the real window; the fake only changes the height and the frames.
  win.addEventListener = window.addEventListener.bind(window);
  win.removeEventListener = window.removeEventListener.bind(window);
  const controller = timelineViewController({
    getZoom: () => state.zoom,
    setZoom: (zoom) => void (state.zoom = zoom),
    renderTimeline: () => void (state.renders += 1),
    resizeSceneCanvas: () => void (state.canvasResizes += 1),
    window: win,
    storage: { getItem: (key) => store.get(key) ?? null, setItem: (key, value) => void store.set(key, value) },
  });
  const runFrames = () => {
    for (const frame of frames.splice(0)) frame();
  };
  const height = () => document.documentElement.style.getPropertyValue('--timeline-height');
  return { controller, state, store, runFrames, height };
}

describe('timeline zoom', () => {
  it('steps by 1.12 between 1 and 8, on three decimals', () => {
    const { controller, state } = setup();
    controller.zoomOut();
    expect(state.zoom).toBe(1);
    const seen: number[] = [];
    for (let i = 0; i < 19; i += 1) {
      controller.zoomIn();
      seen.push(state.zoom);
    }
    expect(seen.slice(0, 7)).toEqual([1.12, 1.254, 1.404, 1.572, 1.761, 1.972, 2.209]);
    expect(seen[17]).toBeLessThan(8);
    expect(seen[18]).toBe(8);
    controller.zoomIn();
    expect(state.zoom).toBe(8);
    state.zoom = 7.683;
    controller.zoomIn();
    expect(state.zoom).toBe(8);
  });

  it('keeps the scroll position as a fraction of the scrollable range', () => {
    const { controller, state, runFrames } = setup();
    const scroller = document.createElement('div');
    scroller.className = 'timeline-body-scroll';
    document.body.append(scroller);
    let scrollWidth = 2000;
    Object.defineProperty(scroller, 'scrollWidth', { get: () => scrollWidth });
    Object.defineProperty(scroller, 'clientWidth', { value: 1000 });
    state.zoom = 2;
    scroller.scrollLeft = 500; // the middle of a 1,000 px range
    controller.zoomIn();
    expect(state.renders).toBe(1);
    scrollWidth = 2240; // the render widened the area
    runFrames();
    expect(scroller.scrollLeft).toBeCloseTo(620);
  });
});

describe('timeline panel height', () => {
  const press = (y: number) => new MouseEvent('pointerdown', { clientY: y, cancelable: true }) as PointerEvent;
  const move = (y: number) => window.dispatchEvent(new MouseEvent('pointermove', { clientY: y }));

  it('drags between 132 px and 48 % of the window, storing the height at the release', () => {
    const { controller, store, height, state } = setup({ innerHeight: 1000 });
    const event = press(600);
    controller.beginTimelineResize(event);
    expect(event.defaultPrevented).toBe(true);
    expect(document.body.classList.contains('is-resizing-timeline')).toBe(true);
    move(100); // 184 + 500 px, limited to 480
    expect(height()).toBe('480px');
    move(700); // 184 - 100 px
    expect(height()).toBe('132px');
    move(550.4);
    expect(height()).toBe('234px');
    expect(store.has(TIMELINE_HEIGHT_STORAGE_KEY)).toBe(false);
    window.dispatchEvent(new MouseEvent('pointerup'));
    expect(store.get(TIMELINE_HEIGHT_STORAGE_KEY)).toBe('234');
    expect(document.body.classList.contains('is-resizing-timeline')).toBe(false);
    const resizes = state.canvasResizes;
    move(100);
    expect(height()).toBe('234px');
    expect(state.canvasResizes).toBe(resizes);
  });

  it.each([
    [1000, '900', '480px'],
    [400, '300', '220px'],
    [1000, '100', '132px'],
    [1000, '250', '250px'],
    [1000, 'tall', ''],
    [1000, '0', ''],
    [1000, '', ''],
  ])('restores a stored height on a window %i px high: %s gives "%s"', (innerHeight, stored, expected) => {
    const { controller, height } = setup({ innerHeight, stored });
    controller.restoreTimelinePanelHeight();
    expect(height()).toBe(expected);
  });
});
