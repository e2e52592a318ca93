// The argument shapes of the production commands as the AI sees them. Only the
// top level of each is closed: shots and requirements keep further keys.
import { geographicTargetSchema } from '../camera/cameraShotCommands';
import { booleanSchema, enumSchema, numberSchema, objectSchema, stringSchema, type JsonSchema } from '../registry/jsonSchema';
import { productionStages } from './productionState';

const stringList = (minItems?: number): JsonSchema => ({ type: 'array', items: stringSchema(), ...(minItems !== undefined ? { minItems } : {}) });

export const BRIEF_FIELDS = ['title', 'purpose', 'audience', 'keyMessages', 'duration', 'aspectRatio', 'narrativeStyle', 'visualStyle', 'language'] as const;

export const briefSchema: JsonSchema = objectSchema(
  {
    title: stringSchema(),
    purpose: stringSchema(),
    audience: stringSchema(),
    keyMessages: stringList(1),
    duration: numberSchema(1, 3600),
    aspectRatio: stringSchema(),
    narrativeStyle: stringSchema(),
    visualStyle: stringSchema(),
    language: stringSchema(),
  },
  BRIEF_FIELDS,
);

const storyboardShotSchema: JsonSchema = {
  type: 'object',
  properties: {
    id: stringSchema(),
    order: numberSchema(0),
    purpose: stringSchema(),
    start: numberSchema(0),
    duration: numberSchema(0.1),
    geographicTargets: { type: 'array', items: geographicTargetSchema },
    cameraIntent: { type: 'object' },
    overlayIntent: { type: 'object', properties: { labelText: stringSchema() } },
    subtitleText: stringSchema(),
    narrationText: stringSchema(),
    assetRequirementIds: stringList(),
    status: enumSchema(['planned', 'ready', 'produced']),
  },
  required: ['id', 'order', 'purpose', 'start', 'duration', 'geographicTargets', 'cameraIntent', 'assetRequirementIds'],
};

export const storyboardSchema: JsonSchema = objectSchema(
  { title: stringSchema(), shots: { type: 'array', minItems: 1, items: storyboardShotSchema } },
  ['title', 'shots'],
);

const assetRequirementSchema: JsonSchema = {
  type: 'object',
  properties: {
    id: stringSchema(),
    name: stringSchema(),
    kind: enumSchema(['spatial', 'audio', 'image', 'model']),
    required: booleanSchema(),
    status: enumSchema(['available', 'missing', 'generated', 'needs-user', 'failed']),
    assetId: stringSchema(),
    usedByShotIds: stringList(),
    note: stringSchema(),
  },
  required: ['id', 'name', 'kind', 'required', 'status', 'usedByShotIds'],
};

export const manifestSchema: JsonSchema = objectSchema({ requirements: { type: 'array', items: assetRequirementSchema } }, ['requirements']);

export const stageSchema: JsonSchema = objectSchema({ stage: enumSchema(productionStages) }, ['stage']);
