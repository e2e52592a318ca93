import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ExportSettings } from '../../model/export/exportTypes';
import type { TimelineTrack } from '../../model/timeline/timelineModel';
import { newScreenElementFields, type ScreenClip } from '../../model/screen/screenElements';
import { exportOrchestrator, type ExportOrchestratorDeps, type ExportResult, type FrameExportSession } from './exportOrchestrator';

type Call = { name: string; args?: Record<string, unknown>; headers?: Record<string, string>; size?: number };

const julian = (seconds: number) => ({ seconds, clone() { return julian(this.seconds); } });

/** A back end that records every call; `fail` decides per call whether (and with what) it rejects. */
function fakeBackEnd(session: Partial<FrameExportSession> = {}, fail: (call: Call, calls: Call[]) => string | undefined = () => undefined) {
  const calls: Call[] = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const answer = async (call: Call) => {
    calls.push(call);
    const failure = fail(call, calls);
    if (failure) throw failure;
    if (call.name === 'begin_frame_export')
      return { framesDir: '/tmp/frames-α', outputPath: '/tmp/out.mp4', totalFrames: 4, frameExtension: 'jpg', streaming: true, sessionId: 's-1', ...session };
    if (call.name === 'finish_frame_export') return { path: '/tmp/out.mp4', message: 'Exported /tmp/out.mp4' };
    return null;
  };
  return {
    calls,
    maxInFlight: () => maxInFlight,
    invokeCommand: ((name: string, args?: Record<string, unknown>) => answer({ name, args })) as ExportOrchestratorDeps['invokeCommand'],
    invokeCommandRaw: (async (name: string, bytes: Uint8Array, headers?: Record<string, string>) => {
      inFlight += 1;
      maxInFlight = Math.max(maxInFlight, inFlight);
      try {
        await new Promise((resolve) => setTimeout(resolve, 1));
        return await answer({ name, headers, size: bytes.length });
      } finally {
        inFlight -= 1;
      }
    }) as ExportOrchestratorDeps['invokeCommandRaw'],
  };
}

function setup(backEnd: ReturnType<typeof fakeBackEnd>, overrides: Partial<ExportOrchestratorDeps> = {}) {
  const sceneCanvas = document.createElement('canvas');
  sceneCanvas.width = 64;
  sceneCanvas.height = 36;
  const element = document.createElement('div');
  element.id = 'sceneCanvas';
  element.style.width = '800px';
  element.style.minWidth = '300px';
  document.body.appendChild(element);
  const viewer = {
    resolutionScale: 0.75,
    clock: { shouldAnimate: true, currentTime: julian(100) },
    scene: { canvas: sceneCanvas, requestRender: () => {}, globe: { tileCacheSize: 5000, preloadAncestors: true, preloadSiblings: true } },
    resize: () => {},
    forceResize: () => {},
  };
  const tileset = { cacheBytes: undefined as number | undefined, maximumCacheOverflowBytes: 64 * 1_048_576 };
  const screenTracks: TimelineTrack<ScreenClip>[] = [];
  const events: string[] = [];
  const statuses: string[] = [];
  const progress: [number, string, string][] = [];
  const completed: ExportResult[] = [];
  const logs: string[] = [];
  const settings: ExportSettings = { resolution: '320x180', fps: 2, format: 'mp4-h264', frameFormat: 'jpeg', outputPath: '' };
  const deps: ExportOrchestratorDeps = {
    getSettings: () => settings,
    getKeyframes: () => [{ id: 'k1' }],
    getOverlayTracks: () => [],
    getScreenTracks: () => screenTracks,
    getAudioClips: () => [{ sourcePath: '/a.mp3', start: 0, duration: 1, offset: 0, volume: 1.5, fadeIn: 0, fadeOut: 0 }],
    getAssets: () => [],
    getDuration: () => 2,
    getStatusPrefix: (s) => `Preparing export: ${s.resolution} / ${s.format}`,
    getViewer: () => viewer as never,
    getOsmBuildings: () => tileset,
    setExportClockTime: (_state, t) => events.push(`clock ${t}`),
    setExportSceneAtTime: (t) => events.push(`scene ${t}`),
    renderFrame: async () => {
      events.push('render');
    },
    hasActiveWeatherEffect: () => false,
    setExporting: (flag) => {
      document.body.classList.toggle('is-exporting', flag);
      events.push(`exporting ${flag}`);
    },
    setProgress: (value, title, detail) => progress.push([value, title, detail]),
    setStatus: (text) => statuses.push(text),
    onComplete: (result) => completed.push(result),
    invokeCommand: backEnd.invokeCommand,
    invokeCommandRaw: backEnd.invokeCommandRaw,
    capturedAt: () => '2026-01-01T00:00:00Z',
    log: (message) => logs.push(message),
    info: () => {},
    wait: () => Promise.resolve(),
    encodeCanvas: async (_canvas, type) => new Blob([type === 'image/png' ? 'png-bytes' : 'jpeg'], { type }),
    ...overrides,
  };
  return { deps, viewer, tileset, element, screenTracks, events, statuses, progress, completed, logs, settings, orchestrator: exportOrchestrator(deps) };
}

