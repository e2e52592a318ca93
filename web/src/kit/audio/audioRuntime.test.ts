import { describe, expect, it, vi } from 'vitest';
import type { TimelineTrack } from '../../model/timeline/timelineModel';
import { audioRuntime, clipGainAt, createLimiter, type AudioAsset, type AudioClip } from './audioRuntime';
import { computePeaksFromChannels } from './waveformPeaks';

const clip = (over: Partial<AudioClip> = {}): AudioClip => ({
  id: 'audio-clip-1',
  trackId: 'audio-1',
  assetId: 'asset-1',
  name: 'Music',
  start: 2,
  duration: 10,
  offset: 1,
  visible: true,
  volume: 1,
  fadeIn: 0,
  fadeOut: 0,
  ...over,
});
const track = (clips: AudioClip[], visible = true): TimelineTrack<AudioClip> => ({ id: 'audio-1', name: 'A', visible, locked: false, clips });
const asset = (over: Partial<AudioAsset> = {}): AudioAsset => ({ id: 'asset-1', kind: 'audio', name: 'm.mp3', sourcePath: '/m/a.mp3', duration: 30, ...over });

class FakeAudio {
  paused = true;
  ended = false;
  currentTime = 0;
  volume = 1;
  plays = 0;
  constructor(public src: string) {}
  play() {
    this.plays += 1;
    this.paused = false;
    return Promise.resolve();
  }
  pause() {
    this.paused = true;
  }
  addEventListener() {}
}

function setup(tracks: TimelineTrack<AudioClip>[], assets: AudioAsset[], previewing = { on: false }) {
  const made: FakeAudio[] = [];
  const runtime = audioRuntime({
    assets,
    audioTracks: tracks,
    isPreviewing: () => previewing.on,
    onStatus: () => {},
    onWaveformReady: () => {},
    localFileUrl: (p) => `file:${p}`,
    createAudioElement: (url) => {
      const element = new FakeAudio(url);
      made.push(element);
      return element as unknown as HTMLAudioElement;
    },
    log: () => {},
  });
  return { runtime, made, previewing };
}

describe('audio clips', () => {
  it.each([
    [{ fadeIn: 2, volume: 0.8 }, 2.5, 0.2],
    [{ fadeIn: 0, volume: 0.8 }, 2.5, 0.8],
    [{ volume: 1.6 }, 5, 1],
    [{ fadeOut: 4 }, 11, 0.25],
  ])('gain of %j at %s s is %s', (over, t, gain) => {
    expect(clipGainAt(clip(over), t)).toBeCloseTo(gain);
  });

  it('exports visible clips of visible tracks whose asset has a file, volume unchanged', () => {
    const tracks = [
      track([clip({ id: 'a', volume: 1.7 }), clip({ id: 'hidden', visible: false }), clip({ id: 'nofile', assetId: 'asset-2' })]),
      track([clip({ id: 'offtrack' })], false),
    ];
    const { runtime } = setup(tracks, [asset(), asset({ id: 'asset-2', sourcePath: null })]);
    expect(runtime.getExportAudioClips()).toEqual([{ sourcePath: '/m/a.mp3', start: 2, duration: 10, offset: 1, volume: 1.7, fadeIn: 0, fadeOut: 0 }]);
  });

  it('scrubbing seeks only beyond 0.08 s and never plays; preview plays and runs 0.25 s past the end', async () => {
    const h = setup([track([clip()])], [asset()]);
    h.runtime.syncPreviewAtTime(3);
    const [element] = h.made;
    expect([element.currentTime, element.plays]).toEqual([2, 0]);
    element.currentTime = 2.05;
    h.runtime.syncPreviewAtTime(3);
    expect(element.currentTime).toBe(2.05);

    h.previewing.on = true;
    h.runtime.syncPreviewAtTime(11.9);
    await Promise.resolve();
    await Promise.resolve();
    expect([element.plays, element.paused, element.currentTime]).toEqual([1, false, 10.9]);
    h.runtime.syncPreviewAtTime(12.2);
    expect(element.paused).toBe(false);
    h.runtime.syncPreviewAtTime(12.3);
    expect(element.paused).toBe(true);
    expect(h.made).toHaveLength(1);
  });

  it('positions past an asset without a duration with no upper bound', () => {
    const h = setup([track([clip({ duration: 100 })])], [asset({ duration: null })]);
    h.runtime.syncPreviewAtTime(60);
    expect(h.made[0].currentTime).toBe(59);
  });
});

