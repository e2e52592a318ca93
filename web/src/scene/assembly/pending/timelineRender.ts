// Placeholder timeline renderer: the store copy is the whole rendering for now.
import { getTimelineVisualDuration } from '../../timeline/timelineModel';
import { inactiveOperations } from './standIn';

export function timelineRender(_deps: object) {
  return { ...inactiveOperations('renderTimeline', 'refreshDurationReadouts'), getTimelineVisualDuration };
}
