// The project's audio clips in the interface: preview playback in step with
// the playhead (one audio element per clip, straight from the file), the clip
// list that an export mixes in, and waveform peaks for the timeline.
import { invokeCommand as bridgeInvokeCommand, localFileUrl as bridgeLocalFileUrl } from '../../bridge';
import type { TimelineClip, TimelineTrack } from '../../model/timeline/timelineModel';
import type { ExportAudioClip } from '../../model/export/exportTypes';
import { clamp } from '../../model/numeric';
import { computePeaksFromChannels, WAVEFORM_PEAK_COUNT } from './waveformPeaks';

export interface AudioClip extends TimelineClip {
  assetId: string;
  offset: number;
  volume: number;
  fadeIn: number;
  fadeOut: number;
}

export interface AudioAsset {
  id: string;
  kind: string;
  name: string;
  sourcePath?: string | null;
  duration?: number | null;
}

export interface WaveformData {
  duration: number;
  peaks: number[];
}

export function clipGainAt(clip: Pick<AudioClip, 'start' | 'duration' | 'volume' | 'fadeIn' | 'fadeOut'>, t: number): number {
  const local = clamp(t - clip.start, 0, clip.duration);
  const fadeIn = clip.fadeIn > 0 ? clamp(local / clip.fadeIn, 0, 1) : 1;
  const fadeOut = clip.fadeOut > 0 ? clamp((clip.duration - local) / clip.fadeOut, 0, 1) : 1;
  return clamp(clip.volume * Math.min(fadeIn, fadeOut), 0, 1);
}

function visibleClips(tracks: readonly TimelineTrack<AudioClip>[]): AudioClip[] {
  return tracks.filter((track) => track.visible).flatMap((track) => track.clips.filter((clip) => clip.visible));
}

export function exportAudioClips(tracks: readonly TimelineTrack<AudioClip>[], assets: readonly AudioAsset[]): ExportAudioClip[] {
  const result: ExportAudioClip[] = [];
  for (const clip of visibleClips(tracks)) {
    const sourcePath = assets.find((asset) => asset.id === clip.assetId)?.sourcePath;
    if (!sourcePath) continue;
    const { start, duration, offset, volume, fadeIn, fadeOut } = clip;
    result.push({ sourcePath, start, duration, offset, volume, fadeIn, fadeOut });
  }
  return result;
}

/** Runs at most `limit` tasks at a time, the rest in first-in, first-out order. */
export function createLimiter(limit: number) {
  let running = 0;
  const queue: (() => void)[] = [];
  const next = () => {
    if (running >= limit) return;
    const start = queue.shift();
    if (start) start();
  };
  return <T>(task: () => Promise<T>): Promise<T> =>
    new Promise<T>((resolve, reject) => {
      queue.push(() => {
        running += 1;
        task()
          .then(resolve, reject)
          .finally(() => {
            running -= 1;
            next();
          });
      });
      next();
    });
}

export interface AudioRuntimeDeps {
  assets: AudioAsset[];
  audioTracks: TimelineTrack<AudioClip>[];
  isPreviewing: () => boolean;
  /** Shows a text in the status line. */
  onStatus: (text: string) => void;
  onWaveformReady: (assetId: string) => void;
  // Seams with the page's defaults.
  createAudioElement?: (url: string) => HTMLAudioElement;
  localFileUrl?: (path: string) => string;
  invokeCommand?: <T = unknown>(name: string, args?: Record<string, unknown>) => Promise<T>;
  fetch?: typeof fetch;
  decodeAudio?: (bytes: ArrayBuffer) => Promise<AudioBuffer>;
  computePeaks?: (audio: AudioBuffer, count: number) => Promise<number[]>;
  log?: (message: string, detail?: unknown) => void;
}

function decodeBase64(text: string): ArrayBuffer {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
}

