// Shared helper of the placeholder controllers: controllers
// whose own subsystems are still being built. Each placeholder offers the
// operations the composition root calls, doing nothing (or the least that keeps
// the studio consistent), so that the real controller can replace it later
// without changing the root's order. None of them is a finished feature.

type NoOp = (...args: unknown[]) => undefined;

export function inactiveOperations<K extends string>(...names: K[]): Record<K, NoOp> {
  return Object.fromEntries(names.map((name) => [name, () => undefined])) as Record<K, NoOp>;
}

/**
 * The dependency object of a placeholder: the keys it reads, typed, and
 * whatever else its step already hands it for the real controller.
 */
export type PlaceholderDeps<Reads extends object = object> = Reads & Record<string, unknown>;
