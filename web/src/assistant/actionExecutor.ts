// Placeholder until the assistant's actions land: no actions to run.
export function actionExecutor(_deps: object) {
  return { actions: [] as const, resolveAsset: () => null };
}
