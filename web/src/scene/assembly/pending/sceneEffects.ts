// Placeholder until the scene effects land: no weather or particle effects yet.
export function sceneEffects(_deps: object) {
  return {
    update: () => undefined,
    updateRenderLoop: () => undefined,
    resetAllWeather: () => undefined,
    hasActiveWeatherEffect: () => false,
  };
}