describe('waveform peaks', () => {
  it('leaves buckets past the samples at zero and normalises to the loudest', () => {
    const samples = new Float32Array(900).map((_, i) => (i === 10 ? -0.5 : 0.25));
    const peaks = computePeaksFromChannels([samples], 1800, 900);
    expect(peaks).toHaveLength(1800);
    expect(peaks[10]).toBe(1);
    expect(peaks[0]).toBeCloseTo(0.5 ** 0.72);
    expect(peaks.slice(900).every((p) => p === 0)).toBe(true);
  });

  it('yields zeros for silence and takes the loudest channel', () => {
    expect(computePeaksFromChannels([new Float32Array(3600)], 1800, 3600).every((p) => p === 0)).toBe(true);
    const peaks = computePeaksFromChannels([new Float32Array([0.1, 0.1, 0.1, 0.1]), new Float32Array([0, 0.4, 0, 0.2])], 2, 4);
    expect(peaks).toEqual([1, 0.5 ** 0.72]);
  });

  it('decodes at most two at a time, first in first out', async () => {
    const limit = createLimiter(2);
    const order: string[] = [];
    let running = 0;
    let most = 0;
    const task = (name: string) => () =>
      new Promise<void>((resolve) => {
        running += 1;
        most = Math.max(most, running);
        order.push(name);
        setTimeout(() => {
          running -= 1;
          resolve();
        }, 2);
      });
    await Promise.all(['a', 'b', 'c', 'd'].map((n) => limit(task(n))));
    expect([most, order]).toEqual([2, ['a', 'b', 'c', 'd']]);
  });

  it('falls back to the back end when the file fetch fails, and caches the result once', async () => {
    const commands: unknown[] = [];
    const ready: string[] = [];
    const runtime = audioRuntime({
      assets: [asset()],
      audioTracks: [],
      isPreviewing: () => false,
      onStatus: () => {},
      onWaveformReady: (id) => ready.push(id),
      localFileUrl: (p) => `file:${p}`,
      fetch: (async () => new Response('', { status: 404 })) as typeof fetch,
      invokeCommand: (async (name: string, args: unknown) => {
        commands.push([name, args]);
        return `data:audio/mpeg;base64,${btoa('abc')}`;
      }) as never,
      decodeAudio: async (bytes) => ({ duration: bytes.byteLength, length: 3 }) as AudioBuffer,
      computePeaks: async () => [0.5],
      log: () => {},
    });
    await Promise.all([runtime.warmWaveform(asset()), runtime.warmWaveform(asset())]);
    expect(commands).toEqual([['read_audio_asset_data_url', { request: { path: '/m/a.mp3' } }]]);
    expect(runtime.getWaveform('asset-1')).toEqual({ duration: 3, peaks: [0.5] });
    expect(ready).toEqual(['asset-1']);
  });

  it('remembers a file that fails to decode until the asset changes, instead of reading it after every render', async () => {
    let reads = 0;
    const logged: string[] = [];
    const runtime = audioRuntime({
      assets: [asset()],
      audioTracks: [],
      isPreviewing: () => false,
      onStatus: () => {},
      onWaveformReady: () => {},
      localFileUrl: (p) => `file:${p}`,
      fetch: (async () => {
        reads += 1;
        return new Response('not audio');
      }) as typeof fetch,
      decodeAudio: async () => {
        throw new Error('Unable to decode audio data');
      },
      computePeaks: async () => [0.5],
      log: (message) => void logged.push(message),
    });
    for (let render = 0; render < 5; render += 1) await runtime.warmWaveform(asset());
    expect([reads, logged]).toEqual([1, ['Audio waveform unavailable']]);
    expect(runtime.getWaveform('asset-1')).toBeUndefined();
    // A replaced file is a changed asset: it is read again.
    await runtime.warmWaveform({ ...asset(), sourcePath: '/m/a-2.mp3' });
    expect(reads).toBe(2);
    // Opening a project gives every file another try.
    runtime.warmWaveforms();
    await vi.waitFor(() => expect(reads).toBe(3));
  });
});
