import { describe, expect, it } from 'vitest';
import { actionFixture, newSession } from '../testing/actionFixture';
import { keyframe, overlayClip } from '../testing/editingFixture';

const toolCall = (name: string, args: unknown) => ({ id: 'call-1', type: 'function' as const, function: { name, arguments: typeof args === 'string' ? args : JSON.stringify(args) } });

describe('finding assets', () => {
  // The fixture holds a GeoJSON route, an audio song and a photo.
  it.each([
    ['song', undefined, 'spatial', ''],
    ['route', undefined, 'spatial', 'route'],
    [undefined, 'HARBOUR', 'spatial', 'route'],
    [undefined, 'o', 'spatial', 'route'],
    [undefined, '.JPG', 'spatial', 'photo'],
    [undefined, 'nothing like it', 'spatial', ''],
    ['nope', 'harbour', 'audio', 'song'],
    [undefined, undefined, 'audio', 'song'],
    [undefined, 'song', 'any', 'song'],
  ] as const)('id %j, name %j among %s assets -> %j', (assetId, assetName, kind, expected) => {
    const { executor } = actionFixture();
    expect(executor.resolveAiAssetId(assetId, assetName, kind)).toBe(expected);
  });

  it('takes the only spatial asset when nothing names one', () => {
    const fixture = actionFixture();
    fixture.lists.assets.splice(2, 1);
    expect(fixture.executor.resolveAiAssetId(undefined, undefined)).toBe('route');
  });
});

describe('finding overlay clips', () => {
  function withClips() {
    const fixture = actionFixture();
    fixture.lists.overlayTracks[0].clips.push(overlayClip('a', 0, 5, { name: 'West Lake outline' }), overlayClip('b', 5, 5, { name: 'Lake route' }));
    return fixture;
  }

  it('finds by id, by a contained name, by the selection, then as the only clip', () => {
    const fixture = withClips();
    const { executor } = fixture;
    expect(executor.resolveAiOverlayClip('b', 'West')?.id).toBe('b');
    expect(executor.resolveAiOverlayClip('missing', ' LAKE ')?.id).toBe('a');
    expect(executor.resolveAiOverlayClip(undefined, 'river')).toBeNull();
    fixture.state.selection = { type: 'overlay-clip', id: 'b' };
    expect(executor.resolveAiOverlayClip(undefined, 'river')?.id).toBe('b');
    fixture.state.selection = null;
    fixture.lists.overlayTracks[0].clips.splice(0, 1);
    expect(executor.resolveAiOverlayClip(undefined, undefined)?.id).toBe('b');
  });
});