async function decodeWithWebAudio(bytes: ArrayBuffer): Promise<AudioBuffer> {
  const Context = globalThis.AudioContext ?? (globalThis as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
  if (!Context) throw new Error('AudioContext unavailable');
  const context = new Context();
  try {
    return await context.decodeAudioData(bytes.slice(0));
  } finally {
    void context.close().catch(() => {});
  }
}

/** Peaks on a short-lived module worker when there is one, else on this thread. */
export async function computeWaveformPeaks(audio: AudioBuffer, count = WAVEFORM_PEAK_COUNT): Promise<number[]> {
  const channels = Array.from({ length: audio.numberOfChannels }, (_, i) => audio.getChannelData(i));
  const onThread = () => computePeaksFromChannels(channels, count, audio.length);
  if (typeof Worker === 'undefined') return onThread();
  const copies = channels.map((channel) => new Float32Array(channel));
  let worker: Worker;
  try {
    worker = new Worker(new URL('./audio-waveform.worker.ts', import.meta.url), { type: 'module' });
  } catch {
    return onThread();
  }
  return new Promise<number[]>((resolve) => {
    worker.onmessage = (event: MessageEvent<number[]>) => {
      worker.terminate();
      resolve(event.data);
    };
    worker.onerror = () => {
      worker.terminate();
      resolve(onThread());
    };
    worker.postMessage({ channels: copies, peakCount: count, sampleLength: audio.length }, copies.map((copy) => copy.buffer));
  });
}

export function audioRuntime(deps: AudioRuntimeDeps) {
  const toUrl = deps.localFileUrl ?? bridgeLocalFileUrl;
  const invoke = deps.invokeCommand ?? bridgeInvokeCommand;
  const fetchBytes = deps.fetch ?? ((input: RequestInfo | URL, init?: RequestInit) => fetch(input, init));
  const decodeAudio = deps.decodeAudio ?? decodeWithWebAudio;
  const computePeaks = deps.computePeaks ?? computeWaveformPeaks;
  const log = deps.log ?? ((message: string, detail?: unknown) => console.warn(message, detail ?? ''));
  const createAudioElement =
    deps.createAudioElement ??
    ((url: string) => {
      const element = new Audio();
      element.preload = 'auto';
      element.src = url;
      return element;
    });

  const waveforms = new Map<string, WaveformData>();
  const decoding = new Set<string>();
  // Files that could not be read or decoded, by asset id, with the path they were
  // read from: the timeline asks again on every render, and a broken file must
  // not be read in full each time. A new path (the asset changed) tries again.
  const failedWaveforms = new Map<string, string>();
  const elements = new Map<string, { url: string; element: HTMLAudioElement }>();
  const starting = new Set<HTMLAudioElement>();
  const limitDecode = createLimiter(2);
  const assetOf = (clip: AudioClip) => deps.assets.find((asset) => asset.id === clip.assetId);

  function elementFor(clip: AudioClip, sourcePath: string): HTMLAudioElement {
    const url = toUrl(sourcePath);
    const existing = elements.get(clip.id);
    if (existing && existing.url === url) return existing.element;
    if (existing) {
      existing.element.pause();
      starting.delete(existing.element);
    }
    const element = createAudioElement(url);
    element.addEventListener?.('error', () => {
      log('Preview audio failed', { clip: clip.name, url, code: element.error?.code });
      deps.onStatus(`Audio unavailable: ${clip.name}`);
    });
    elements.set(clip.id, { url, element });
    return element;
  }

  function pauseAllPreview() {
    for (const { element } of elements.values()) element.pause();
    starting.clear();
  }

  function syncPreviewAtTime(t: number) {
    const previewing = deps.isPreviewing();
    const candidates = visibleClips(deps.audioTracks);
    if (previewing) {
      for (const clip of candidates) {
        const path = assetOf(clip)?.sourcePath;
        if (path && clip.start <= t + 6 && clip.start + clip.duration >= t) elementFor(clip, path);
      }
    }
    const active = new Set<string>();
    for (const clip of candidates) {
      const end = clip.start + clip.duration;
      const current = elements.get(clip.id)?.element;
      const runningOver = previewing && current !== undefined && !current.paused && !current.ended && t <= end + 0.25;
      if (!(t >= clip.start && (t <= end || runningOver))) continue;
      const asset = assetOf(clip);
      if (!asset?.sourcePath) continue;
      active.add(clip.id);
      const element = elementFor(clip, asset.sourcePath);
      const raw = clip.offset + t - clip.start;
      const target = typeof asset.duration === 'number' && Number.isFinite(asset.duration) ? clamp(raw, 0, Math.max(0, asset.duration)) : Math.max(0, raw);
      element.volume = clipGainAt(clip, t);
      if (previewing) {
        if (element.paused && !starting.has(element)) {
          if (Math.abs(element.currentTime - target) > 0.02) element.currentTime = target;
          starting.add(element);
          Promise.resolve()
            .then(() => element.play())
            .catch(() => {})
            .finally(() => starting.delete(element));
        }
      } else if (element.paused) {
        if (Math.abs(element.currentTime - target) > 0.08) element.currentTime = target;
      } else {
        element.pause();
      }
    }
    for (const [clipId, { element }] of elements) {
      if (active.has(clipId)) continue;
      element.pause();
      starting.delete(element);
    }
  }

  async function readAssetBytes(path: string): Promise<ArrayBuffer> {
    try {
      const response = await fetchBytes(toUrl(path));
      if (!response.ok) throw new Error(`Audio fetch failed: ${response.status}`);
      return await response.arrayBuffer();
    } catch (cause) {
      log('Audio waveform fetch fallback', cause);
      const dataUrl = await invoke<string>('read_audio_asset_data_url', { request: { path } });
      const payload = String(dataUrl).split(',')[1];
      if (!payload) throw new Error('Invalid binary asset');
      return decodeBase64(payload);
    }
  }

  async function warmWaveform(asset: AudioAsset): Promise<void> {
    if (asset.kind !== 'audio' || !asset.sourcePath || waveforms.has(asset.id) || decoding.has(asset.id)) return;
    const path = asset.sourcePath;
    if (failedWaveforms.get(asset.id) === path) return;
    decoding.add(asset.id);
    try {
      const data = await limitDecode(async () => {
        const bytes = await readAssetBytes(path);
        const audio = await decodeAudio(bytes);
        return { duration: audio.duration, peaks: await computePeaks(audio, WAVEFORM_PEAK_COUNT) };
      });
      waveforms.set(asset.id, data);
      failedWaveforms.delete(asset.id);
      deps.onWaveformReady(asset.id);
    } catch (error) {
      failedWaveforms.set(asset.id, path);
      log('Audio waveform unavailable', { asset: asset.name, cause: error instanceof Error ? error.message : String(error) });
    } finally {
      decoding.delete(asset.id);
    }
  }

  return {
    clearPreviewElements(): void {
      for (const { element } of elements.values()) {
        element.pause();
        element.removeAttribute?.('src');
        element.load?.();
      }
      elements.clear();
      starting.clear();
    },
    getExportAudioClips: () => exportAudioClips(deps.audioTracks, deps.assets),
    getWaveform: (assetId: string) => waveforms.get(assetId),
    pauseAllPreview,
    stopPreviewClip(clipId: string): void {
      const entry = elements.get(clipId);
      if (!entry) return;
      entry.element.pause();
      starting.delete(entry.element);
      elements.delete(clipId);
    },
    syncPreviewAtTime,
    warmWaveform,
    /** Warms every audio asset's waveform, after a project was opened: files that failed before get another try. */
    warmWaveforms(): void {
      failedWaveforms.clear();
      for (const asset of deps.assets) if (asset.kind === 'audio') void warmWaveform(asset);
    },
  };
}

export type AudioRuntime = ReturnType<typeof audioRuntime>;

/** How long a file may take to report its length before it counts as having none. */
export const AUDIO_DURATION_TIMEOUT_MS = 15_000;

/**
 * An audio file's length from its metadata, rounded to 0.1 s; nothing when it
 * reports none or has not answered within the time limit (a broken file never
 * holds up its caller).
 */
export function readAudioDuration(
  path: string,
  toUrl: (path: string) => string = bridgeLocalFileUrl,
  timeoutMs = AUDIO_DURATION_TIMEOUT_MS,
): Promise<number | undefined> {
  return new Promise((resolve) => {
    const element = new Audio();
    element.preload = 'metadata';
    let settled = false;
    const timer = setTimeout(() => {
      settle(undefined);
      element.removeAttribute('src');
    }, timeoutMs);
    const settle = (value: number | undefined) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      resolve(value);
    };
    element.addEventListener('loadedmetadata', () => settle(Number.isFinite(element.duration) ? Math.floor(element.duration * 10 + 0.5) / 10 : undefined));
    element.addEventListener('error', () => settle(undefined));
    element.src = toUrl(path);
  });
}
