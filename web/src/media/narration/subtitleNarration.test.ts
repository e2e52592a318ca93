import { describe, expect, it, vi } from 'vitest';
import type { AudioClip } from '../../kit/audio/audioRuntime';
import type { ProjectAsset } from '../../model/projectAsset';
import { defaultScreenTextStyle, subtitleTransform, type ScreenClip } from '../../model/screen/screenElements';
import type { TimelineTrack } from '../../model/timeline/timelineModel';
import { DEFAULT_TTS_SETTINGS } from '../../kit/settings/serviceCredentials';
import { fitNarrationToRoom, mapWithConcurrency, narrationPad, retimeShotsToNarration, type StoryboardShot } from '../../model/narrationTiming';
import { NARRATION_TRACK_NAME, subtitleNarration, type SubtitleNarrationDeps } from './subtitleNarration';
import type { NarrationOptions } from '../../kit/settings/narrationRequest';

const OPTIONS: NarrationOptions = { provider: 'minimax-speech', apiKey: 'k', endpoint: 'http://127.0.0.1:1/v1/t2a_v2', model: 'm', voice: 'v', speed: 1, volume: 1, pitch: 1 };

const subtitle = (id: string, start: number, duration: number, text: string, trackId = 'screen-1'): ScreenClip => ({
  id,
  trackId,
  name: id,
  start,
  duration,
  visible: true,
  type: 'text',
  role: 'subtitle',
  transform: subtitleTransform(),
  textStyle: { ...defaultScreenTextStyle(), text },
});

/** Spoken lengths by subtitle text; a text missing here is refused by the "back end". */
function harness(subtitles: ScreenClip[], lengths: Record<string, number | Error | 'hang'>, extra: Partial<SubtitleNarrationDeps> = {}) {
  const screenTracks: TimelineTrack<ScreenClip>[] = [{ id: 'screen-1', name: 'Subtitles', visible: true, locked: false, clips: subtitles }];
  const audioTracks: TimelineTrack<AudioClip>[] = [];
  const assets: ProjectAsset[] = [];
  const statuses: string[] = [];
  const changes: string[] = [];
  let inFlight = 0;
  let peak = 0;
  let n = 0;
  let clipN = 0;
  const pathText = new Map<string, string>();
  const deps: SubtitleNarrationDeps = {
    assets,
    screenTracks,
    audioTracks,
    t: (key) => key,
    setStatus: (text) => statuses.push(text),
    getCurrentProjectPath: () => '/p/Trip.skyloom',
    createAssetId: () => `asset-${++n}`,
    getTimelineDuration: () => 30,
    getStoryboardShots: () => null,
    applyProjectDurationSeconds: vi.fn(),
    createAudioTrack: () => {
      const track: TimelineTrack<AudioClip> = { id: `audio-${audioTracks.length + 1}`, name: 'Audio', visible: true, locked: true, clips: [] };
      audioTracks.push(track);
      return track;
    },
    addAssetToAudioWithOptions: (assetId, options) => {
      const track = audioTracks.find((tr) => tr.id === options.trackId);
      const clip: AudioClip = { id: `ac-${++clipN}`, trackId: track?.id ?? '', assetId, name: options.name ?? '', start: options.start ?? 0, duration: options.duration ?? 0, visible: true, offset: 0, volume: 1, fadeIn: 0, fadeOut: 0 };
      track?.clips.push(clip);
      return clip;
    },
    invokeCommand: async <T,>(_name: string, args: Record<string, unknown>) => {
      const request = args.request as { text: string; fileName: string };
      inFlight += 1;
      peak = Math.max(peak, inFlight);
      await new Promise((resolve) => setTimeout(resolve, 5));
      inFlight -= 1;
      const length = lengths[request.text];
      if (length instanceof Error) throw length;
      if (length === undefined) throw new Error(`refused ${request.text}`);
      const path = `/p/Trip.assets/${request.fileName}`;
      pathText.set(path, request.text);
      return { path, sizeLabel: '10 KB' } as T;
    },
    readAudioDuration: (path) => {
      const length = lengths[pathText.get(path) ?? ''];
      return length === 'hang' ? new Promise(() => undefined) : Promise.resolve(typeof length === 'number' ? length : undefined);
    },
    syncViews: vi.fn(),
    markProjectChanged: (label) => changes.push(label),
    readTtsSettings: async () => ({ ...DEFAULT_TTS_SETTINGS, minimaxApiKey: 'mm-key', provider: 'minimax-speech' }),
    durationTimeoutMs: 20,
    ...extra,
  };
  return { generator: subtitleNarration(deps), deps, screenTracks, audioTracks, assets, statuses, changes, peak: () => peak };
}

