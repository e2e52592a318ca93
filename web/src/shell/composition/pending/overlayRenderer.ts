// Placeholder until the overlay renderer lands: overlays are not drawn on the globe yet.
import { inactiveOperations } from './standIn';

export function overlayRenderer(_deps: object) {
  return {
    ...inactiveOperations('updateOverlayVisibility', 'removeOverlayEntities', 'clearAllOverlayEntities', 'focusOverlayClipEntities', 'selectOverlayClipFromScene'),
    createOverlayEntitiesForClip: async () => undefined,
    hasActiveDynamicOverlay: () => false,
    defaultOverlayLabelStyle: () => ({}),
  };
}
