// Placeholder until vector place labels land.
import { inactiveOperations } from './standIn';

export function vectorPlaceLabelController(_deps: object) {
  return {
    ...inactiveOperations('enableVectorPlaceLabels', 'updateVectorPlaceLabels', 'invalidateProjectVectorPlaceLabelCache', 'refreshVectorPlaceLabelsIfEnabled'),
    getVectorPlaceLabelFeatures: () => [],
  };
}
