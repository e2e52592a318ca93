// The one check for a JSON object read from outside (a file, an answer, a
// model's arguments): an object that is neither null nor an array.

export type JsonObject = Record<string, unknown>;

export const isRecord = (value: unknown): value is JsonObject =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/**
 * A JSON scalar as text: a text as it is, a number or boolean written out;
 * anything else (null, an object, a list) gives "". Lists and objects are
 * never turned into text, so a hostile value nested thousands deep costs nothing.
 */
export const scalarText = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' || typeof value === 'boolean' ? String(value) : '';

/**
 * A JSON value as text, the way a label shows a property: a scalar as
 * `scalarText` gives it, null as "", and a list or object as the language
 * writes it ("a,b", "[object Object]"). A list nested too deep to write out
 * gives "" instead of throwing.
 */
export function valueText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value !== 'object') return scalarText(value);
  try {
    return String(value);
  } catch {
    return '';
  }
}
