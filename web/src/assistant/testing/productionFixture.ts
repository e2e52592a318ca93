// A production studio for the tests: the editing fixture's lists and registry
// with the production commands, the camera commands, a stand-in overlay tool
// and the storyboard compiler registered, a fixed clock and ids, and fake
// speech and music services that lay their audio as the real ones do.
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { ProjectAsset } from '../../model/project/projectTypes';
import { cameraShotCommands } from '../camera/cameraShotCommands';
import type { LookAtSolver } from '../camera/lookAtSolver';
import { productionCommands } from '../production/productionCommands';
import { readProductionState, type ProductionBrief, type ProductionState, type StoryboardShot } from '../production/productionState';
import { storyboardCompileCommand } from '../production/storyboardCompile';
import { commandOk } from '../registry/editorCommand';
import { numberSchema, stringSchema } from '../registry/jsonSchema';
import { editingFixture } from './editingFixture';

export const BRIEF: ProductionBrief = {
  title: '港口十年',
  purpose: '展示港口变化',
  audience: '市民',
  keyMessages: ['港口在扩张'],
  duration: 10,
  aspectRatio: '9:16',
  narrativeStyle: '平实',
  visualStyle: '航拍',
  language: 'zh-CN',
};

/** A storyboard shot with two points of interest near the harbour. */
export function shot(id: string, start: number, duration: number, more: Partial<StoryboardShot> = {}): StoryboardShot {
  return {
    id,
    order: start,
    purpose: `镜头${id}`,
    start,
    duration,
    geographicTargets: [{ name: 'Harbour', lon: 120, lat: 30 }],
    cameraIntent: { type: 'establish', framing: 'full' },
    assetRequirementIds: [],
    ...more,
  };
}

/** The registry calls that take the fixture from a brief to a complete review. */
export const PIPELINE_STEPS: readonly [string, Record<string, unknown>][] = [
  ['production_define_brief', { ...BRIEF }],
  [
    'production_define_storyboard',
    {
      title: '港口十年',
      shots: [
        shot('s1', 0, 4, { narrationText: '港口从这里开始延伸。', assetRequirementIds: ['route'] }),
        shot('s2', 4, 6, { narrationText: '十年间新的码头沿着海岸线一路向南展开。', overlayIntent: { labelText: '新码头' }, assetRequirementIds: ['route'] }),
      ],
    },
  ],
  ['production_build_narration', { provider: 'minimax-speech' }],
  ['production_set_asset_manifest', { requirements: [{ id: 'route', name: '港口航线', kind: 'spatial', required: true, status: 'available', assetId: 'route', usedByShotIds: ['s1', 's2'] }] }],
  ['production_compile_storyboard', {}],
  ['production_add_background_music', { query: 'calm harbour' }],
  ['production_review_project', {}],
];

const solver: LookAtSolver = (lon, lat, distance, bearing, pitch) => ({ lon, lat, height: distance, heading: bearing, pitch });

