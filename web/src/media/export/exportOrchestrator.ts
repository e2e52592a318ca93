// The export frame loop: prepares the globe scene for off-line rendering,
// opens a frame-export session in the back end, then for every frame sets the
// scene to the frame's time, renders, captures, composites the visible
// on-screen elements and sends the encoded frame; finishes or discards the
// session and puts the scene back as it was.
import type * as CesiumTypes from 'cesium';
import { invokeCommand as bridgeInvokeCommand, invokeCommandRaw as bridgeInvokeCommandRaw, type RawHeaders } from '../../bridge';
import type { ExportAudioClip, ExportSettings } from '../../model/export/exportTypes';
import type { TimelineTrack } from '../../model/timeline/timelineModel';
import { composeScreenElements, visibleScreenClipsAt, type ScreenAsset } from '../screen/compositor';
import type { ScreenClip } from '../../model/screen/screenElements';
import { errorText } from '../../bridge/errorText';

export const EXPORT_CANCELED = 'Export canceled';
const MiB = 1_048_576;

export interface ExportJob {
  settings: ExportSettings;
  keyframes: unknown[];
  overlayTracks: unknown[];
  screenTracks: unknown[];
  audioClips: ExportAudioClip[];
  duration: number;
  capturedAt: string;
}

export interface FrameExportSession {
  framesDir: string;
  outputPath: string;
  totalFrames: number;
  frameExtension: string;
  streaming: boolean;
  sessionId: string;
}

export interface ExportResult {
  path: string;
  message: string;
  elapsedMs: number;
}

/** The viewer as far as the export touches it. */
export interface ExportViewer {
  resolutionScale: number;
  clock: { shouldAnimate: boolean; currentTime: CesiumTypes.JulianDate };
  scene: {
    canvas: HTMLCanvasElement;
    requestRender(): void;
    globe?: { tileCacheSize?: number; preloadAncestors?: boolean; preloadSiblings?: boolean } | null;
  };
  resize(): void;
  forceResize(): void;
}

export interface ExportTileset {
  cacheBytes?: number;
  maximumCacheOverflowBytes?: number;
}

export interface ExportSceneState {
  viewerResolutionScale: number;
  sceneCanvasStyle?: Record<SizeProperty, string>;
  globeTileCacheSize?: number;
  globePreloadAncestors?: boolean;
  globePreloadSiblings?: boolean;
  tilesetCacheBytes?: number;
  tilesetMaximumCacheOverflowBytes?: number;
  clockShouldAnimate: boolean;
  clockCurrentTime: CesiumTypes.JulianDate;
  exportStartTime: CesiumTypes.JulianDate;
}

const SIZE_PROPERTIES = ['width', 'height', 'minWidth', 'minHeight', 'maxWidth', 'maxHeight'] as const;
type SizeProperty = (typeof SIZE_PROPERTIES)[number];

export interface ExportOrchestratorDeps {
  getSettings: () => ExportSettings;
  getKeyframes: () => unknown[];
  getOverlayTracks: () => unknown[];
  getScreenTracks: () => TimelineTrack<ScreenClip>[];
  getAudioClips: () => ExportAudioClip[];
  getAssets: () => ScreenAsset[];
  getDuration: () => number;
  getStatusPrefix: (settings: ExportSettings) => string;
  getViewer: () => ExportViewer;
  getOsmBuildings: () => ExportTileset | null | undefined;
  setExportClockTime: (state: ExportSceneState, t: number) => void;
  setExportSceneAtTime: (t: number) => void;
  renderFrame: () => Promise<void>;
  hasActiveWeatherEffect: (t: number) => boolean;
  setExporting: (flag: boolean) => void;
  setProgress: (value: number, title: string, detail: string) => void;
  setStatus: (text: string) => void;
  onComplete: (result: ExportResult) => void;
  // Seams with the page's defaults; tests replace them.
  invokeCommand?: <T = unknown>(name: string, args?: Record<string, unknown>) => Promise<T>;
  invokeCommandRaw?: <T = unknown>(name: string, bytes: Uint8Array, headers?: RawHeaders) => Promise<T>;
  document?: Document;
  now?: () => number;
  capturedAt?: () => string;
  log?: (message: string, detail?: unknown) => void;
  info?: (message: string, detail?: unknown) => void;
  wait?: (ms: number) => Promise<void>;
  encodeCanvas?: (canvas: HTMLCanvasElement, type: string, quality?: number) => Promise<Blob | null>;
  createCanvas?: (width: number, height: number) => HTMLCanvasElement;
}

