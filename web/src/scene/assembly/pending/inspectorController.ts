// Placeholder until the inspector lands.
import { inactiveOperations } from './standIn';

export function inspectorController(_deps: object) {
  return {
    ...inactiveOperations('renderInspector', 'updateSelectedProperty', 'handlePropertyStepperClick', 'generateFollowPathCamera', 'refreshOverlayClipEntities'),
    isRouteClip: () => false,
  };
}
