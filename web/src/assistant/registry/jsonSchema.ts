// The subset of JSON schema that editor commands declare for their arguments,
// its checker with fixed English error texts, and the builders the command
// sets use. Keywords outside the subset (description, default, format,
// pattern...) are carried for the AI and ignored by the checker.
import { isRecord } from '../../json/records';

export type JsonTypeName = 'null' | 'array' | 'object' | 'integer' | 'string' | 'number' | 'boolean';

export interface JsonSchema {
  type?: JsonTypeName | readonly JsonTypeName[];
  description?: string;
  enum?: readonly unknown[];
  const?: unknown;
  oneOf?: readonly JsonSchema[];
  anyOf?: readonly JsonSchema[];
  minimum?: number;
  maximum?: number;
  minItems?: number;
  maxItems?: number;
  items?: JsonSchema;
  properties?: Readonly<Record<string, JsonSchema>>;
  required?: readonly string[];
  additionalProperties?: boolean | JsonSchema;
}

/** Numbers in the texts are JavaScript's shortest decimal form (0.1, 3600, 50000000). */
const text = (value: unknown): string => String(value);

function matchesType(value: unknown, name: JsonTypeName): boolean {
  switch (name) {
    case 'null':
      return value === null;
    case 'array':
      return Array.isArray(value);
    case 'object':
      return isRecord(value);
    case 'integer':
      return typeof value === 'number' && Number.isInteger(value);
    case 'string':
      return typeof value === 'string';
    case 'number':
      return typeof value === 'number';
    case 'boolean':
      return typeof value === 'boolean';
    default:
      return false;
  }
}

/** Every error of the value against the schema, in checking order; empty when it conforms. */
export function validateJsonSchema(value: unknown, schema: JsonSchema, path: string): string[] {
  if (schema.oneOf && schema.oneOf.length > 0) {
    return schema.oneOf.some((alternative) => validateJsonSchema(value, alternative, path).length === 0)
      ? []
      : [`${path} does not match any allowed shape`];
  }
  if (schema.anyOf && schema.anyOf.length > 0) {
    return schema.anyOf.some((alternative) => validateJsonSchema(value, alternative, path).length === 0)
      ? []
      : [`${path} does not match an allowed shape`];
  }
  const errors: string[] = [];
  if (schema.enum && !schema.enum.some((entry) => Object.is(entry, value))) {
    errors.push(`${path} must be one of ${schema.enum.map(text).join(', ')}`);
  }
  if ('const' in schema && !Object.is(schema.const, value)) errors.push(`${path} must equal ${text(schema.const)}`);
  if (schema.type !== undefined) {
    const names: readonly JsonTypeName[] = typeof schema.type === 'string' ? [schema.type] : schema.type;
    if (!names.some((name) => matchesType(value, name))) {
      errors.push(`${path} must be ${names.join(' or ')}`);
      return errors;
    }
  }
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) {
      errors.push(`${path} must be a finite number`);
      return errors;
    }
    if (typeof schema.minimum === 'number' && value < schema.minimum) errors.push(`${path} must be at least ${text(schema.minimum)}`);
    if (typeof schema.maximum === 'number' && value > schema.maximum) errors.push(`${path} must be at most ${text(schema.maximum)}`);
  }
  if (Array.isArray(value)) {
    if (typeof schema.minItems === 'number' && value.length < schema.minItems) {
      errors.push(`${path} requires at least ${text(schema.minItems)} item(s)`);
    }
    if (typeof schema.maxItems === 'number' && value.length > schema.maxItems) {
      errors.push(`${path} allows at most ${text(schema.maxItems)} item(s)`);
    }
    const { items } = schema;
    if (items) value.forEach((element, index) => errors.push(...validateJsonSchema(element, items, `${path}[${index}]`)));
  }
  if (isRecord(value)) {
    for (const name of schema.required ?? []) {
      if (!Object.hasOwn(value, name) || value[name] === null || value[name] === undefined) errors.push(`${path}.${name} is required`);
    }
    for (const [name, member] of Object.entries(value)) {
      const memberSchema = schema.properties && Object.hasOwn(schema.properties, name) ? schema.properties[name] : undefined;
      if (memberSchema) errors.push(...validateJsonSchema(member, memberSchema, `${path}.${name}`));
      else if (schema.additionalProperties === false) errors.push(`${path}.${name} is not allowed`);
    }
  }
  return errors;
}

// --- Builders of the editing command set's schemas ---------------------------

/** A closed object: members outside the properties are refused. */
export function objectSchema(properties: Record<string, JsonSchema>, required: readonly string[] = []): JsonSchema {
  return { type: 'object', additionalProperties: false, properties, required };
}

export const stringSchema = (): JsonSchema => ({ type: 'string' });
export const booleanSchema = (): JsonSchema => ({ type: 'boolean' });
export const enumSchema = (values: readonly string[]): JsonSchema => ({ type: 'string', enum: values });

export function numberSchema(minimum?: number, maximum?: number): JsonSchema {
  return {
    type: 'number',
    ...(minimum !== undefined ? { minimum } : {}),
    ...(maximum !== undefined ? { maximum } : {}),
  };
}
