import { describe, expect, it, vi } from 'vitest';
import { commandError, commandOk, type EditorCommand, type EditorCommandPolicy } from './editorCommand';
import { editorCommandRegistry, type TransactionHooks } from './editorCommandRegistry';
import { numberSchema, objectSchema, stringSchema, validateJsonSchema, type JsonSchema } from './jsonSchema';

function command(id: string, overrides: Partial<EditorCommand> = {}): EditorCommand {
  return {
    id,
    title: id,
    description: `${id} description`,
    capability: 'timeline',
    parameters: objectSchema({}),
    undoable: true,
    mutatesProject: true,
    execute: () => commandOk(`${id} done`),
    ...overrides,
  };
}

describe('registering commands', () => {
  it.each(['Clip_move', '1clip', 'clip-move', '', 'clip move'])('refuses the id %j', (id) => {
    const registry = editorCommandRegistry();
    expect(() => registry.register(command(id))).toThrow(`Invalid editor command id: ${id}`);
  });

  it('refuses a second command with the same id and keeps those registered before a failure', () => {
    const registry = editorCommandRegistry();
    registry.register(command('clip_move'));
    expect(() => registry.register(command('clip_move'))).toThrow('Duplicate editor command id: clip_move');
    expect(() => registry.registerMany([command('a_1'), command('Bad'), command('c')])).toThrow('Invalid editor command id: Bad');
    expect(registry.list().map((c) => c.id)).toEqual(['clip_move', 'a_1']);
  });

  it('offers tools and capabilities in registration order, without forbidden commands as tools', () => {
    const registry = editorCommandRegistry();
    registry.registerMany([
      command('track_create'),
      command('camera_one', { capability: 'camera' }),
      command('camera_hidden', { capability: 'camera', policy: 'forbidden' }),
      command('clip_move', { policy: 'confirm' }),
    ]);
    expect(registry.createAiTools(['camera']).map((tool) => tool.function.name)).toEqual(['camera_one']);
    expect(registry.createAiTools().map((tool) => tool.function.name)).toEqual(['track_create', 'camera_one', 'clip_move']);
    expect(registry.createAiTools([])).toHaveLength(3);
    expect(registry.describeCapabilities()).toEqual({
      timeline: [
        { id: 'track_create', title: 'track_create', policy: 'direct' },
        { id: 'clip_move', title: 'clip_move', policy: 'confirm' },
      ],
      camera: [
        { id: 'camera_one', title: 'camera_one', policy: 'direct' },
        { id: 'camera_hidden', title: 'camera_hidden', policy: 'forbidden' },
      ],
    });
  });
});

