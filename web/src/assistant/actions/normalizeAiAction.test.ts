import { describe, expect, it } from 'vitest';
import { EXECUTABLE_ACTIONS, resolveActionAlias } from './actionAliases';
import { pickBoolean, pickNumber, pickString } from './looseValues';
import { normalizeAiAction } from './normalizeAiAction';

describe('action names', () => {
  it.each([
    ['set_duration', 'set_duration'],
    ['  Set-Duration ', 'set_duration'],
    ['Zoom In', ''],
    ['seek', 'set_playhead'],
    ['Look At', 'look_at_target_keyframe'],
    ['add - bgm', 'add_audio_clip'],
    ['cinematic-shot', 'create_camera_move'],
    ['import_administrative_boundary', 'import_datav_boundary'],
    ['generate_follow_path_camera', 'follow_path_camera'],
    ['list_assets', ''],
    ['finish', ''],
    ['', ''],
    ['constructor', ''],
  ])('%j -> %j', (name, expected) => {
    expect(resolveActionAlias(name)).toBe(expected);
  });

  it('knows 14 actions and no alias twice', () => {
    expect(EXECUTABLE_ACTIONS).toHaveLength(14);
    const aliases = ['duration', 'set_project_duration', 'playhead', 'clear_camera', 'clear_keyframes', 'camera_keyframe', 'add_keyframe', 'add_camera'];
    for (const alias of aliases) expect(resolveActionAlias(alias)).not.toBe('');
  });
});

describe('loose values', () => {
  it.each([
    [{ a: 12 }, 12],
    [{ a: '12.5 s' }, 12.5],
    [{ a: '-50°' }, -50],
    [{ a: '1e5' }, 1],
    [{ a: 'about -3 degrees' }, -3],
    [{ a: 'none', b: '7' }, 7],
    [{ a: Number.NaN, b: 4 }, 4],
    [{ a: true, b: null }, undefined],
    [{}, undefined],
  ])('number of %j', (source, expected) => {
    expect(pickNumber(source, ['a', 'b'])).toBe(expected);
  });

  it.each([
    [{ a: ' yes ' }, true],
    [{ a: 'NO' }, false],
    [{ a: '1' }, true],
    [{ a: 'maybe', b: false }, false],
    [{ a: 0 }, 'default'],
    [{}, 'default'],
  ])('boolean of %j', (source, expected) => {
    expect(pickBoolean(source, ['a', 'b'], expected === 'default' ? true : !expected)).toBe(expected === 'default' ? true : expected);
  });

  it('takes the first non-blank text, trimmed', () => {
    expect(pickString({ a: '  ', b: 3, c: ' Hangzhou ' }, ['a', 'b', 'c'])).toBe('Hangzhou');
    expect(pickString({ a: '' }, ['a'])).toBeUndefined();
  });
});

