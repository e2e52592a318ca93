import { describe, expect, it } from 'vitest';
import { defaultScreenTextStyle, type ScreenClip } from '../../model/screen/screenElements';
import type { CameraKeyframe } from '../../model/keyframes';
import type { EffectClip, OverlayClip, TimelineClip, TimelineTrack } from '../../model/timeline/timelineModel';
import type { ProjectAsset } from '../../model/project/projectTypes';
import { audioClip, keyframe, overlayClip } from '../testing/editingFixture';
import { aiProjectContext, HIDDEN_LOCAL_PATH, type AiProjectContextDeps, type AiProjectLists } from './projectContext';

const PROJECT = '/home/ana/Films/Tour.skyloom';
const SECRETS = ['sk-live-TTS-0123', 'ov-client-SECRET-9', 'eyJ.cloud.session', 'maptiler-KEY-77', 'PRIVATE-GEOJSON-TEXT'];

const track = <C extends TimelineClip>(id: string, clips: C[]): TimelineTrack<C> => ({ id, name: id, visible: true, locked: false, clips });

function effect(id: string): EffectClip {
  return { id, trackId: 'fx', name: id, start: 0, duration: 1, visible: true, effect: 'rain', intensity: 0.5 };
}

function subtitle(): ScreenClip {
  return {
    id: 'sub-1',
    trackId: 'screen-1',
    name: '字幕',
    start: 1,
    duration: 2,
    visible: true,
    type: 'text',
    role: 'subtitle',
    narrationText: '黄河流经九个省区。',
    narrationAssetId: 'voice-1',
    transform: { x: 0.5, y: 0.9, width: 0.8, height: 0.1, rotation: 0, opacity: 100 },
    textStyle: { ...defaultScreenTextStyle(), text: '黄河流经九个省区' },
  };
}

// A keyframe from a project saved before hold and transitions existed.
const legacyKeyframes: CameraKeyframe[] = JSON.parse(
  '[{"id":"kf-old","time":0,"name":"Start","lon":110,"lat":35,"height":900000,"heading":0,"pitch":-60,"roll":0,"easing":"linear"}]',
);

function fixture() {
  const assets: ProjectAsset[] = [
    {
      id: 'route',
      name: 'route.geojson',
      kind: 'geojson',
      sizeLabel: '2 KB',
      importedAt: '2026-01-01T00:00:00Z',
      sourcePath: '/home/ana/Films/Tour.assets/vectors/route.geojson',
      sourceText: '{"type":"FeatureCollection","features":[],"name":"PRIVATE-GEOJSON-TEXT"}',
      fields: ['name'],
    },
    {
      id: 'song',
      name: 'theme.mp3',
      kind: 'audio',
      sizeLabel: '3 MB',
      importedAt: '2026-01-01T00:00:00Z',
      sourcePath: '/home/ana/Music/theme.mp3',
      sourceDataUrl: 'data:audio/mpeg;base64,AAAA',
      duration: 61.2,
    },
  ];
  const lists: AiProjectLists = {
    keyframes: [...legacyKeyframes, keyframe('kf-2', 4, { hold: 2, transition: 'cut' })],
    assets,
    overlayTracks: [track<OverlayClip>('overlay-1', [overlayClip('ov-1', 0, 5, { animation: { preset: 'route-trace', speed: 1, intensity: 0.6 } })])],
    screenTracks: [track<ScreenClip>('screen-1', [subtitle()])],
    effectTracks: [track<EffectClip>('fx', [effect('a'), effect('b'), effect('c')])],
    audioTracks: [track('audio-1', [audioClip('music', 0, 10, { volume: 0.4 })])],
  };
  // Secrets as the settings and keyring stand-ins hold them, and free-form
  // production records that picked some up.
  const settings = { ttsApiKey: SECRETS[0], openverseClientSecret: SECRETS[1], cloudSession: SECRETS[2], maptilerToken: SECRETS[3] };
  const production = {
    id: 'p1',
    stage: 'editing',
    brief: { title: '黄河', apiKey: settings.ttsApiKey },
    storyboard: {
      shots: [{ id: 's1', note: '/home/ana/.config/vistaroam/keys.json', clip: '/home/ana/Films/Tour.assets/audio/voice-1.mp3', accessToken: settings.cloudSession }],
    },
  };
  let playhead = 3;
  const deps: AiProjectContextDeps = {
    lists,
    getProjectName: () => 'Tour',
    getProjectPath: () => PROJECT,
    getTimelineTime: () => playhead,
    getBaseDuration: () => 30,
    getTimelineDuration: () => 32.5,
    getCanvasAspect: () => '9:16',
    getCurrentCamera: () => ({ lon: 110, lat: 35, height: 2_000_000, heading: 0, pitch: -90, roll: 0 }),
    getProduction: () => production,
    describeCapabilities: () => ({ camera: [{ id: 'camera_create_shot', title: '创建镜头', policy: 'direct' }] }),
    getSceneSettings: () => ({
      imagerySource: 'natural-earth',
      imagerySaturation: 1.2,
      mapStyle: 'default',
      terrainEnabled: true,
      terrainExaggeration: 1.5,
      placeLabelsEnabled: false,
      placeLabelsSource: 'arcgis-boundaries-places',
      atmosphereEnabled: true,
      vectorPlaceLabelsEnabled: false,
      vectorPlaceLabelSize: 14,
    }),
  };
  return { deps, lists, setPlayhead: (time: number) => (playhead = time) };
}

