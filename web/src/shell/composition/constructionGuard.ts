// Controllers are created in a fixed order and handed closures that may reach
// controllers created later; none of those closures may run while a controller
// is being created. The guard wraps each function of a dependency record and
// notes any call made during construction.

export interface ConstructionGuard {
  /** Creates a controller, noting its name in the order log. */
  create<T>(name: string, factory: (deps: never) => T, deps: object): T;
  readonly order: readonly string[];
  readonly violations: readonly string[];
}

export function constructionGuard(): ConstructionGuard {
  const order: string[] = [];
  const violations: string[] = [];
  let building: string | null = null;
  let depth = 0;

  // Accessor properties (a state facade) are kept as they are; only plain
  // function values are wrapped.
  function guard(deps: object): object {
    const descriptors = Object.getOwnPropertyDescriptors(deps);
    for (const [key, descriptor] of Object.entries(descriptors)) {
      const value = descriptor.value;
      if (typeof value !== 'function') continue;
      descriptor.value = function guarded(this: unknown, ...args: unknown[]) {
        // Only the outermost call counts: the calls it makes in turn are its own.
        if (building !== null && depth === 0) {
          const text = `${building} called ${key} of its dependencies while being created`;
          violations.push(text);
          console.error(text);
        }
        depth += 1;
        try {
          return (value as (...a: unknown[]) => unknown).apply(this, args);
        } finally {
          depth -= 1;
        }
      };
    }
    return Object.defineProperties({}, descriptors);
  }

  return {
    create(name, factory, deps) {
      order.push(name);
      const guarded = guard(deps);
      building = name;
      try {
        return (factory as (d: object) => ReturnType<typeof factory>)(guarded);
      } finally {
        building = null;
      }
    },
    order,
    violations,
  };
}
