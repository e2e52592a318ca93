// Placeholder until place search and drawing land.
import { inactiveOperations, type PlaceholderDeps } from './standIn';

export function sceneToolsController(deps: PlaceholderDeps<{ setStatus(text: string): void }>) {
  const notYet = () => deps.setStatus('Drawing is not available yet');
  return {
    ...inactiveOperations(
      'cancelDrawing',
      'syncDrawingButtons',
      'confirmPendingDrawAsset',
      'discardPendingDrawAsset',
      'handlePlaceSearchResultClick',
      'handlePlaceSearchResultKeydown',
      'addDrawingVertex',
      'completeDrawing',
    ),
    openPlaceSearchDialog: () => deps.setStatus('Place search is not available yet'),
    searchPlace: (event: Event) => event.preventDefault(),
    startDrawing: notYet,
    getDrawConfirmDetail: (mode: string, pointCount: number) => `${mode}: ${pointCount}`,
  };
}
