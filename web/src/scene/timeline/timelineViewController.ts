// The timeline's zoom (the scroll position keeps its fraction of the range)
// and the height of the timeline panel, dragged at the resize bar above it and
// kept in local storage.
import { clamp } from '../../model/numeric';
import { TIMELINE_HEIGHT_STORAGE_KEY, TIMELINE_ZOOM_MAX, TIMELINE_ZOOM_MIN, TIMELINE_ZOOM_STEP } from '../../model/timeline/timelineModel';

export const TIMELINE_DEFAULT_HEIGHT = 184;
export const TIMELINE_MIN_HEIGHT = 132;
const TIMELINE_MIN_HEIGHT_LIMIT = 220;
const TIMELINE_HEIGHT_SHARE = 0.48;

export interface TimelineViewDeps {
  getZoom(): number;
  setZoom(zoom: number): void;
  renderTimeline(): void;
  resizeSceneCanvas(): void;
  window?: Window;
  storage?: Pick<Storage, 'getItem' | 'setItem'>;
}

/** The tallest panel a window of this inner height allows. */
export function timelineHeightLimit(innerHeight: number): number {
  return Math.max(TIMELINE_MIN_HEIGHT_LIMIT, Math.floor(innerHeight * TIMELINE_HEIGHT_SHARE));
}

/** Zoom rounded to three decimals within 1..8. */
export function clampTimelineZoom(zoom: number): number {
  return clamp(Math.round(zoom * 1000) / 1000, TIMELINE_ZOOM_MIN, TIMELINE_ZOOM_MAX);
}

export function timelineViewController(deps: TimelineViewDeps) {
  const win = deps.window ?? window;
  const doc = win.document;
  const storage = deps.storage ?? win.localStorage;
  let height = TIMELINE_DEFAULT_HEIGHT;
  let gesture: { y: number; height: number } | null = null;

  const lowerScroller = () => doc.querySelector('.timeline-body-scroll');

  function setTimelineZoom(zoom: number): void {
    const scroller = lowerScroller();
    const range = scroller ? scroller.scrollWidth - scroller.clientWidth : 0;
    const fraction = scroller && range > 0 ? scroller.scrollLeft / Math.max(1, range) : 0;
    deps.setZoom(clampTimelineZoom(zoom));
    deps.renderTimeline();
    win.requestAnimationFrame(() => {
      const current = lowerScroller();
      if (current) current.scrollLeft = fraction * Math.max(0, current.scrollWidth - current.clientWidth);
    });
  }

  function applyHeight(value: number): void {
    height = Math.round(value);
    doc.documentElement.style.setProperty('--timeline-height', `${height}px`);
    deps.resizeSceneCanvas();
  }

  function onMove(event: PointerEvent): void {
    if (!gesture) return;
    applyHeight(clamp(gesture.height + (gesture.y - event.clientY), TIMELINE_MIN_HEIGHT, timelineHeightLimit(win.innerHeight)));
  }

  function onRelease(): void {
    if (!gesture) return;
    gesture = null;
    doc.body.classList.remove('is-resizing-timeline');
    win.removeEventListener('pointermove', onMove);
    try {
      storage.setItem(TIMELINE_HEIGHT_STORAGE_KEY, String(height));
    } catch {
      // Storage full or unavailable: the height holds for this session only.
    }
    deps.resizeSceneCanvas();
  }

  return {
    zoomIn: () => setTimelineZoom(deps.getZoom() * TIMELINE_ZOOM_STEP),
    zoomOut: () => setTimelineZoom(deps.getZoom() / TIMELINE_ZOOM_STEP),
    setTimelineZoom,

    beginTimelineResize(event: MouseEvent): void {
      event.preventDefault();
      gesture = { y: event.clientY, height };
      doc.body.classList.add('is-resizing-timeline');
      win.addEventListener('pointermove', onMove);
      win.addEventListener('pointerup', onRelease, { once: true });
    },

    restoreTimelinePanelHeight(): void {
      let stored: string | null = null;
      try {
        stored = storage.getItem(TIMELINE_HEIGHT_STORAGE_KEY);
      } catch {
        return;
      }
      const value = stored === null || stored.trim() === '' ? Number.NaN : Number(stored);
      if (!Number.isFinite(value) || value <= 0) return;
      applyHeight(clamp(value, TIMELINE_MIN_HEIGHT, timelineHeightLimit(win.innerHeight)));
    },
  };
}

export type TimelineViewController = ReturnType<typeof timelineViewController>;
