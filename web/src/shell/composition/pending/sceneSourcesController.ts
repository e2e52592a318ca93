// Placeholder scene sources: the globe keeps the bundled offline imagery it was
// created with; terrain, buildings and place labels are not loaded yet.
import { inactiveOperations } from './standIn';

export function sceneSourcesController(_deps: object) {
  return {
    ...inactiveOperations('applyImagerySaturation', 'applyMapStyle'),
    initializeSceneSources: async () => undefined,
    enableTerrain: async () => undefined,
    enableBuildings: async () => undefined,
    enablePlaceLabels: async () => undefined,
    setBaseImagerySource: async () => undefined,
    setPlaceLabelsSource: async () => undefined,
  };
}