describe('executing one request', () => {
  it('answers an unknown id', async () => {
    const result = await editorCommandRegistry().execute({ id: 'nope' }, { source: 'user' });
    expect(result).toEqual({ ok: false, code: 'unsupported_command', message: 'Unsupported command: nope' });
  });

  it.each<[EditorCommandPolicy, boolean | undefined, string | null]>([
    ['forbidden', undefined, 'permission_denied:x_cmd is not available to AI'],
    ['confirm', undefined, 'confirmation_required:x_cmd requires confirmation'],
    ['confirm', true, null],
    ['user-gesture', true, 'user_gesture_required:x_cmd requires a user gesture'],
    ['direct', undefined, null],
  ])('applies policy %s (confirmed %s) to AI calls only', async (policy, confirmed, refusal) => {
    const execute = vi.fn(() => commandOk('ran'));
    const registry = editorCommandRegistry();
    registry.register(command('x_cmd', { policy, execute }));
    const ai = await registry.execute({ id: 'x_cmd' }, { source: 'ai', confirmed });
    expect(ai.ok ? null : `${ai.code}:${ai.message}`).toBe(refusal);
    const user = await registry.execute({ id: 'x_cmd' }, { source: 'user' });
    expect(user.ok).toBe(true);
  });

  it('turns schema errors into one invalid_arguments text and does not run the command', async () => {
    const execute = vi.fn(() => commandOk('ran'));
    const registry = editorCommandRegistry();
    registry.register(command('clip_trim', { parameters: objectSchema({ duration: numberSchema(0.1), name: stringSchema() }, ['duration']), execute }));
    const result = await registry.execute({ id: 'clip_trim', params: { duration: null, extra: 1 } }, { source: 'ai' });
    expect(result).toEqual({
      ok: false,
      code: 'invalid_arguments',
      message: 'clip_trim: parameters.duration is required; parameters.duration must be number; parameters.extra is not allowed',
    });
    expect(execute).not.toHaveBeenCalled();
  });

  it('runs the after-hook with every result and reports a throw of the command or the hook', async () => {
    const after = vi.fn();
    const registry = editorCommandRegistry({ afterExecute: after });
    registry.register(command('fails', { execute: () => commandError('validation_failed', 'no') }));
    registry.register(command('throws', { execute: () => Promise.reject(new Error('disk full')) }));
    registry.register(command('throws_text', { execute: () => { throw 'plain'; } }));
    expect(await registry.execute({ id: 'fails' }, { source: 'user' })).toEqual({ ok: false, code: 'validation_failed', message: 'no' });
    expect(after).toHaveBeenCalledTimes(1);
    expect(await registry.execute({ id: 'throws' }, { source: 'user' })).toEqual({ ok: false, code: 'execution_failed', message: 'throws: disk full' });
    expect((await registry.execute({ id: 'throws_text' }, { source: 'user' })).message).toBe('throws_text: plain');
    const hookFails = editorCommandRegistry({ afterExecute: () => Promise.reject(new Error('hook broke')) });
    hookFails.register(command('fine'));
    expect(await hookFails.execute({ id: 'fine' }, { source: 'user' })).toEqual({ ok: false, code: 'execution_failed', message: 'fine: hook broke' });
  });
});

describe('batches', () => {
  function batchRegistry() {
    const state = { values: [] as string[] };
    const calls: string[] = [];
    let snapshot: string[] = [];
    const hooks: TransactionHooks = {
      begin: (label, source, id) => {
        calls.push(`begin ${label} ${source} ${id}`);
        snapshot = [...state.values];
      },
      commit: (label, id) => void calls.push(`commit ${label} ${id}`),
      rollback: async (label, id) => {
        calls.push(`rollback ${label} ${id}`);
        state.values = snapshot;
      },
    };
    const registry = editorCommandRegistry({ ...hooks, createTransactionId: () => 'tx-1' });
    const push = vi.fn((params: Record<string, unknown>) => {
      state.values.push(String(params.value));
      return commandOk('pushed');
    });
    registry.register(command('push', { parameters: objectSchema({ value: stringSchema() }, ['value']), execute: push }));
    return { registry, state, calls, push };
  }

  it('rolls the whole batch back at the first failure and runs nothing after it', async () => {
    const { registry, state, calls, push } = batchRegistry();
    const result = await registry.executeBatch([
      { id: 'push', params: { value: 'a' } },
      { id: 'push', params: { value: 3 } },
      { id: 'push', params: { value: 'c' } },
    ]);
    expect(result).toMatchObject({ ok: false, code: 'invalid_arguments', failedAt: 1, transactionId: 'tx-1' });
    expect(result.message).toBe('push: parameters.value must be string');
    expect(result.results).toHaveLength(2);
    expect(push).toHaveBeenCalledTimes(1);
    expect(calls).toEqual(['begin Command batch (3) user tx-1', 'rollback Command batch (3) tx-1']);
    expect(state.values).toEqual([]);
  });

  it('commits once with the trimmed label; without atomicity the changes before a failure stay', async () => {
    const { registry, state, calls } = batchRegistry();
    const done = await registry.executeBatch([{ id: 'push', params: { value: 'a' } }], { label: '  Import  ', source: 'system' });
    expect(done).toEqual({ ok: true, code: 'ok', message: 'Import', results: [{ ok: true, code: 'ok', message: 'pushed' }], transactionId: 'tx-1' });
    expect(calls).toEqual(['begin Import system tx-1', 'commit Import tx-1']);
    calls.length = 0;
    const loose = await registry.executeBatch([{ id: 'push', params: { value: 'b' } }, { id: 'missing' }], { atomic: false });
    expect(loose).toMatchObject({ ok: false, code: 'unsupported_command', failedAt: 1 });
    expect(calls).toEqual([]);
    expect(state.values).toEqual(['a', 'b']);
  });

  it('hands the batch context to every command and lets a refused begin reach the caller', async () => {
    const seen: unknown[] = [];
    const registry = editorCommandRegistry({
      begin: () => {
        throw new Error('An edit transaction is already active');
      },
      createTransactionId: () => 'tx-9',
    });
    registry.register(command('probe', { execute: (_p, context) => { seen.push(context); return commandOk('ok'); } }));
    await expect(registry.executeBatch([{ id: 'probe' }])).rejects.toThrow('already active');
    await registry.executeBatch([{ id: 'probe' }], { atomic: false, source: 'ai', confirmed: true });
    expect(seen).toEqual([{ source: 'ai', transactionId: 'tx-9', confirmed: true }]);
  });
});

