// The project thumbnail: the scene at the first keyframe, once the globe has
// settled, with the on-screen elements visible then, as a small JPEG data URL.

import type { CameraKeyframe, ProjectAsset, TimelineClip, TimelineTrack } from "../../model/project/projectTypes";

export const THUMBNAIL_MAX_WIDTH = 360;
export const THUMBNAIL_QUALITY = 0.78;
const SETTLE_LIMIT_MS = 3600;
const SETTLE_RELAXED_AFTER_MS = 1400;

/** The parts of a 2D canvas the capture uses. */
export interface ThumbnailCanvas<Ctx extends ThumbnailContext = ThumbnailContext> {
  width: number;
  height: number;
  getContext(kind: "2d", options: { alpha: false }): Ctx | null;
  toDataURL(type: string, quality: number): string;
}
export interface ThumbnailContext {
  drawImage(image: unknown, x: number, y: number, width: number, height: number): void;
}

/** The track, clip, asset and context types are the screen compositor's own. */
export interface ThumbnailCaptureDeps<
  Track = TimelineTrack,
  Clip = TimelineClip,
  Asset = ProjectAsset,
  Ctx extends ThumbnailContext = ThumbnailContext,
> {
  keyframes: CameraKeyframe[];
  screenTracks: Track[];
  assets: Asset[];
  getCurrentTimelineTime(): number;
  setExportSceneAtTime(seconds: number): void;
  requestRender(): void;
  getPendingGlobeTileLoads(): number;
  /** The scene's canvas, with its drawing-buffer size. */
  getSceneCanvas(): { width: number; height: number } | null;
  /** The CSS width of the element "sceneCanvas", 0 when it has none. */
  getSceneCanvasCssWidth(): number;
  devicePixelRatio(): number;
  createCanvas(width: number, height: number): ThumbnailCanvas<Ctx>;
  visibleScreenClipsAt(tracks: Track[], seconds: number): Clip[];
  composeScreenElements(
    context: Ctx,
    clips: Clip[],
    assets: Asset[],
    seconds: number,
    width: number,
    height: number,
    pixelScale: number,
  ): Promise<unknown>;
  nextFrame(): Promise<unknown>;
  delay(ms: number): Promise<unknown>;
  now(): number;
}

async function waitForGlobeToSettle(deps: Pick<ThumbnailCaptureDeps, "now" | "requestRender" | "nextFrame" | "getPendingGlobeTileLoads" | "delay">): Promise<void> {
  const start = deps.now();
  deps.requestRender();
  let quiet = 0;
  while (deps.now() - start < SETTLE_LIMIT_MS) {
    await deps.nextFrame();
    deps.requestRender();
    const pending = deps.getPendingGlobeTileLoads();
    if (pending === 0) {
      quiet += 1;
      if (quiet >= 3) break;
    } else if (deps.now() - start > SETTLE_RELAXED_AFTER_MS && pending <= 2) {
      // After a while a few slow tiles no longer hold the picture back.
      quiet += 1;
      if (quiet >= 4) break;
    } else {
      quiet = 0;
    }
  }
  await deps.delay(80);
  deps.requestRender();
  await deps.nextFrame();
}

export function projectThumbnailCapture<Track, Clip, Asset, Ctx extends ThumbnailContext>(deps: ThumbnailCaptureDeps<Track, Clip, Asset, Ctx>) {
  return async function captureProjectThumbnail(): Promise<string | undefined> {
    deps.keyframes.sort((a, b) => a.time - b.time);
    const time = deps.keyframes[0]?.time ?? 0;
    const playhead = deps.getCurrentTimelineTime();
    try {
      deps.setExportSceneAtTime(time);
      await waitForGlobeToSettle(deps);
      const scene = deps.getSceneCanvas();
      if (!scene || scene.width === 0 || scene.height === 0) return undefined;
      const width = Math.round(Math.min(THUMBNAIL_MAX_WIDTH, scene.width));
      const height = Math.max(1, Math.round(width / (scene.width / scene.height)));
      const canvas = deps.createCanvas(width, height);
      const context = canvas.getContext("2d", { alpha: false });
      if (!context) return undefined;
      context.drawImage(scene, 0, 0, width, height);
      const clips = deps.visibleScreenClipsAt(deps.screenTracks, time);
      if (clips.length > 0) {
        const cssWidth = deps.getSceneCanvasCssWidth();
        const canvasScale = cssWidth > 0 ? scene.width / cssWidth : Math.max(1, deps.devicePixelRatio());
        await deps.composeScreenElements(context, clips, deps.assets, time, width, height, canvasScale * (width / scene.width));
      }
      return canvas.toDataURL("image/jpeg", THUMBNAIL_QUALITY);
    } finally {
      if (Math.abs(playhead - time) > 0.001) {
        deps.setExportSceneAtTime(playhead);
        deps.requestRender();
      }
    }
  };
}