describe('createAiProjectContext', () => {
  it('describes the project with the listed fields only', () => {
    const { deps } = fixture();
    const context = aiProjectContext(deps).createAiProjectContext();
    expect(Object.keys(context)).toEqual([
      'projectName',
      'projectPath',
      'duration',
      'baseDuration',
      'aspect',
      'timelineTime',
      'currentCamera',
      'commandCapabilities',
      'production',
      'projectSettings',
      'supportedMarkers',
      'supportedAnimations',
      'cloudSources',
      'generationCapabilities',
      'keyframes',
      'assets',
      'overlayTracks',
      'effectTracks',
      'screenTracks',
      'audioTracks',
    ]);
    expect(context).toMatchObject({ projectName: 'Tour', projectPath: PROJECT, duration: 32.5, baseDuration: 30, aspect: '9:16', timelineTime: 3 });
    expect(context.projectSettings).toMatchObject({ aspectRatio: '9:16', imagerySaturation: 1.2, vectorPlaceLabelSize: 14 });
    expect(context.supportedMarkers).toHaveLength(16);
    expect(context.supportedAnimations).toEqual(expect.arrayContaining(['none', 'route-trace', 'label-pop']));
    expect(context.supportedAnimations).toHaveLength(16);
    expect(context.cloudSources.map((source) => source.action)).toEqual(['import_datav_boundary']);
    expect(context.generationCapabilities.preferredWorkflow).toHaveLength(6);

    // Keyframe defaults for records that lack hold and transition.
    expect(context.keyframes.map(({ id, hold, transition }) => ({ id, hold, transition }))).toEqual([
      { id: 'kf-old', hold: 0, transition: 'smooth' },
      { id: 'kf-2', hold: 2, transition: 'cut' },
    ]);
    expect(context.assets).toEqual([
      { id: 'route', name: 'route.geojson', kind: 'geojson', fields: ['name'], duration: null },
      { id: 'song', name: 'theme.mp3', kind: 'audio', fields: [], duration: 61.2 },
    ]);
    expect(context.overlayTracks[0].clips[0]).toEqual({
      id: 'ov-1',
      name: 'ov-1',
      assetId: 'route',
      start: 0,
      duration: 5,
      style: null,
      animation: { preset: 'route-trace', speed: 1, intensity: 0.6 },
    });
    expect(context.effectTracks).toEqual([{ id: 'fx', name: 'fx', clips: 3 }]);
    expect(context.screenTracks[0].clips[0]).toMatchObject({ role: 'subtitle', text: '黄河流经九个省区', narrationAssetId: 'voice-1' });
    expect(context.audioTracks[0].clips[0]).toEqual({ id: 'music', name: 'music', assetId: 'song', start: 0, duration: 10, volume: 0.4 });
  });

  it('carries no secret, no asset source text and no local path outside the project', () => {
    const { deps } = fixture();
    const context = aiProjectContext(deps).createAiProjectContext();
    const text = JSON.stringify(context);
    for (const secret of SECRETS) expect(text).not.toContain(secret);
    expect(text).not.toContain('FeatureCollection');
    expect(text).not.toContain('base64');
    expect(text).not.toContain('/home/ana/Music');
    expect(text).not.toContain('.config');
    const shot = context.production?.storyboard?.shots[0];
    expect(shot).toEqual({ id: 's1', note: HIDDEN_LOCAL_PATH, clip: '/home/ana/Films/Tour.assets/audio/voice-1.mp3', accessToken: '[REDACTED]' });
    // The project's own path stays: the model names the project by it.
    expect(context.projectPath).toBe(PROJECT);
  });

  it('reads the project anew at every call', () => {
    const { deps, lists, setPlayhead } = fixture();
    const builder = aiProjectContext(deps);
    const first = builder.createAiProjectContext();
    setPlayhead(7);
    lists.effectTracks[0].clips.pop();
    const second = builder.createAiProjectContext();
    expect([first.timelineTime, second.timelineTime]).toEqual([3, 7]);
    expect(second.effectTracks[0].clips).toBe(2);
    expect(first.effectTracks[0].clips).toBe(3);
  });

  it('gives no path for a project that was never saved', () => {
    const { deps } = fixture();
    const context = aiProjectContext({ ...deps, getProjectPath: () => null }).createAiProjectContext();
    expect(context.projectPath).toBeNull();
    // Without a project folder, no local path is inside it.
    const shot = context.production?.storyboard?.shots[0];
    expect(shot?.clip).toBe(HIDDEN_LOCAL_PATH);
  });
});