describe('the argument checker', () => {
  const cue: JsonSchema = objectSchema({ start: numberSchema(0), text: stringSchema() }, ['start', 'text']);
  const cases: [string, unknown, JsonSchema, string[]][] = [
    ['a number given as text', { seconds: '12' }, objectSchema({ seconds: numberSchema() }), ['parameters.seconds must be number']],
    ['null on a required member', { seconds: null }, objectSchema({ seconds: numberSchema() }, ['seconds']), ['parameters.seconds is required', 'parameters.seconds must be number']],
    [
      'an array element by index',
      { cues: [{ start: 0, text: 'a' }, { start: 1, text: 'b' }, { start: 2 }] },
      objectSchema({ cues: { type: 'array', minItems: 1, items: cue } }),
      ['parameters.cues[2].text is required'],
    ],
    ['bounds in shortest decimal form', { d: 0.05, h: 6e7 }, objectSchema({ d: numberSchema(0.1), h: numberSchema(20, 50_000_000) }), ['parameters.d must be at least 0.1', 'parameters.h must be at most 50000000']],
    ['a number that is not finite', { d: Number.POSITIVE_INFINITY }, objectSchema({ d: numberSchema(0, 1) }), ['parameters.d must be a finite number']],
    ['enum and const together', 'x', { enum: [24, 30, 60], const: 'y' }, ['parameters must be one of 24, 30, 60', 'parameters must equal y']],
    ['0 and -0 differ in an enum', -0, { enum: [0] }, ['parameters must be one of 0']],
    ['NaN matches NaN in an enum, then fails as a number', Number.NaN, { enum: [Number.NaN] }, ['parameters must be a finite number']],
    ['a type list', true, { type: ['string', 'null'] }, ['parameters must be string or null']],
    ['an integer', 1.5, { type: 'integer' }, ['parameters must be integer']],
    ['item counts', [1, 2, 3], { type: 'array', minItems: 4, maxItems: 2 }, ['parameters requires at least 4 item(s)', 'parameters allows at most 2 item(s)']],
    ['oneOf', 5, { oneOf: [{ type: 'string' }, { type: 'boolean' }] }, ['parameters does not match any allowed shape']],
    ['anyOf', 5, { anyOf: [{ type: 'string' }], type: 'number' }, ['parameters does not match an allowed shape']],
    ['open objects admit extra members unchecked', { extra: { deep: 1 } }, { type: 'object', properties: {} }, []],
  ];
  it.each(cases)('%s', (_name, value, schema, errors) => {
    expect(validateJsonSchema(value, schema, 'parameters')).toEqual(errors);
  });
});