export function productionFixture({ duration = 10 } = {}) {
  const base = editingFixture({ duration });
  const { ctx, lists, registry, state } = base;
  let sequence = 0;
  const createId = () => `id-${++sequence}`;
  const now = () => new Date('2026-01-01T00:00:00.000Z');
  const briefs: ProductionBrief[] = [];
  const production = () => readProductionState(ctx.getProduction());
  const setProduction = (value: ProductionState) => ctx.setProduction(value);

  registry.registerMany(
    productionCommands({
      ...lists,
      getDuration: ctx.getDuration,
      getProduction: ctx.getProduction,
      setProduction,
      applyBriefSettings: (brief) => {
        briefs.push(brief);
        state.base = brief.duration;
      },
      now,
      createId,
    }),
  );
  registry.registerMany(
    cameraShotCommands({
      assets: lists.assets,
      cameraShots: lists.cameraShots,
      keyframes: lists.keyframes,
      getAspectRatio: () => '16:9',
      getTimelineDuration: ctx.getDuration,
      solveLookAtCameraFrame: solver,
      sortKeyframes: () => void lists.keyframes.sort((a, b) => a.time - b.time),
      createId,
    }),
  );
  // The overlay action tool in the shape the compiler calls it.
  const overlayCalls: Record<string, unknown>[] = [];
  registry.register({
    id: 'add_overlay_clip',
    title: 'add_overlay_clip',
    description: 'Adds an asset to an overlay track.',
    capability: 'overlay',
    parameters: {
      type: 'object',
      properties: { assetId: stringSchema(), start: numberSchema(0), duration: numberSchema(0.1), name: stringSchema(), labelMode: stringSchema(), labelText: stringSchema() },
    },
    undoable: true,
    mutatesProject: true,
    execute: (params) => {
      overlayCalls.push(params);
      const id = `overlay-clip-${overlayCalls.length}`;
      const track = lists.overlayTracks[0];
      track.clips.push({ id, trackId: track.id, assetId: String(params.assetId), name: String(params.name), start: Number(params.start), duration: Number(params.duration), visible: true });
      return commandOk(String(params.name), { clipId: id }, [id]);
    },
  });
  registry.register(
    storyboardCompileCommand({
      getProduction: ctx.getProduction,
      setProduction,
      overlayTracks: lists.overlayTracks,
      execute: (request) => registry.execute(request, { source: 'system' }),
      now,
      createId,
    }),
  );

  /** Fake speech: every subtitle gets an audio asset 0.3 s shorter than itself on the narration track. */
  const speech = { failOn: null as string | null, calls: 0 };
  base.narration.answer = async () => {
    speech.calls += 1;
    const subtitles = lists.screenTracks.flatMap((track) => track.clips.filter((clip) => clip.role === 'subtitle'));
    let track = lists.audioTracks.find((candidate) => candidate.name === '字幕朗读');
    if (!track) {
      track = { id: `audio-narration-${speech.calls}`, name: '字幕朗读', visible: true, locked: false, clips: [] };
      lists.audioTracks.push(track);
    }
    let generated = 0;
    for (const subtitle of subtitles) {
      if (speech.failOn && subtitle.textStyle?.text.includes(speech.failOn)) continue;
      const asset: ProjectAsset = { id: `voice-${subtitle.id}`, kind: 'audio', name: `${subtitle.name}-朗读音频.mp3`, sizeLabel: '1 KB', importedAt: '2026-01-01', duration: Math.round((subtitle.duration - 0.3) * 10) / 10 };
      lists.assets.push(asset);
      subtitle.narrationAssetId = asset.id;
      const clip: AudioClip = { id: `narration-${subtitle.id}`, trackId: track.id, assetId: asset.id, name: asset.name, start: subtitle.start, duration: asset.duration ?? 0, visible: true, offset: 0, volume: 1, fadeIn: 0, fadeOut: 0 };
      track.clips.push(clip);
      generated += 1;
    }
    const failed = subtitles.length - generated;
    return { generated, failed, ...(failed ? { firstError: `语音合成失败：${speech.failOn}` } : {}) };
  };

  /** Fake music: a 6 s piece laid back to back over the project, the last cut to its end. */
  ctx.importOnlineAudio = async (query) => {
    const onlineSource = { provider: 'openverse', providerId: 'calm', category: 'background-music', creator: 'someone', landingUrl: 'https://example.org/calm', license: 'CC0', licenseUrl: '', attribution: 'someone', retrievedAt: '2026-01-01T00:00:00Z' };
    const asset: ProjectAsset = { id: 'music-1', kind: 'audio', name: `${query}.mp3`, sizeLabel: '1 KB', importedAt: '2026-01-01', duration: 6, onlineSource };
    lists.assets.push(asset);
    const track = { id: 'audio-music', name: '背景音乐', visible: true, locked: false, clips: [] as AudioClip[] };
    lists.audioTracks.push(track);
    const total = ctx.getDuration();
    for (let start = 0, n = 1; start < total - 0.001; start += 6, n += 1) {
      track.clips.push({ id: `music-clip-${n}`, trackId: track.id, assetId: asset.id, name: `music ${n}`, start, duration: Math.min(6, total - start), visible: true, offset: 0, volume: 0.4, fadeIn: 0, fadeOut: 0 });
    }
    return asset;
  };

  /** Runs the steps up to (not including) the one named; throws at a refused step. */
  async function runPipeline(until?: string) {
    for (const [id, params] of PIPELINE_STEPS) {
      if (id === until) return;
      const result = await base.run(id, params);
      if (!result.ok) throw new Error(`${id}: ${result.message}`);
    }
  }

  return { ...base, briefs, production, speech, overlayCalls, createId, runPipeline };
}