const names = (calls: Call[]) => calls.map((c) => c.name);

beforeEach(() => {
  document.body.className = '';
  document.body.innerHTML = '';
});
afterEach(() => {
  document.body.className = '';
});

describe('export frame loop against a fake back end', () => {
  it('streams every frame in order with the five headers, one write in flight, then finishes and reports', async () => {
    const backEnd = fakeBackEnd();
    const h = setup(backEnd);
    await h.orchestrator.requestExport();

    expect(names(backEnd.calls)).toEqual(['begin_frame_export', ...Array(4).fill('write_export_frame_bytes'), 'finish_frame_export']);
    const job = (backEnd.calls[0].args!.request as { job: Record<string, unknown> }).job;
    expect(Object.keys(job)).toEqual(['settings', 'keyframes', 'overlayTracks', 'screenTracks', 'audioClips', 'duration', 'capturedAt']);
    expect(backEnd.calls[5].args).toEqual({ request: { job, framesDir: '/tmp/frames-α', outputPath: '/tmp/out.mp4', frameExtension: 'jpg' } });
    backEnd.calls.slice(1, 5).forEach((call, n) =>
      expect(call.headers).toEqual({ 'frames-dir': '/tmp/frames-α', 'frame-index': String(n), 'frame-ext': 'jpg', 'session-id': 's-1', streaming: '1' }),
    );
    expect(backEnd.maxInFlight()).toBe(1);
    expect(h.events.filter((e) => e.startsWith('scene'))).toEqual(['scene 0', 'scene 0.5', 'scene 1', 'scene 1.5']);
    expect(h.statuses).toEqual(['Preparing export: 320x180 / mp4-h264', 'Finalizing video', 'Exported /tmp/out.mp4']);
    expect(h.progress[0]).toEqual([0, 'Preparing timeline', '4 frames will stream to ffmpeg']);
    expect(h.progress.at(-1)).toEqual([1, 'Render complete', '/tmp/out.mp4']);
    expect(h.completed).toHaveLength(1);
    expect(h.completed[0].path).toBe('/tmp/out.mp4');
    expect(h.completed[0].elapsedMs).toBeGreaterThanOrEqual(0);
    expect(h.events.slice(0, 4)).toEqual(['exporting true', 'clock 0', 'scene 0', 'render']);
    expect(document.body.classList.contains('is-exporting')).toBe(false);
  });

  it('restores the scene exactly, and holds caches down while exporting', async () => {
    const backEnd = fakeBackEnd();
    const h = setup(backEnd);
    let during: unknown;
    h.deps.renderFrame = async () => {
      during ??= {
        cache: h.viewer.scene.globe.tileCacheSize,
        preload: h.viewer.scene.globe.preloadAncestors,
        scale: h.viewer.resolutionScale,
        width: h.element.style.width,
        minWidth: h.element.style.minWidth,
        tileset: [h.tileset.cacheBytes, h.tileset.maximumCacheOverflowBytes],
        animate: h.viewer.clock.shouldAnimate,
      };
    };
    const orchestrator = exportOrchestrator(h.deps);
    await orchestrator.requestExport();
    expect(during).toEqual({ cache: 900, preload: false, scale: 1, width: '320px', minWidth: '', tileset: [384 * 1_048_576, 64 * 1_048_576], animate: false });
    expect(h.viewer.scene.globe).toEqual({ tileCacheSize: 5000, preloadAncestors: true, preloadSiblings: true });
    expect(h.viewer.resolutionScale).toBe(0.75);
    expect([h.element.style.width, h.element.style.minWidth]).toEqual(['800px', '300px']);
    expect(h.viewer.clock.shouldAnimate).toBe(true);
    expect(h.viewer.clock.currentTime.seconds).toBe(100);
  });

  it('falls back to data URLs after the first failed raw write of a frames-folder export, for the rest of the page', async () => {
    const backEnd = fakeBackEnd({ streaming: false, frameExtension: 'png', totalFrames: 3 }, (call) =>
      call.name === 'write_export_frame_bytes' ? 'body too large' : undefined,
    );
    const h = setup(backEnd);
    h.settings.format = 'png-sequence';
    h.settings.frameFormat = 'png';
    await h.orchestrator.requestExport();
    expect(names(backEnd.calls)).toEqual(['begin_frame_export', 'write_export_frame_bytes', 'write_export_frame', 'write_export_frame', 'write_export_frame', 'finish_frame_export']);
    expect(backEnd.calls[1].headers).toEqual({ 'frames-dir': '/tmp/frames-α', 'frame-index': '0', 'frame-ext': 'png' });
    const first = backEnd.calls[2].args!.request as Record<string, unknown>;
    expect(first).toMatchObject({ framesDir: '/tmp/frames-α', frameIndex: 0, frameExtension: 'png' });
    expect(atob(String(first.dataUrl).split(',')[1])).toBe('png-bytes');
    expect(h.logs).toContain('Binary export frame write failed, falling back to data URL');
    expect(h.completed).toHaveLength(1);

    backEnd.calls.length = 0;
    await h.orchestrator.requestExport();
    expect(names(backEnd.calls).filter((n) => n.startsWith('write'))).toEqual(Array(3).fill('write_export_frame'));
  });

  it.each([
    ['a failed streaming write', (c: Call) => (c.name === 'write_export_frame_bytes' && c.headers?.['frame-index'] === '2' ? 'ffmpeg exited before receiving all frames: 1' : undefined), 'Export failed: ffmpeg exited before receiving all frames: 1'],
    ['a failed finish', (c: Call) => (c.name === 'finish_frame_export' ? 'x'.repeat(200) : undefined), `Export failed: ${'x'.repeat(120)}`],
  ])('discards the session after %s and reports the failure', async (_label, fail, status) => {
    const backEnd = fakeBackEnd({}, fail);
    const h = setup(backEnd);
    await h.orchestrator.requestExport();
    expect(names(backEnd.calls).at(-1)).toBe('discard_frame_export');
    expect(backEnd.calls.at(-1)!.args).toEqual({ request: { framesDir: '/tmp/frames-α', outputPath: '/tmp/out.mp4' } });
    expect(h.statuses.at(-1)).toBe(status);
    expect(h.completed).toEqual([]);
    expect(h.viewer.resolutionScale).toBe(0.75);
    expect(document.body.classList.contains('is-exporting')).toBe(false);
  });

  it('discards nothing when the session never began', async () => {
    const backEnd = fakeBackEnd({}, (c) => (c.name === 'begin_frame_export' ? 'Another export is already encoding' : undefined));
    const h = setup(backEnd);
    await h.orchestrator.requestExport();
    expect(names(backEnd.calls)).toEqual(['begin_frame_export']);
    expect(h.statuses.at(-1)).toBe('Export failed: Another export is already encoding');
  });

  it('ends as canceled when cancel comes mid-loop, lets the write in flight land before discarding, and the next export runs normally', async () => {
    const backEnd = fakeBackEnd({ totalFrames: 10 }, (call) => (call.name === 'write_export_frame_bytes' && canceled ? 'Export canceled' : undefined));
    let canceled = false;
    const h = setup(backEnd);
    h.deps.setExportSceneAtTime = (t) => {
      if (t === 1.5) {
        canceled = true;
        void orchestrator.cancelExport(0.3);
        void orchestrator.cancelExport(0.3); // a second press during the cancel does nothing
      }
    };
    const orchestrator = exportOrchestrator(h.deps);
    await orchestrator.requestExport();
    const sequence = names(backEnd.calls);
    expect(sequence.filter((n) => n === 'cancel_frame_export')).toHaveLength(1);
    expect(sequence.at(-1)).toBe('discard_frame_export');
    expect(sequence).not.toContain('finish_frame_export');
    expect(h.statuses.slice(-2)).toEqual(['Canceling export...', 'Export canceled']);
    expect(h.progress.at(-1)).toEqual([0, 'Export canceled', 'Temporary frames removed']);
    expect(h.completed).toEqual([]);

    canceled = false;
    backEnd.calls.length = 0;
    h.deps.setExportSceneAtTime = () => {};
    await orchestrator.requestExport();
    expect(names(backEnd.calls).at(-1)).toBe('finish_frame_export');
    expect(h.completed).toHaveLength(1);
  });

  // The back end clears a cancel when the finish starts; a cancel that lands
  // while ffmpeg is still writing kills it, and the finish fails as canceled.
  // One that lands after the finish has written the video changes nothing: the
  // back end has forgotten the session and refuses a discard of the user's file.
  it.each([
    ['while ffmpeg still writes: the finish fails as canceled and the partial file is discarded', true],
    ['after the video is written: the export completes and nothing is discarded', false],
  ])('a cancel that lands during finishing, %s', async (_case, killsEncoder) => {
    let orchestrator: ReturnType<typeof exportOrchestrator>;
    const backEnd = fakeBackEnd({}, (call) => {
      if (call.name !== 'finish_frame_export') return undefined;
      void orchestrator.cancelExport(1);
      return killsEncoder ? 'Export canceled' : undefined;
    });
    const h = setup(backEnd);
    orchestrator = h.orchestrator;
    await orchestrator.requestExport();
    if (killsEncoder) {
      expect(names(backEnd.calls).slice(-3)).toEqual(['finish_frame_export', 'cancel_frame_export', 'discard_frame_export']);
      expect(h.completed).toEqual([]);
      expect(h.statuses.at(-1)).toBe('Export canceled');
    } else {
      expect(names(backEnd.calls)).not.toContain('discard_frame_export');
      expect(h.completed.map((result) => result.path)).toEqual(['/tmp/out.mp4']);
      expect(h.statuses.at(-1)).toBe('Exported /tmp/out.mp4');
    }
  });

  it('refuses a second start while exporting and a cancel when idle', async () => {
    const backEnd = fakeBackEnd();
    const h = setup(backEnd);
    await h.orchestrator.cancelExport(0.5);
    expect(backEnd.calls).toEqual([]);
    expect(h.statuses).toEqual([]);
    const first = h.orchestrator.requestExport();
    await h.orchestrator.requestExport();
    await first;
    expect(backEnd.calls.filter((call) => call.name === 'begin_frame_export')).toHaveLength(1);
  });

  it.each([
    [24, 48, [0, 12, 24, 36, 47]],
    [30, 61, [0, 15, 30, 45, 60]],
    [60, 91, [0, 30, 60, 90]],
  ])('at %i fps reports progress on every half second of video and on the last frame', async (fps, total, frames) => {
    const backEnd = fakeBackEnd({ totalFrames: total });
    const h = setup(backEnd);
    h.settings.fps = fps;
    await h.orchestrator.requestExport();
    const reported = h.progress.filter(([, title]) => title === 'Streaming frames to ffmpeg').map(([, , detail]) => Number(detail.split(' / ')[0]) - 1);
    expect(reported).toEqual(frames);
  });

  it('composites visible screen elements at the scene canvas size and encodes the bare canvas otherwise', async () => {
    const backEnd = fakeBackEnd({ totalFrames: 4 });
    const encoded: [HTMLCanvasElement, string][] = [];
    const drawn: string[] = [];
    const fakeContext = {
      drawImage: () => drawn.push('scene'),
      save() {}, restore() {}, translate() {}, rotate() {}, scale() {}, beginPath() {}, rect() {}, clip() {},
      measureText: (s: string) => ({ width: s.length * 10 }),
      strokeText() {},
      fillText: (s: string) => drawn.push(`text ${s}`),
    };
    const created: HTMLCanvasElement[] = [];
    const h = setup(backEnd, {
      encodeCanvas: async (canvas, type) => {
        encoded.push([canvas, type]);
        return new Blob(['x'], { type });
      },
      createCanvas: (width, height) => {
        const canvas = { width, height, getContext: () => fakeContext } as unknown as HTMLCanvasElement;
        created.push(canvas);
        return canvas;
      },
    });
    Object.assign(h.viewer.scene.canvas, { width: 640, height: 360 });
    h.screenTracks.push({ id: 'screen-1', name: 'S', visible: true, locked: false, clips: [{ id: 'screen-clip-1', trackId: 'screen-1', name: 'Hi', start: 1, duration: 0.5, visible: true, ...newScreenElementFields({ type: 'text', name: 'Hi' }) }] });
    await h.orchestrator.requestExport();
    const sceneCanvas = h.viewer.scene.canvas;
    expect(encoded.map(([canvas]) => canvas === sceneCanvas)).toEqual([true, true, false, false]);
    expect(created.map((c) => [c.width, c.height])).toEqual([[640, 360], [640, 360]]);
    expect(drawn).toEqual(['scene', 'text Hi', 'scene', 'text Hi']);
  });

  it('fails the export when the encoder yields nothing', async () => {
    const backEnd = fakeBackEnd();
    const h = setup(backEnd, { encodeCanvas: async () => null });
    await h.orchestrator.requestExport();
    expect(h.statuses.at(-1)).toBe('Export failed: Failed to encode export frame');
    expect(names(backEnd.calls)).toEqual(['begin_frame_export', 'discard_frame_export']);
  });
});
