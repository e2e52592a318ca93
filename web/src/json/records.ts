// The one check for a JSON object read from outside (a file, an answer, a
// model's arguments): an object that is neither null nor an array.

export type JsonObject = Record<string, unknown>;

export const isRecord = (value: unknown): value is JsonObject =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
