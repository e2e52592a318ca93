import { describe, expect, it } from 'vitest';
import { replaceBackgroundMusic } from '../../media/online/backgroundMusicTrack';
import { onlineAudioController } from '../../media/online/onlineAudioController';
import { subtitleNarration } from '../../media/narration/subtitleNarration';
import { DEFAULT_TTS_SETTINGS } from '../../kit/settings/serviceCredentials';
import { BRIEF, PIPELINE_STEPS, productionFixture } from '../testing/productionFixture';

describe('a production from brief to complete review', () => {
  it('runs every step through the registry and ends with a clean review', async () => {
    const { run, production, lists, briefs, overlayCalls } = productionFixture();
    const steps = PIPELINE_STEPS;
    const messages: string[] = [];
    for (const [id, params] of steps) {
      const result = await run(id, params);
      expect({ id, ok: result.ok, message: result.message }).toEqual({ id, ok: true, message: expect.any(String) });
      messages.push(result.message);
    }
    expect(messages).toEqual([
      '主题已定义：港口十年',
      '已设计 2 个镜头',
      '字幕与朗读时间轴已原子化构建：2 段，总时长 10.0 秒',
      '素材已经准备完成，可以开始剪辑',
      '分镜编译完成：2 个镜头，执行 4 项编辑',
      '背景音乐已按工程时长铺设：calm harbour.mp3',
      '核对完成，工程结构正常',
    ]);
    expect(briefs).toEqual([BRIEF]);
    const state = production();
    expect(state).toMatchObject({
      stage: 'complete',
      workflowPhase: 'complete',
      revision: 7,
      review: [],
      scriptRevision: '2:2',
      narrationRevision: '2:2:2:manual',
      visualRevision: '2:2:2:manual:2',
      musicRevision: '2:2:2:manual:2:music-1',
    });
    expect(state?.storyboard?.shots.map((each) => each.status)).toEqual(['produced', 'produced']);
    expect(lists.cameraShots.map((each) => [each.id, each.storyboardShotId])).toEqual([
      ['production-camera-s1', 's1'],
      ['production-camera-s2', 's2'],
    ]);
    expect(overlayCalls.map((call) => [call.start, call.duration, call.labelMode, call.labelText])).toEqual([
      [0, 4, 'asset', undefined],
      [4, 6, 'custom', '新码头'],
    ]);
  });
});

describe('a production with the studio narration and music fitting against fake back-end services', () => {
  it('re-times the storyboard to the speech, fits the music to the new length and completes the review', async () => {
    const fixture = productionFixture();
    const { ctx, lists, state, tracks, production, run } = fixture;
    const spoken: Record<string, number> = { '港口从这里开始延伸。': 3, '十年间新的码头沿着海岸线一路向南展开。': 5 };
    const pathText = new Map<string, string>();
    let assetNumber = 0;
    const narration = subtitleNarration({
      assets: lists.assets,
      screenTracks: lists.screenTracks,
      audioTracks: lists.audioTracks,
      t: (key) => key,
      setStatus: () => undefined,
      getCurrentProjectPath: () => '/projects/Harbour.skyloom',
      createAssetId: () => `asset-${++assetNumber}`,
      getTimelineDuration: ctx.getDuration,
      getStoryboardShots: () => production()?.storyboard?.shots.map(({ id, order, start, duration }) => ({ id, order, start, duration })) ?? null,
      applyProjectDurationSeconds: (seconds) => void (state.base = seconds),
      createAudioTrack: () => tracks.createAudioTrack(false),
      addAssetToAudioWithOptions: (assetId, options, flags) => tracks.addAssetToAudioWithOptions(assetId, options, flags),
      invokeCommand: async <T,>(name: string, args: Record<string, unknown>) => {
        const request = args.request as { text: string; fileName: string };
        if (name !== 'synthesize_speech' || !(request.text in spoken)) throw new Error(`refused ${name}`);
        const path = `/projects/Harbour.assets/${request.fileName}`;
        pathText.set(path, request.text);
        return { path, sizeLabel: '10 KB' } as T;
      },
      readAudioDuration: async (path) => spoken[pathText.get(path) ?? ''],
      syncViews: () => undefined,
      markProjectChanged: () => undefined,
      readTtsSettings: async () => ({ ...DEFAULT_TTS_SETTINGS, provider: 'minimax-speech', minimaxApiKey: 'key' }),
    });
    ctx.generateNarration = async (request) => ({ ...(await narration.generateNarration(request)) });
    const music = onlineAudioController({
      assets: lists.assets,
      createAssetId: () => `asset-${++assetNumber}`,
      getCurrentProjectPath: () => '/projects/Harbour.skyloom',
      addAssetToAudio: () => undefined,
      getTimelineDuration: ctx.getDuration,
      replaceBackgroundMusic: (clips) => replaceBackgroundMusic({ audioTracks: lists.audioTracks, createAudioTrack: tracks.createAudioTrack, addAssetToAudioWithOptions: tracks.addAssetToAudioWithOptions }, clips),
      markProjectChanged: () => undefined,
      renderAssetLibrary: () => undefined,
      setPanelOpen: () => undefined,
      setStatus: () => undefined,
      warmAudioWaveform: () => undefined,
      readCredentials: async () => ({ clientId: 'id', clientSecret: 'secret' }),
      backEndServesPage: () => true,
      renderPanel: () => undefined,
      invokeCommand: async <T,>(name: string, args?: Record<string, unknown>): Promise<T> => {
        const request = (args?.request ?? {}) as Record<string, unknown>;
        if (name === 'search_online_audio') {
          return { resultCount: 1, pageCount: 1, page: 1, items: [{ id: 'calm', title: 'Calm', audioUrl: 'http://127.0.0.1:1/calm.mp3', license: 'cc0', category: 'background-music', duration: 40 }] } as T;
        }
        return { path: `/projects/Harbour.assets/${String(request.providerId)}.mp3`, sizeLabel: '1 MB', fileName: 'calm.mp3' } as T;
      },
    });
    ctx.importOnlineAudio = (query, category, addToTrack, providerId) => music.importFirstMatch(query, category, addToTrack, providerId);

    const messages: string[] = [];
    for (const [id, params] of PIPELINE_STEPS) {
      const result = await run(id, params);
      expect({ id, ok: result.ok, message: result.message }).toEqual({ id, ok: true, message: expect.any(String) });
      messages.push(result.message);
    }
    expect(messages[2]).toBe('字幕与朗读时间轴已原子化构建：2 段，总时长 8.4 秒');
    expect(messages.at(-1)).toBe('核对完成，工程结构正常');
    expect(production()).toMatchObject({ stage: 'complete', brief: { duration: 8.4 }, narrationRevision: '2:2:2:8.4' });
    expect(production()?.storyboard?.shots.map((each) => [each.start, each.duration])).toEqual([
      [0, 3.2],
      [3.2, 5.2],
    ]);
    expect(lists.audioTracks.find((track) => track.name === '背景音乐')?.clips.map((clip) => [clip.start, clip.duration])).toEqual([[0, 8.4]]);
  });
});
