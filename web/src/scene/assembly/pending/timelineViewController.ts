// Placeholder until the timeline view lands: zoom within the runtime record only.
import { inactiveOperations, type PlaceholderDeps } from './standIn';

export function timelineViewController(deps: PlaceholderDeps<{ getZoom(): number; setZoom(zoom: number): void; renderTimeline(): void }>) {
  const step = (factor: number) => () => {
    deps.setZoom(Math.min(8, Math.max(0.25, deps.getZoom() * factor)));
    deps.renderTimeline();
  };
  return { ...inactiveOperations('restoreTimelinePanelHeight', 'beginTimelineResize'), zoomIn: step(1.25), zoomOut: step(0.8) };
}