describe('normalising an action', () => {
  it('refuses what is no action', () => {
    expect(normalizeAiAction(null)).toBeNull();
    expect(normalizeAiAction([{ action: 'seek' }])).toBeNull();
    expect(normalizeAiAction({ action: 'teleport' })).toBeNull();
    expect(normalizeAiAction({ seconds: 3 })).toBeNull();
  });

  it('lays the call over its params and reads the name from action, type or name', () => {
    // The call's own "twelve" hides the params' seconds and holds no digits: the next synonym is read.
    expect(normalizeAiAction({ type: 'duration', params: { seconds: '20', durationSeconds: 9 }, seconds: 'twelve' })).toEqual({
      action: 'set_duration',
      seconds: 9,
    });
    expect(normalizeAiAction({ params: { action: 'seek', time: 3 } })).toBeNull();
    expect(normalizeAiAction({ name: 'seek' }, 4.5)).toEqual({ action: 'set_playhead', time: 4.5 });
    expect(normalizeAiAction({ action: 'seek', at: '8s' })).toEqual({ action: 'set_playhead', time: 8 });
  });

  it.each([
    [{ move: 'Zoom-In' }, 'push_in'],
    [{ move: 'tilt reveal' }, 'reveal'],
    [{ shot: 'flyover' }, 'fly_over'],
    [{ move: 'dolly' }, 'establish'],
    [{}, 'establish'],
  ])('camera move %j is %s', (given, move) => {
    expect(normalizeAiAction({ action: 'create_camera_move', ...given })).toMatchObject({ move });
  });

  it('reads synonyms, numbers with units and loose words of a camera move', () => {
    const action = normalizeAiAction(
      { action: 'camera_move', lng: '120.1', latitude: 30, asset_name: 'West Lake', framing: 'Close', altitude: '5000 m', azimuth: 90, holdSeconds: '3 s', transitionMode: 'Jump', replace: 'no' },
      2,
      true,
    );
    expect(action).toEqual(
      expect.objectContaining({ targetLon: 120.1, targetLat: 30, assetName: 'West Lake', scale: 'near', heightMeters: 5000, direction: 90, hold: 3, transition: 'cut', clearExisting: false }),
    );
  });

  it('clears existing keyframes by the given default when the call does not say', () => {
    expect(normalizeAiAction({ action: 'shot' }, 0, false)).toMatchObject({ clearExisting: false });
    expect(normalizeAiAction({ action: 'shot' }, 0, true)).toMatchObject({ clearExisting: true });
    expect(normalizeAiAction({ action: 'shot', clear_existing: 'YES' }, 0, false)).toMatchObject({ clearExisting: true });
  });

  it('reads a keyframe with its pitch in degrees and its hold as text', () => {
    expect(normalizeAiAction({ action: 'add_keyframe', longitude: 1, lat: '2', pitch: '-50°', holdSeconds: '3 s', easing: 'linear' }, 6)).toEqual({
      action: 'add_camera_keyframe',
      time: 6,
      name: undefined,
      lon: 1,
      lat: 2,
      height: undefined,
      heading: undefined,
      pitch: -50,
      roll: undefined,
      easing: 'linear',
      hold: 3,
      transition: undefined,
    });
    expect(normalizeAiAction({ action: 'add_camera_keyframe' })).toMatchObject({ lon: Number.NaN, lat: Number.NaN, easing: 'easeInOutCubic' });
    expect(normalizeAiAction({ action: 'look_at' })).toMatchObject({ easing: 'linear' });
  });

  it('takes flat style and animation members when no object is given', () => {
    expect(normalizeAiAction({ action: 'style_clip', clipName: 'Route', stroke: '#ff0000', label_mode: 'custom', text: 'Hi' })).toMatchObject({
      action: 'update_clip_style',
      clipName: 'Route',
      style: { stroke: '#ff0000' },
      labelMode: 'custom',
      labelText: 'Hi',
    });
    expect(normalizeAiAction({ action: 'update_clip_style', style: { width: 3 }, stroke: 'red' })).toMatchObject({ style: { width: 3 } });
    expect(normalizeAiAction({ action: 'animate_clip', preset: 'line-flow' })).toMatchObject({ animation: { preset: 'line-flow' } });
  });

  it('reads asset, clip and effect members', () => {
    expect(normalizeAiAction({ action: 'create_geojson', featureCollection: { type: 'FeatureCollection', features: [] }, add_to_timeline: 'false' })).toMatchObject({
      geojson: { type: 'FeatureCollection', features: [] },
      addToTimeline: false,
    });
    expect(normalizeAiAction({ action: 'import_boundary', regionCode: 330100 })).toMatchObject({ adcode: '' });
    expect(normalizeAiAction({ action: 'import_boundary', adCode: ' 330100 ', regionName: 'Hangzhou' })).toMatchObject({ adcode: '330100', name: 'Hangzhou' });
    expect(normalizeAiAction({ action: 'add_music', audioName: 'song', gain: '0.5', fade_in: 2 })).toMatchObject({ assetName: 'song', volume: 0.5, fadeIn: 2 });
    expect(normalizeAiAction({ action: 'scene_effect', kind: 'SNOW', strength: 0.4 })).toMatchObject({ effect: 'snow', intensity: 0.4 });
    expect(normalizeAiAction({ action: 'add_effect', effect: 'fog' })).toMatchObject({ effect: 'rain' });
    expect(normalizeAiAction({ action: 'follow_path', targetId: 'c1' })).toEqual({ action: 'follow_path_camera', clipId: 'c1', clipName: undefined });
  });
});
