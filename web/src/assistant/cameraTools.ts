// Placeholder until the assistant's camera tools land.
export function cameraTools(_deps: object) {
  return { solveLookAtCameraFrame: () => null };
}