describe('narration timing rules', () => {
  it.each([
    [3, 0.2],
    [6.2, 0.2],
    [6.25, 0.3],
    [8.7, 0.3],
    [8.75, 0.4],
    [20, 0.4],
  ])('pads %s s of speech by %s s', (audio, pad) => expect(narrationPad(audio)).toBe(pad));

  it('fits speech into its room, or refuses it with the room text', () => {
    const s = { id: 's', name: '开场', start: 2 };
    expect(fitNarrationToRoom(s, 3, 7)).toEqual({ ok: true, timing: { clipId: 's', start: 2, duration: 3.2, audioDuration: 3 } });
    expect(fitNarrationToRoom(s, 9, 11.02)).toEqual({ ok: true, timing: { clipId: 's', start: 2, duration: 9, audioDuration: 9 } });
    const refused = fitNarrationToRoom(s, 9.1, 11);
    expect(refused.ok).toBe(false);
    expect(!refused.ok && refused.error).toBe('字幕“开场”的朗读为 9.1 秒，但当前位置仅剩 9.0 秒；请调整语速、文案或后续字幕位置');
  });

  it('re-times two shots to their subtitles laid back to back', () => {
    const shots: StoryboardShot[] = [
      { id: 'b', order: 2, start: 6, duration: 6 },
      { id: 'a', order: 1, start: 0, duration: 6 },
    ];
    const result = retimeShotsToNarration(shots, [
      { clipId: 's1', start: 0, audio: 3 },
      { clipId: 's2', start: 3, audio: 4 },
      { clipId: 's3', start: 6, audio: 7 },
    ]);
    expect(result?.subtitles.map((s) => [s.clipId, s.start, s.duration])).toEqual([
      ['s1', 0, 3.2],
      ['s2', 3.2, 4.2],
      ['s3', 7.4, 7.3],
    ]);
    expect(result?.shots).toEqual([
      { shotId: 'a', start: 0, duration: 7.4 },
      { shotId: 'b', start: 7.4, duration: 7.3 },
    ]);
    expect(result?.timelineDuration).toBe(14.7);
  });

  it('assigns subtitles near a shot boundary by the 0.05 s tolerance, and gives up on one outside every shot', () => {
    const shots: StoryboardShot[] = [
      { id: 'a', order: 1, start: 1, duration: 5 },
      { id: 'b', order: 2, start: 6, duration: 5 },
    ];
    const result = retimeShotsToNarration(shots, [
      { clipId: 'early', start: 0.96, audio: 1 },
      { clipId: 'late', start: 5.96, audio: 1 },
    ]);
    expect(result?.shots.map((s) => s.duration)).toEqual([1.2, 1.2]);
    expect(retimeShotsToNarration(shots, [{ clipId: 'x', start: 20, audio: 1 }])).toBeNull();
  });

  it('keeps the list order and never runs more than the limit at once', async () => {
    let inFlight = 0;
    let peak = 0;
    const done = await mapWithConcurrency([30, 5, 20, 1, 10], 3, async (ms, i) => {
      inFlight += 1;
      peak = Math.max(peak, inFlight);
      await new Promise((resolve) => setTimeout(resolve, ms));
      inFlight -= 1;
      return i;
    });
    expect(done).toEqual([0, 1, 2, 3, 4]);
    expect(peak).toBe(3);
    expect(await mapWithConcurrency([], 3, async () => 1)).toEqual([]);
  });
});

