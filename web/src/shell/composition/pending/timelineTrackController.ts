// Placeholder until track and clip editing lands.
import { inactiveOperations } from './standIn';

export function timelineTrackController(_deps: object) {
  return {
    ...inactiveOperations('createOverlayTrack', 'addSceneEffectClip', 'duplicateSelectedTimelineClip', 'splitSelectedTimelineClip', 'addAssetToTimeline', 'addAssetToAudio'),
    canPlaceClipOnTrack: () => false,
    canPlaceScreenClipOnTrack: () => false,
  };
}
