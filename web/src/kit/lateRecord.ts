// A record of controllers filled one by one in a fixed order and read through
// the controllers' own types. Closures look controllers up when they run; a
// lookup of one not created yet fails at once with its name, so a controller
// that calls its dependencies while being created is found on the first start.

export function lateRecord<T extends object>(names: readonly (keyof T & string)[]) {
  const known = new Set<string>(names);
  const built: Partial<T> = {};
  const order: (keyof T & string)[] = [];
  const controllers = new Proxy(built, {
    get(target, name) {
      if (typeof name === 'string' && known.has(name) && !Object.hasOwn(target, name)) {
        throw new Error(`${name} is used before it is created`);
      }
      return Reflect.get(target, name);
    },
  });
  return {
    // Every entry is present once construction ends; until then a lookup of a
    // missing one throws (above) instead of yielding undefined.
    controllers: controllers as T,
    order,
    add<K extends keyof T & string>(name: K, controller: T[K]): void {
      built[name] = controller;
      order.push(name);
    },
  };
}

type Factory = (deps: never) => unknown;

/** Each controller's type is what its factory returns. */
export type ControllersOf<F extends Record<string, Factory>> = { [K in keyof F]: ReturnType<F[K]> };

/** One step per controller: each creates its controller from its dependency object. */
export type StepsOf<F extends Record<string, Factory>> = { [K in keyof F]: () => ReturnType<F[K]> };
