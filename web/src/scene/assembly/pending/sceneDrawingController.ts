// Placeholder until drawing on the globe lands: never drawing, nothing pending.
export function sceneDrawingController(_deps: object) {
  return { getPendingAsset: () => null, getActiveMode: () => null };
}
