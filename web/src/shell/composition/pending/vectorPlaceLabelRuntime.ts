// Placeholder until vector place labels land.
export function vectorPlaceLabelRuntime(_deps: object) {
  return { invalidate: () => undefined };
}