describe('applying actions', () => {
  it.each([
    [0, 1, 'duration 1s'],
    [7200, 3600, 'duration 3600s'],
    [12.34, 12.3, 'duration 12.3s'],
    ['45 seconds', 45, 'duration 45s'],
  ])('set_duration %j stores %s', async (seconds, stored, label) => {
    const fixture = actionFixture();
    expect(await fixture.executor.executeToolCall(toolCall('set_duration', { seconds }), newSession())).toEqual({ ok: true, label });
    expect(fixture.state.base).toBe(stored);
    expect(fixture.calls).toEqual(['syncProjectControls', 'refreshDurationReadouts']);
    expect(fixture.history.describe().undo).toEqual([]);
  });

  it('pulls the playhead back inside a shorter project and clamps a moved playhead', async () => {
    const fixture = actionFixture({ duration: 60 });
    fixture.state.playhead = 50;
    await fixture.executor.executeToolCall(toolCall('set_duration', { seconds: 20 }), newSession());
    expect(fixture.state.playhead).toBe(20);
    expect(await fixture.executor.executeToolCall(toolCall('seek', { time: 99 }), newSession())).toEqual({ ok: true, label: 'playhead' });
    expect(fixture.state.playhead).toBe(20);
  });

  it('keeps existing keyframes when told not to replace them, and by default once the project has some', async () => {
    const fixture = actionFixture();
    fixture.lists.keyframes.push(keyframe('old', 0));
    const session = newSession();
    const move = { move: 'orbit', targetLon: 120, targetLat: 30, start: 2 };
    expect(await fixture.executor.executeToolCall(toolCall('create_camera_move', { ...move, replace: 'no' }), session)).toEqual({ ok: true, label: 'orbit 5 keyframes' });
    expect(fixture.lists.keyframes).toHaveLength(6);
    await fixture.executor.executeToolCall(toolCall('create_camera_move', move), session);
    expect(fixture.lists.keyframes).toHaveLength(11);
    await fixture.executor.executeToolCall(toolCall('create_camera_move', { ...move, clearExisting: true, start: 10 }), session);
    expect(fixture.lists.keyframes.map((key) => key.name)).toEqual(['Orbit 1', 'Orbit 2', 'Orbit 3', 'Orbit 4', 'Orbit 5']);
    expect(fixture.state.playhead).toBe(10);
    expect(fixture.state.selection).toEqual({ type: 'camera-keyframe', id: fixture.lists.keyframes[0].id });
  });

  it('replaces the camera by default in a project without keyframes, and refuses a move without any target', async () => {
    const fixture = actionFixture();
    fixture.lists.assets.splice(0, fixture.lists.assets.length);
    expect(await fixture.executor.executeToolCall(toolCall('shot', {}), newSession())).toEqual({ ok: false, label: 'create_camera_move: missing target' });
    fixture.lists.keyframes.push(keyframe('old', 0));
    const { executor } = fixture;
    const action = { action: 'create_camera_move' as const, move: 'establish' as const, targetLon: 1, targetLat: 2, scale: 'medium' as const, clearExisting: true };
    await executor.applyAction(action, newSession());
    expect(fixture.lists.keyframes.some((key) => key.id === 'old')).toBe(false);
  });

  it('adds keyframes, sorted and selected, and clears them again', async () => {
    const fixture = actionFixture();
    const session = newSession();
    fixture.lists.keyframes.push(keyframe('late', 20));
    expect(await fixture.executor.executeToolCall(toolCall('add_camera_keyframe', { time: 5, lon: '120.5', lat: 30, pitch: '-50°', name: 'Start' }), session)).toEqual({ ok: true, label: 'Start' });
    expect(fixture.lists.keyframes.map((key) => key.name)).toEqual(['Start', 'late']);
    expect(fixture.lists.keyframes[0]).toMatchObject({ lon: 120.5, lat: 30, pitch: -50 });
    expect(fixture.state.selection?.id).toBe(fixture.lists.keyframes[0].id);
    const look = await fixture.executor.executeToolCall(toolCall('look_at_target_keyframe', { time: 8, targetLon: 120, targetLat: 30 }), session);
    expect(look).toEqual({ ok: true, label: 'AI Focus 3' });
    expect(await fixture.executor.executeToolCall(toolCall('clear_camera_keyframes', {}), session)).toEqual({ ok: true, label: 'camera cleared' });
    expect(fixture.lists.keyframes).toEqual([]);
    expect(fixture.state.selection).toBeNull();
  });

  it('restyles the first clip whose name holds the clip name with a flat stroke, and animates it', async () => {
    const fixture = actionFixture();
    fixture.lists.overlayTracks[0].clips.push(
      overlayClip('a', 0, 5, { name: 'Coast', style: { stroke: '#111111', width: 4 } }),
      overlayClip('b', 5, 5, { name: 'Harbour route', style: { stroke: '#111111', width: 4 } }),
      overlayClip('c', 10, 5, { name: 'Harbour route copy', style: { stroke: '#111111' } }),
    );
    const styled = await fixture.executor.executeToolCall(toolCall('update_clip_style', { clipName: 'harbour', stroke: 'orange', width: '9', labelMode: 'field', field: 'name' }), newSession());
    expect(styled).toEqual({ ok: true, label: 'Harbour route' });
    const [, b, c] = fixture.lists.overlayTracks[0].clips;
    expect(b).toMatchObject({ style: { stroke: 'orange', width: 9 }, labelMode: 'field', labelField: 'name' });
    expect(c.style).toEqual({ stroke: '#111111' });
    const animated = await fixture.executor.executeToolCall(toolCall('animate_clip', { clipId: 'a', animation: { preset: 'line-comet', speed: 10 } }), newSession());
    expect(animated).toEqual({ ok: true, label: 'Coast' });
    expect(fixture.lists.overlayTracks[0].clips[0].animation).toEqual({ preset: 'line-comet', speed: 5, intensity: 0.65 });
    expect(fixture.calls).toEqual(['refreshEntities:b', 'syncOverlay:a']);
    expect(await fixture.executor.executeToolCall(toolCall('update_clip_style', { clipName: 'river', clipId: 'x' }), newSession())).toEqual({
      ok: false,
      label: 'update_clip_style: clip not found (river)',
    });
  });

  it('follows only routes, and rebuilds the route for its trace', async () => {
    const fixture = actionFixture();
    fixture.lists.overlayTracks[0].clips.push(overlayClip('road', 0, 5, { name: 'Road' }), overlayClip('pic', 0, 5, { name: 'Picture', assetId: 'photo' }));
    expect(await fixture.executor.executeToolCall(toolCall('follow_path', { clipName: 'road' }), newSession())).toEqual({ ok: true, label: 'Road' });
    expect(await fixture.executor.executeToolCall(toolCall('follow_path_camera', { clipName: 'pic' }), newSession())).toEqual({
      ok: false,
      label: 'follow_path_camera: Picture is not a route',
    });
    expect(await fixture.executor.executeToolCall(toolCall('follow_path_camera', {}), newSession())).toEqual({ ok: false, label: 'follow_path_camera: clip not found (none)' });
    expect(fixture.calls).toEqual(['followPath:road', 'refreshEntities:road']);
  });

  it('lays overlay, audio and effect clips from loosely named assets', async () => {
    const fixture = actionFixture();
    const session = newSession();
    expect(await fixture.executor.executeToolCall(toolCall('add_overlay', { assetName: 'harbour', start: '2', duration: 4, style: { stroke: 'red' } }), session)).toEqual({ ok: true, label: 'harbour' });
    expect(fixture.lists.overlayTracks[0].clips[0]).toMatchObject({ assetId: 'route', start: 2, duration: 4, style: { stroke: 'red' } });
    expect(await fixture.executor.executeToolCall(toolCall('add_overlay_clip', { assetName: 'song' }), session)).toEqual({ ok: false, label: 'add_overlay_clip: asset not found (song)' });
    expect(await fixture.executor.executeToolCall(toolCall('add_bgm', { volume: '0.5' }), session)).toEqual({ ok: true, label: 'song' });
    expect(fixture.lists.audioTracks[0].clips[0]).toMatchObject({ assetId: 'song', volume: 0.5 });
    expect(await fixture.executor.executeToolCall(toolCall('add_effect_clip', { effect: 'Snow', start: 1, name: 'Flurries' }), session)).toEqual({ ok: true, label: 'Flurries' });
    expect(fixture.lists.effectTracks[0].clips[0]).toMatchObject({ effect: 'snow', start: 1 });
  });

  it('looks for audio only among audio assets: a GeoJSON name falls back to the only audio asset', async () => {
    const fixture = actionFixture();
    expect(await fixture.executor.executeToolCall(toolCall('add_audio_clip', { assetName: 'harbour' }), newSession())).toEqual({ ok: true, label: 'song' });
    fixture.lists.assets.push({ id: 'song-2', kind: 'audio', name: 'other.mp3', sizeLabel: '', importedAt: '', duration: 10 });
    expect(await fixture.executor.executeToolCall(toolCall('add_audio_clip', { assetName: 'harbour', assetId: 'route' }), newSession())).toEqual({
      ok: false,
      label: 'add_audio_clip: audio asset not found (harbour)',
    });
  });

  it('creates GeoJSON assets from a bare geometry, puts them first in the run and on an overlay track', async () => {
    const fixture = actionFixture();
    const session = newSession();
    const outcome = await fixture.executor.executeToolCall(
      toolCall('create_geojson_asset', { name: 'Ferry: line', geojson: { type: 'LineString', coordinates: [[0, 0], [1, 1]] }, duration: 6 }),
      session,
    );
    expect(outcome).toEqual({ ok: true, label: 'Ferry_ line.geojson' });
    expect(fixture.stored).toEqual([
      {
        provider: 'ai-generated',
        fileName: 'Ferry_ line.geojson',
        sourceText: JSON.stringify({ type: 'FeatureCollection', features: [{ type: 'Feature', properties: { name: 'Ferry: line' }, geometry: { type: 'LineString', coordinates: [[0, 0], [1, 1]] } }] }),
        importedAt: 'AI',
      },
    ]);
    expect(session.generatedAssets.map((asset) => asset.id)).toEqual(['ai-1']);
    expect(fixture.lists.overlayTracks[0].clips[0]).toMatchObject({ assetId: 'ai-1', duration: 6, labelMode: 'asset' });

    await fixture.executor.executeToolCall(toolCall('create_geojson', { title: 'Points.GeoJSON', data: '{"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]}}', addToTimeline: false }), session);
    expect(fixture.stored[1].fileName).toBe('Points.GeoJSON');
    expect(session.generatedAssets.map((asset) => asset.id)).toEqual(['ai-2', 'ai-1']);
    expect(fixture.lists.overlayTracks[0].clips).toHaveLength(1);
  });

  it.each([
    [{ type: 'GeometryCollection', geometries: [] }],
    ['{"type": "LineString", '],
    [[1, 2]],
    [{ type: 'Feature' }],
    [undefined],
  ])('refuses %j as GeoJSON and stores nothing', async (geojson) => {
    const fixture = actionFixture();
    expect(await fixture.executor.executeToolCall(toolCall('create_geojson_asset', { geojson }), newSession())).toEqual({ ok: false, label: 'create_geojson_asset: invalid GeoJSON' });
    expect(fixture.stored).toEqual([]);
  });

  it('downloads a boundary once and lays it twice', async () => {
    const fixture = actionFixture();
    const session = newSession();
    const first = await fixture.executor.executeToolCall(toolCall('import_datav_boundary', { adcode: '330100' }), session);
    const second = await fixture.executor.executeToolCall(toolCall('import_boundary', { code: 330100 }), session);
    expect(second).toEqual({ ok: false, label: 'import_datav_boundary: missing adcode' });
    const third = await fixture.executor.executeToolCall(toolCall('import_boundary', { code: ' 330100 ' }), session);
    expect(first).toEqual({ ok: true, label: '330100-杭州市.geojson' });
    expect(third).toEqual(first);
    expect(fixture.downloads).toEqual(['330100']);
    expect(fixture.stored).toMatchObject([{ provider: 'aliyun-datav', importedAt: 'Aliyun DataV' }]);
    expect(fixture.lists.overlayTracks.flatMap((track) => track.clips).map((clip) => clip.assetId)).toEqual(['ai-1', 'ai-1']);
    expect(await fixture.executor.executeToolCall(toolCall('import_datav_boundary', { adcode: '33' }), session)).toEqual({ ok: false, label: 'import_datav_boundary: 33' });
  });

  it('answers list_assets with the project context and finish with its summary', async () => {
    const { executor } = actionFixture();
    expect(await executor.executeToolCall(toolCall('list_assets', ''), newSession())).toEqual({ ok: true, label: 'assets inspected', data: { assets: ['route', 'song', 'photo'] } });
    expect(await executor.executeToolCall(toolCall('finish', { message: ' All done ' }), newSession())).toEqual({ ok: true, label: 'All done' });
    expect(await executor.executeToolCall(toolCall('finish', 'garbage'), newSession())).toEqual({ ok: true, label: 'finished' });
    expect(await executor.executeToolCall(toolCall('teleport', {}), newSession())).toEqual({ ok: false, label: 'teleport: unsupported tool or invalid arguments' });
  });
});
