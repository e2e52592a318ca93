import { describe, expect, it } from 'vitest';
import { commandError, commandOk, type EditorCommand } from './editorCommand';
import { editorCommandRegistry } from './editorCommandRegistry';
import { objectSchema } from './jsonSchema';
import { reopenCompletedProduction } from './productionReopening';

const command = (id: string, mutatesProject = true, ok = true): EditorCommand => ({
  id,
  title: id,
  description: id,
  capability: 'timeline',
  parameters: objectSchema({}),
  undoable: mutatesProject,
  mutatesProject,
  execute: () => (ok ? commandOk('done') : commandError('validation_failed', 'no')),
});

describe('reopening a completed production', () => {
  it.each([
    ['clip_move', true, true, { stage: 'review', revision: 4 }],
    ['production_set_stage', true, true, { stage: 'complete', revision: 3 }],
    ['clip_move', true, false, { stage: 'complete', revision: 3 }],
    ['project_inspect', false, true, { stage: 'complete', revision: 3 }],
  ])('%s (mutates %s, ok %s)', async (id, mutates, ok, expected) => {
    let production: unknown = { id: 'p1', stage: 'complete', revision: 3, review: { issues: [] }, brief: { title: 'x' } };
    const registry = editorCommandRegistry({
      afterExecute: reopenCompletedProduction({ getProduction: () => production, setProduction: (next) => void (production = next), now: () => new Date(0) }),
    });
    registry.register(command(id, mutates, ok));
    await registry.execute({ id }, { source: 'user' });
    expect(production).toMatchObject({ ...expected, brief: { title: 'x' } });
    if (expected.stage === 'review') expect(production).toEqual({ id: 'p1', stage: 'review', revision: 4, brief: { title: 'x' }, updatedAt: '1970-01-01T00:00:00.000Z' });
  });
});
