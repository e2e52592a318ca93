// Placeholder until the timeline view lands: zoom within the runtime record only.
import { inactiveOperations, type PlaceholderDeps } from './standIn';

export const MIN_TIMELINE_ZOOM = 1;
export const MAX_TIMELINE_ZOOM = 8;
export const TIMELINE_ZOOM_STEP = 1.12;

export function timelineViewController(deps: PlaceholderDeps<{ getZoom(): number; setZoom(zoom: number): void; renderTimeline(): void }>) {
  const zoomTo = (zoom: number) => {
    deps.setZoom(Math.min(MAX_TIMELINE_ZOOM, Math.max(MIN_TIMELINE_ZOOM, zoom)));
    deps.renderTimeline();
  };
  return {
    ...inactiveOperations('restoreTimelinePanelHeight', 'beginTimelineResize'),
    zoomIn: () => zoomTo(deps.getZoom() * TIMELINE_ZOOM_STEP),
    zoomOut: () => zoomTo(deps.getZoom() / TIMELINE_ZOOM_STEP),
  };
}
