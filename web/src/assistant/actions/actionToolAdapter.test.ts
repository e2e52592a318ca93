import { describe, expect, it } from 'vitest';
import { actionFixture, newSession } from '../testing/actionFixture';
import { actionToolAdapter, canFinishProduction, errorCodeForLabel, FINISH_REFUSAL } from './actionToolAdapter';
import { ACTION_TOOL_NAMES, actionToolSchemas } from './actionToolSchemas';

describe('the action tools as editor commands', () => {
  const commands = actionToolAdapter({ executeToolCall: async () => ({ ok: true, label: '' }) });

  it('offers the 16 tools in order with their capabilities and whether they change the project', () => {
    expect(commands.map((command) => command.id)).toEqual([...ACTION_TOOL_NAMES]);
    expect(Object.fromEntries(commands.map((command) => [command.id, [command.capability, command.mutatesProject, command.undoable, command.policy]]))).toEqual({
      list_assets: ['asset', false, false, 'direct'],
      set_duration: ['timeline', true, true, 'direct'],
      set_playhead: ['timeline', false, false, 'direct'],
      clear_camera_keyframes: ['camera', true, true, 'direct'],
      add_camera_keyframe: ['camera', true, true, 'direct'],
      look_at_target_keyframe: ['camera', true, true, 'direct'],
      create_camera_move: ['camera', true, true, 'direct'],
      create_geojson_asset: ['asset', true, true, 'direct'],
      import_datav_boundary: ['asset', true, true, 'direct'],
      add_overlay_clip: ['overlay', true, true, 'direct'],
      add_audio_clip: ['audio', true, true, 'direct'],
      add_effect_clip: ['effect', true, true, 'direct'],
      update_clip_style: ['overlay', true, true, 'direct'],
      update_clip_animation: ['overlay', true, true, 'direct'],
      follow_path_camera: ['camera', true, true, 'direct'],
      finish: ['production', false, false, 'direct'],
    });
  });

  it('keeps each schema open, with its required members', () => {
    for (const { function: tool } of actionToolSchemas) {
      expect(tool.parameters).toMatchObject({ type: 'object', additionalProperties: true });
    }
    const required = Object.fromEntries(actionToolSchemas.map(({ function: tool }) => [tool.name, tool.parameters.required]));
    expect(required).toMatchObject({ list_assets: [], set_duration: ['seconds'], create_camera_move: ['move'], import_datav_boundary: ['adcode'], finish: ['summary'] });
    const style = actionToolSchemas.find(({ function: tool }) => tool.name === 'update_clip_style')?.function.parameters.properties.style;
    expect(style?.properties?.marker?.enum).toHaveLength(16);
    const animation = actionToolSchemas.find(({ function: tool }) => tool.name === 'update_clip_animation')?.function.parameters.properties.animation;
    expect(animation?.properties?.preset?.enum).toEqual([
      'none', 'point-pulse', 'point-beacon', 'line-flow', 'line-march', 'line-comet', 'line-reverse-flow', 'line-pulse',
      'route-trace', 'line-blink', 'line-scan', 'area-breathe', 'area-ripple', 'area-boundary-flow', 'area-center-glow', 'label-pop',
    ]);
  });

  it.each([
    ['add_overlay_clip: asset not found (harbour)', 'asset_not_found'],
    ['add_audio_clip: audio asset not found (none)', 'asset_not_found'],
    ['update_clip_style: clip not found (x)', 'clip_not_found'],
    ['Track Locked', 'track_locked'],
    ['set_duration: invalid seconds', 'invalid_arguments'],
    ['create_camera_move: missing target', 'invalid_arguments'],
    ['follow_path_camera: Road is not a route', 'execution_failed'],
    ['import_datav_boundary: 33', 'execution_failed'],
    ['add_effect_clip failed', 'execution_failed'],
  ])('%j -> %s', (label, code) => {
    expect(errorCodeForLabel(label)).toBe(code);
  });

  it.each([
    [null, false, true],
    [null, true, false],
    [{ id: 'p', stage: 'editing' }, false, false],
    [{ id: 'p', stage: 'editing' }, true, false],
    [{ id: 'p', stage: 'complete' }, true, true],
    [{ id: 'p', stage: 'complete' }, false, true],
  ])('finishing with production %j, workflow required %s: %s', (production, required, allowed) => {
    expect(canFinishProduction(production, required)).toBe(allowed);
  });
});

describe('running action tools through the registry', () => {
  function gated(production: unknown) {
    return actionFixture({ adapter: { canFinish: (required) => canFinishProduction(production, required) } });
  }

  it('refuses finish while a required workflow has not completed its production', async () => {
    const { registry } = gated({ id: 'p', stage: 'editing' });
    const refused = await registry.execute({ id: 'finish', params: { summary: 'Done' } }, { source: 'ai', session: newSession(true) });
    expect(refused).toEqual({ ok: false, code: 'validation_failed', message: FINISH_REFUSAL });
    const free = await gated(null).registry.execute({ id: 'finish', params: { summary: 'Done' } }, { source: 'ai' });
    expect(free).toEqual({ ok: true, code: 'ok', message: 'Done' });
  });

  it('checks declared members but lets undeclared synonyms through to the lenient reading', async () => {
    const fixture = actionFixture();
    const byText = await fixture.registry.execute({ id: 'add_camera_keyframe', params: { time: 1, pitch: '-50°' } }, { source: 'ai' });
    expect(byText).toMatchObject({ ok: false, code: 'invalid_arguments' });
    const move = await fixture.registry.execute({ id: 'create_camera_move', params: { move: 'Zoom-In', targetLon: 1, targetLat: 2 } }, { source: 'ai' });
    expect(move).toMatchObject({ ok: false, code: 'invalid_arguments' });
    const loose = await fixture.registry.execute(
      { id: 'create_camera_move', params: { move: 'push_in', targetLon: 120, targetLat: 30, holdSeconds: '3 s', altitude: '8000 m' } },
      { source: 'ai' },
    );
    expect(loose).toEqual({ ok: true, code: 'ok', message: 'push_in 3 keyframes' });
    expect(fixture.lists.keyframes.at(-1)?.hold).toBe(3);
    expect(fixture.lists.keyframes.map((key) => key.height)).toEqual([8000 * 1.35, 8000, 8000 * 0.68]);
  });

  it('maps failed labels to error codes and an asynchronous failure to execution_failed', async () => {
    const fixture = actionFixture();
    expect(await fixture.registry.execute({ id: 'add_overlay_clip', params: { assetName: 'nowhere' } }, { source: 'ai' })).toEqual({
      ok: false,
      code: 'asset_not_found',
      message: 'add_overlay_clip: asset not found (nowhere)',
    });
    expect(await fixture.registry.execute({ id: 'import_datav_boundary', params: { adcode: '33' } }, { source: 'ai' })).toMatchObject({ code: 'execution_failed' });
    fixture.actionContext.fetchDataVGeoJson = async (code) => Promise.reject(new Error(`DataV ${code}: 404`));
    expect(await fixture.registry.execute({ id: 'import_datav_boundary', params: { adcode: '110000' } }, { source: 'ai' })).toEqual({
      ok: false,
      code: 'execution_failed',
      message: 'import_datav_boundary: DataV 110000: 404',
    });
  });
});