describe('generateSubtitleNarration', () => {
  it('refuses before any request without a subtitle, an API key or a saved project', async () => {
    const h = harness([subtitle('s1', 0, 2, '你好')], { 你好: 1 });
    await expect(h.generator.generateSubtitleNarration('nope', OPTIONS)).rejects.toThrow('subtitleTextEmpty');
    await expect(h.generator.generateSubtitleNarration('s1', { ...OPTIONS, apiKey: ' ' })).rejects.toThrow('ttsApiKeyMissing');
    const unsaved = harness([subtitle('s1', 0, 2, '你好')], { 你好: 1 }, { getCurrentProjectPath: () => null });
    await expect(unsaved.generator.generateSubtitleNarration('s1', OPTIONS)).rejects.toThrow('Save the project before generating narration');
    expect(unsaved.statuses).toEqual(['Save the project before generating narration']);
  });

  it('speaks all subtitles three at a time, lays each on the narration track and reports the partial failure', async () => {
    const subs = [subtitle('s1', 0, 2, '一'), subtitle('s2', 5, 2, '二'), subtitle('s3', 10, 2, '三'), subtitle('s4', 15, 2, '四'), subtitle('s5', 20, 2, '五')];
    const h = harness(subs, { 一: 3, 二: 4, 三: new Error('TTS request failed: 401 Unauthorized'), 四: 2, 五: 1 });
    const progress: [number, number][] = [];
    const result = await h.generator.generateSubtitleNarration('s1', OPTIONS, 'all', (c, t) => progress.push([c, t]));
    expect(result).toEqual({ generated: 4, failed: 1, firstError: 'TTS request failed: 401 Unauthorized' });
    expect(h.peak()).toBe(3);
    expect(progress[0]).toEqual([0, 5]);
    expect(progress.at(-1)).toEqual([5, 5]);
    expect(h.statuses).toContain('generatingNarration 3/5');
    expect(h.statuses.at(-1)).toBe('narrationBatchPartial 4/5');
    const [track] = h.audioTracks;
    expect(track?.name).toBe(NARRATION_TRACK_NAME);
    expect(track?.locked).toBe(false);
    expect(track?.clips.map((c) => [c.start, c.duration, c.name])).toEqual([
      [0, 3, 's1 · narrationAudio'],
      [5, 4, 's2 · narrationAudio'],
      [15, 2, 's4 · narrationAudio'],
      [20, 1, 's5 · narrationAudio'],
    ]);
    expect(subs.map((s) => s.duration)).toEqual([3.2, 4.2, 2, 2.2, 1.2]);
    expect(h.assets[0]).toMatchObject({ name: 's5-朗读.mp3', kind: 'audio', sizeLabel: '1s', importedAt: 'generated', duration: 1 });
    expect(subs[0]).toMatchObject({ narrationAssetId: 'asset-1', narrationText: '一' });
    expect(h.changes).toEqual(['Generated narration for 4 subtitles']);
  });

  it('takes the provider, key, endpoint, model and voice from the stored settings for the editor commands', async () => {
    const requests: Record<string, unknown>[] = [];
    const h = harness([subtitle('s1', 0, 2, '一')], { 一: 1 });
    const invoke = h.deps.invokeCommand;
    h.deps.invokeCommand = async <T,>(name: string, args: Record<string, unknown>) => {
      requests.push(args.request as Record<string, unknown>);
      return invoke<T>(name, args);
    };
    await expect(h.generator.generateNarration({ clipId: 's1', scope: 'clip', speed: 1.2 })).resolves.toEqual({ generated: 1, failed: 0 });
    expect(requests[0]).toMatchObject({
      provider: 'minimax-speech',
      apiKey: 'mm-key',
      endpoint: DEFAULT_TTS_SETTINGS.minimaxEndpoint,
      model: 'speech-2.8-hd',
      voice: 'male-qn-qingse',
      speed: 1.2,
      projectPath: '/p/Trip.skyloom',
      text: '一',
      fileName: 's1-s1.mp3',
    });
    await expect(h.generator.generateNarration({ clipId: 's1', scope: 'clip', provider: 'aliyun-cosyvoice' })).rejects.toThrow('ttsApiKeyMissing');
  });

  it('fails a subtitle whose length never arrives, without holding up the rest', async () => {
    const h = harness([subtitle('s1', 0, 2, '一'), subtitle('s2', 5, 2, '二')], { 一: 'hang', 二: 2 });
    const result = await h.generator.generateSubtitleNarration('s1', OPTIONS, 'all');
    expect(result).toEqual({ generated: 1, failed: 1, firstError: '无法读取字幕“s1”的朗读时长' });
  });

  it('fails the whole call with the first error when nothing could be generated, touching nothing', async () => {
    const h = harness([subtitle('s1', 0, 2, '一')], {});
    await expect(h.generator.generateSubtitleNarration('s1', OPTIONS)).rejects.toThrow('refused 一');
    expect(h.audioTracks).toEqual([]);
    expect(h.assets).toEqual([]);
    expect(h.changes).toEqual([]);
  });

  it('regenerating one subtitle replaces its clip and asset and stays clear of the next subtitle on its track', async () => {
    const subs = [subtitle('s1', 0, 2, '一'), subtitle('s2', 4, 2, '二')];
    const h = harness(subs, { 一: 3 });
    await h.generator.generateSubtitleNarration('s1', OPTIONS);
    expect(subs[0]?.duration).toBe(3.2);
    expect(h.statuses.at(-1)).toBe('narrationGenerated');
    // A longer take now meets the next subtitle at 4 s.
    const longer = harness(subs, { 一: 3.9 });
    longer.assets.push(...h.assets);
    longer.audioTracks.push(...h.audioTracks);
    await longer.generator.generateSubtitleNarration('s1', OPTIONS);
    expect(subs[0]?.duration).toBe(4);
    expect(longer.assets.filter((a) => a.name === 's1-朗读.mp3')).toHaveLength(1);
    expect(longer.audioTracks[0]?.clips.map((c) => c.duration)).toEqual([3.9]);
    // Too long for the room before the next subtitle: refused with the room text.
    const tooLong = harness(subs, { 一: 4.5 });
    await expect(tooLong.generator.generateSubtitleNarration('s1', OPTIONS)).rejects.toThrow('仅剩 4.0 秒');
  });

  it('re-times a storyboard when every subtitle spoke, and falls back to rooms when one failed', async () => {
    const shots: StoryboardShot[] = [
      { id: 'a', order: 1, start: 0, duration: 6 },
      { id: 'b', order: 2, start: 6, duration: 6 },
    ];
    const make = () => [subtitle('s1', 0, 2, '一'), subtitle('s2', 3, 2, '二'), subtitle('s3', 6, 2, '三')];
    const subs = make();
    const h = harness(subs, { 一: 3, 二: 4, 三: 7 }, { getStoryboardShots: () => shots });
    const result = await h.generator.generateSubtitleNarration('s1', OPTIONS, 'all');
    expect(result.shotTimings).toEqual([
      { shotId: 'a', start: 0, duration: 7.4 },
      { shotId: 'b', start: 7.4, duration: 7.3 },
    ]);
    expect(result.timelineDuration).toBe(14.7);
    expect(h.deps.applyProjectDurationSeconds).toHaveBeenCalledWith(14.7);
    expect(subs.map((s) => [s.start, s.duration])).toEqual([
      [0, 3.2],
      [3.2, 4.2],
      [7.4, 7.3],
    ]);

    const fallback = harness(make(), { 一: 2, 三: 7 }, { getStoryboardShots: () => shots });
    const partial = await fallback.generator.generateSubtitleNarration('s1', OPTIONS, 'all');
    expect(partial).toEqual({ generated: 2, failed: 1, firstError: 'refused 二' });
    expect(fallback.deps.applyProjectDurationSeconds).not.toHaveBeenCalled();
  });
});
