// Placeholder until the scene effects land: no weather or particle effects yet.
import { inactiveOperations } from './standIn';

export function sceneEffects(_deps: object) {
  return inactiveOperations('updateSceneEffects', 'updateSceneEffectRenderLoop', 'resetAllWeatherParticleSystems', 'hasActiveWeatherEffect');
}
