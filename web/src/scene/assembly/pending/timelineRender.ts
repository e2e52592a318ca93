// Placeholder timeline renderer: the store copy is the whole rendering for now.
// Its render still ends, as the real one will, with the camera path redrawn, so
// a captured or deleted keyframe shows on the globe at once.
import { getTimelineVisualDuration } from '../../timeline/timelineModel';
import { inactiveOperations, type PlaceholderDeps } from './standIn';

export function timelineRender(deps: PlaceholderDeps<{ syncCameraPathPreview(): void }>) {
  return {
    ...inactiveOperations('refreshDurationReadouts'),
    renderTimeline: (_playhead: number) => deps.syncCameraPathPreview(),
    getTimelineVisualDuration,
  };
}