const errorMessage = (error: unknown) => errorText(error);

function canceledError(): Error {
  return new Error(EXPORT_CANCELED);
}

export function frameImageType(settings: Pick<ExportSettings, 'format' | 'frameFormat'>): { type: string; quality?: number } {
  return settings.format === 'png-sequence' || settings.frameFormat === 'png' ? { type: 'image/png' } : { type: 'image/jpeg', quality: 0.92 };
}

export const progressStride = (fps: number) => Math.max(1, Math.floor(fps / 2));

function blobToDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' && reader.result ? resolve(reader.result) : reject(new Error('Failed to read encoded frame')));
    reader.onerror = () => reject(new Error('Failed to read encoded frame'));
    reader.readAsDataURL(blob);
  });
}

export function exportOrchestrator(deps: ExportOrchestratorDeps) {
  const invoke = deps.invokeCommand ?? bridgeInvokeCommand;
  const invokeRaw = deps.invokeCommandRaw ?? bridgeInvokeCommandRaw;
  const doc = () => deps.document ?? document;
  const now = deps.now ?? (() => performance.now());
  const log = deps.log ?? ((message: string, detail?: unknown) => console.warn(message, detail ?? ''));
  const info = deps.info ?? ((message: string, detail?: unknown) => console.info(message, detail ?? ''));
  const wait = deps.wait ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
  const capturedAt = deps.capturedAt ?? (() => (typeof Cesium !== 'undefined' ? Cesium.JulianDate.toIso8601(Cesium.JulianDate.now()) : new Date().toISOString()));
  const encodeCanvas =
    deps.encodeCanvas ?? ((canvas: HTMLCanvasElement, type: string, quality?: number) => new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, type, quality)));
  const createCanvas =
    deps.createCanvas ??
    ((width: number, height: number) => {
      const canvas = doc().createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      return canvas;
    });

  let cancelRequested = false;
  let cancelInProgress = false;
  let rawTransportUsable = true;

  // The export this orchestrator runs; the studio's flag follows it through setExporting.
  let exporting = false;
  const setExporting = (flag: boolean) => {
    exporting = flag;
    deps.setExporting(flag);
  };
  const checkCancel = () => {
    if (cancelRequested) throw canceledError();
  };
  const devicePixelRatio = () => Math.max(1, doc().defaultView?.devicePixelRatio || 1);

  function prepareScene(settings: ExportSettings): ExportSceneState {
    const viewer = deps.getViewer();
    const globe = viewer.scene.globe;
    const tileset = deps.getOsmBuildings();
    const element = doc().getElementById('sceneCanvas');
    const state: ExportSceneState = {
      viewerResolutionScale: viewer.resolutionScale,
      clockShouldAnimate: viewer.clock.shouldAnimate,
      clockCurrentTime: viewer.clock.currentTime.clone(),
      exportStartTime: viewer.clock.currentTime.clone(),
    };
    if (element) state.sceneCanvasStyle = Object.fromEntries(SIZE_PROPERTIES.map((p) => [p, element.style[p]])) as Record<SizeProperty, string>;
    if (globe) {
      state.globeTileCacheSize = globe.tileCacheSize;
      state.globePreloadAncestors = globe.preloadAncestors;
      state.globePreloadSiblings = globe.preloadSiblings;
    }
    if (tileset) {
      state.tilesetCacheBytes = tileset.cacheBytes;
      state.tilesetMaximumCacheOverflowBytes = tileset.maximumCacheOverflowBytes;
    }

    viewer.clock.shouldAnimate = false;
    if (globe) {
      globe.tileCacheSize = Math.min(globe.tileCacheSize ?? 2600, 900);
      globe.preloadAncestors = false;
      globe.preloadSiblings = false;
    }
    if (tileset) {
      tileset.cacheBytes = Math.min(tileset.cacheBytes ?? 1024 * MiB, 384 * MiB);
      tileset.maximumCacheOverflowBytes = Math.min(tileset.maximumCacheOverflowBytes ?? 512 * MiB, 128 * MiB);
    }
    const [w, h] = settings.resolution.split('x').map(Number);
    if (element && Number.isFinite(w) && w > 0 && Number.isFinite(h) && h > 0) {
      const r = devicePixelRatio();
      element.style.width = `${w / r}px`;
      element.style.height = `${h / r}px`;
      for (const p of ['minWidth', 'minHeight', 'maxWidth', 'maxHeight'] as const) element.style[p] = '';
      viewer.resolutionScale = 1;
      viewer.resize();
      viewer.forceResize();
      viewer.scene.requestRender();
    }
    return state;
  }

  function restoreScene(state: ExportSceneState) {
    const viewer = deps.getViewer();
    const globe = viewer.scene.globe;
    if (globe) {
      if (state.globeTileCacheSize !== undefined) globe.tileCacheSize = state.globeTileCacheSize;
      if (state.globePreloadAncestors !== undefined) globe.preloadAncestors = state.globePreloadAncestors;
      if (state.globePreloadSiblings !== undefined) globe.preloadSiblings = state.globePreloadSiblings;
    }
    viewer.resolutionScale = state.viewerResolutionScale;
    const element = doc().getElementById('sceneCanvas');
    if (element && state.sceneCanvasStyle) {
      for (const p of SIZE_PROPERTIES) element.style[p] = state.sceneCanvasStyle[p];
      viewer.resize();
      viewer.forceResize();
      viewer.scene.requestRender();
    }
    viewer.clock.currentTime = state.clockCurrentTime.clone();
    viewer.clock.shouldAnimate = state.clockShouldAnimate;
    const tileset = deps.getOsmBuildings();
    if (tileset) {
      if (state.tilesetCacheBytes !== undefined) tileset.cacheBytes = state.tilesetCacheBytes;
      if (state.tilesetMaximumCacheOverflowBytes !== undefined) tileset.maximumCacheOverflowBytes = state.tilesetMaximumCacheOverflowBytes;
    }
  }

  async function captureFrame(settings: ExportSettings, t: number): Promise<Blob> {
    const { type, quality } = frameImageType(settings);
    const sceneCanvas = deps.getViewer().scene.canvas;
    const clips = visibleScreenClipsAt(deps.getScreenTracks(), t);
    if (clips.length === 0) {
      const blob = await encodeCanvas(sceneCanvas, type, quality);
      if (!blob) throw new Error('Failed to encode export frame');
      return blob;
    }
    const canvas = createCanvas(sceneCanvas.width, sceneCanvas.height);
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('Failed to create export compositor');
    ctx.drawImage(sceneCanvas, 0, 0);
    const cssWidth = doc().getElementById('sceneCanvas')?.getBoundingClientRect().width ?? 0;
    const scale = cssWidth > 0 ? sceneCanvas.width / cssWidth : devicePixelRatio();
    await composeScreenElements(ctx, clips, deps.getAssets(), t, sceneCanvas.width, sceneCanvas.height, scale);
    const blob = await encodeCanvas(canvas, type, quality);
    if (!blob) throw new Error('Failed to encode composed export frame');
    return blob;
  }

  async function sendFrame(session: FrameExportSession, index: number, blob: Blob): Promise<void> {
    checkCancel();
    const headers: RawHeaders = { 'frames-dir': session.framesDir, 'frame-index': String(index), 'frame-ext': session.frameExtension };
    if (session.streaming) {
      const bytes = new Uint8Array(await blob.arrayBuffer());
      await invokeRaw('write_export_frame_bytes', bytes, { ...headers, 'session-id': session.sessionId, streaming: '1' });
      return;
    }
    if (rawTransportUsable) {
      try {
        await invokeRaw('write_export_frame_bytes', new Uint8Array(await blob.arrayBuffer()), headers);
        return;
      } catch (error) {
        // A cancel is not a transport failure: it ends the export instead.
        if (cancelRequested || errorMessage(error).includes(EXPORT_CANCELED)) throw error;
        rawTransportUsable = false;
        log('Binary export frame write failed, falling back to data URL', error);
      }
    }
    const dataUrl = await blobToDataUrl(blob);
    await invoke('write_export_frame', {
      request: { framesDir: session.framesDir, frameIndex: index, frameExtension: session.frameExtension, dataUrl },
    });
  }

  async function requestExport(): Promise<void> {
    if (exporting) return;
    const started = now();
    const settings = deps.getSettings();
    const job: ExportJob = {
      settings,
      keyframes: deps.getKeyframes(),
      overlayTracks: deps.getOverlayTracks(),
      screenTracks: deps.getScreenTracks(),
      audioClips: deps.getAudioClips(),
      duration: deps.getDuration(),
      capturedAt: capturedAt(),
    };
    cancelRequested = false;
    deps.setStatus(deps.getStatusPrefix(settings));
    setExporting(true);

    let sceneState: ExportSceneState | null = null;
    let session: FrameExportSession | null = null;
    let pendingWrite: Promise<void> | null = null;
    let result: ExportResult | null = null;
    try {
      sceneState = prepareScene(settings);
      session = await invoke<FrameExportSession>('begin_frame_export', { request: { job } });
      const total = session.totalFrames;
      deps.setProgress(0, 'Preparing timeline', session.streaming ? `${total} frames will stream to ffmpeg` : `${total} frames queued`);
      const fps = settings.fps;
      const stride = progressStride(fps);
      for (let n = 0; n < total; n += 1) {
        const t = n / fps;
        checkCancel();
        deps.setExportClockTime(sceneState, t);
        deps.setExportSceneAtTime(t);
        await deps.renderFrame();
        checkCancel();
        const blob = await captureFrame(settings, t);
        if (pendingWrite) {
          const previous = pendingWrite;
          pendingWrite = null;
          await previous;
        }
        const write = sendFrame(session, n, blob);
        // Observed at once so that a failure never goes unhandled; awaited before the next write.
        write.catch(() => {});
        pendingWrite = write;
        checkCancel();
        if (n % stride === 0 || n === total - 1) {
          deps.setProgress((n + 1) / total, session.streaming ? 'Streaming frames to ffmpeg' : 'Rendering Cesium frames', `${n + 1} / ${total}`);
        }
        await wait(0);
        if (deps.hasActiveWeatherEffect(t)) await wait(12);
      }
      if (pendingWrite) {
        const previous = pendingWrite;
        pendingWrite = null;
        await previous;
      }
      checkCancel();
      if (session.streaming) {
        deps.setStatus('Finalizing video');
        deps.setProgress(1, 'Finalizing video', 'Closing ffmpeg stream and writing the final file');
      } else {
        deps.setStatus('Encoding video with ffmpeg');
        deps.setProgress(1, 'Encoding video', 'ffmpeg is writing the final file');
      }
      const finished = await invoke<{ path: string; message: string }>('finish_frame_export', {
        request: { job, framesDir: session.framesDir, outputPath: session.outputPath, frameExtension: session.frameExtension },
      });
      // A cancel that reached the back end while it was finishing makes the
      // finish fail as canceled. Once the finish has succeeded the video is
      // whole and the user's: a cancel that came too late does not undo it.
      result = { ...finished, elapsedMs: Math.max(0, Math.round(now() - started)) };
      deps.setStatus(finished.message);
      deps.setProgress(1, 'Render complete', finished.path);
      info('Exported video', finished.path);
    } catch (error) {
      result = null;
      const message = errorMessage(error);
      // A write still in flight must land before the session's files are removed.
      if (pendingWrite) await pendingWrite.catch(() => {});
      if (cancelRequested || message.includes(EXPORT_CANCELED)) {
        deps.setStatus(EXPORT_CANCELED);
        deps.setProgress(0, EXPORT_CANCELED, 'Temporary frames removed');
        if (session) await discard(session);
      } else {
        if (session) await discard(session);
        deps.setStatus(`Export failed: ${message.slice(0, 120)}`);
        log('Export failed', { message, job });
      }
    } finally {
      if (sceneState) restoreScene(sceneState);
      setExporting(false);
    }
    if (result) {
      const complete = result;
      await wait(160);
      deps.onComplete(complete);
    }
  }

  async function discard(session: FrameExportSession) {
    try {
      await invoke('discard_frame_export', { request: { framesDir: session.framesDir, outputPath: session.outputPath } });
    } catch (error) {
      log('Failed to discard export session', error);
    }
  }

  async function cancelExport(progress: number): Promise<void> {
    if (!exporting || cancelInProgress) return;
    cancelRequested = true;
    cancelInProgress = true;
    deps.setStatus('Canceling export...');
    deps.setProgress(progress, 'Canceling export', 'Stopping renderer and encoder');
    try {
      await invoke('cancel_frame_export', {});
    } catch (error) {
      log('Cancel export failed', error);
    } finally {
      cancelInProgress = false;
    }
  }

  return { requestExport, cancelExport, isRawTransportUsable: () => rawTransportUsable };
}

export type ExportOrchestrator = ReturnType<typeof exportOrchestrator>;
