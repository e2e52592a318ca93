// Frozen copies of editing state that share what did not change. A copy reuses
// every part of an earlier copy that equals the live value, so two history
// steps that differ in one keyframe share every other record and list, and
// texts (immutable in JavaScript) are never duplicated: a 30 MB GeoJSON asset
// costs each step one reference. Copies are frozen, so no later edit can reach
// into a kept step; `thaw` gives the editor mutable records back.
//
// Equality is that of the JSON form the project is saved in: a member holding
// undefined or a function counts as absent, and member order does not matter.

type Members = Record<string, unknown>;

/** An object literal or a parsed JSON object (no class instance, no array). */
function isPlain(value: unknown): value is Members {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false;
  const prototype: unknown = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

/** Members the JSON form leaves out. */
const isDropped = (value: unknown): boolean => value === undefined || typeof value === 'function' || typeof value === 'symbol';

const keptKeys = (value: Members): string[] => Object.keys(value).filter((key) => !isDropped(value[key]));

/** Whether two values have the same JSON form (NaN equals NaN; keys in any order). */
export function sameJsonValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || a === null || typeof b !== 'object' || b === null) return Number.isNaN(a) && Number.isNaN(b);
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) if (!sameJsonValue(a[i], b[i])) return false;
    return true;
  }
  if (isPlain(a) && isPlain(b)) {
    const keys = keptKeys(a);
    if (keys.length !== keptKeys(b).length) return false;
    return keys.every((key) => Object.hasOwn(b, key) && sameJsonValue(a[key], b[key]));
  }
  if (isPlain(a) || isPlain(b)) return false;
  // Anything else (a date, a typed array) compares by its saved form.
  return JSON.stringify(a) === JSON.stringify(b);
}

function frozenCopy(value: unknown, previous: unknown): unknown {
  if (typeof value !== 'object' || value === null) return value;
  if (Array.isArray(value)) {
    const before: readonly unknown[] = Array.isArray(previous) ? previous : [];
    return Object.freeze(value.map((item, i) => shareValue(item, before[i])));
  }
  if (isPlain(value)) {
    const before: Members = isPlain(previous) ? previous : {};
    // fromEntries defines own members, so a "__proto__" key stays a plain member.
    return Object.freeze(
      Object.fromEntries(keptKeys(value).map((key) => [key, shareValue(value[key], Object.hasOwn(before, key) ? before[key] : undefined)])),
    );
  }
  // Not freezable in general (typed arrays); no live code ever holds this copy.
  return structuredClone(value);
}

function shareValue(value: unknown, previous: unknown): unknown {
  return sameJsonValue(value, previous) ? previous : frozenCopy(value, previous);
}

/**
 * A frozen deep copy of `value` that reuses the parts of `previous` (an earlier
 * result of this function) equal to it: `previous` itself when all is equal.
 */
export function shareFrozen<T>(value: T, previous: T | undefined): T;
export function shareFrozen(value: unknown, previous: unknown): unknown {
  return shareValue(value, previous);
}

/** A mutable deep copy of a frozen copy; texts are shared, being immutable. */
export function thaw<T>(value: T): T;
export function thaw(value: unknown): unknown {
  if (typeof value !== 'object' || value === null) return value;
  if (Array.isArray(value)) return value.map((item) => thaw(item));
  if (isPlain(value)) return Object.fromEntries(Object.entries(value).map(([key, member]) => [key, thaw(member)]));
  return structuredClone(value);
}
