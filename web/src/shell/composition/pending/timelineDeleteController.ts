// Placeholder until deleting from the timeline lands.
import { inactiveOperations } from './standIn';

export function timelineDeleteController(_deps: object) {
  return inactiveOperations('deleteSelectedTimelineItem');
}
