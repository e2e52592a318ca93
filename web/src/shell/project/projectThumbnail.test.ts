import { describe, expect, it, vi } from "vitest";
import { projectThumbnailCapture, type ThumbnailCaptureDeps } from "./projectThumbnail";
import type { CameraKeyframe } from "../../model/project/projectTypes";

const keyframe = (id: string, time: number) => ({ id, time }) as CameraKeyframe;

/** A scene whose clock advances 16 ms per frame and whose tile loads follow a script. */
function scene(options: { pendingPerFrame?: number[]; canvas?: { width: number; height: number }; clips?: number } = {}) {
  let clock = 0;
  let frame = 0;
  const pending = options.pendingPerFrame ?? [];
  const drawn: unknown[][] = [];
  const sceneTimes: number[] = [];
  const deps: ThumbnailCaptureDeps = {
    keyframes: [keyframe("b", 6), keyframe("a", 4)],
    screenTracks: [],
    assets: [],
    getCurrentTimelineTime: () => 9,
    setExportSceneAtTime: (seconds) => void sceneTimes.push(seconds),
    requestRender: vi.fn(),
    getPendingGlobeTileLoads: () => pending[Math.min(frame, pending.length - 1)] ?? 0,
    getSceneCanvas: () => options.canvas ?? { width: 1280, height: 720 },
    getSceneCanvasCssWidth: () => 640,
    devicePixelRatio: () => 1,
    createCanvas: (width, height) => ({
      width,
      height,
      getContext: () => ({ drawImage: (...args: unknown[]) => void drawn.push(args) }),
      toDataURL: (type, quality) => `data:${type};q=${quality};${width}x${height}`,
    }),
    visibleScreenClipsAt: vi.fn((_tracks, _t) => Array.from({ length: options.clips ?? 0 }, (_, i) => ({ id: `screen-clip-${i}` }))),
    composeScreenElements: vi.fn(async () => undefined),
    nextFrame: async () => {
      frame += 1;
      clock += 16;
    },
    delay: async (ms) => void (clock += ms),
    now: () => clock,
  };
  return { deps, drawn, sceneTimes, frames: () => frame, clock: () => clock };
}

describe("project thumbnail", () => {
  it("shows the first keyframe's scene at most 360 pixels wide and returns the playhead", async () => {
    const s = scene({ clips: 1 });
    const thumbnail = await projectThumbnailCapture(s.deps)();
    expect(thumbnail).toBe("data:image/jpeg;q=0.78;360x203");
    expect(s.deps.keyframes.map((k) => k.id)).toEqual(["a", "b"]);
    expect(s.sceneTimes).toEqual([4, 9]);
    // Two drawing-buffer pixels per CSS pixel, scaled down to the thumbnail.
    expect(s.deps.composeScreenElements).toHaveBeenCalledWith(expect.anything(), [{ id: "screen-clip-0" }], [], 4, 360, 203, 2 * (360 / 1280));
  });

  it.each([
    ["a quiet globe", [0], 3 + 1],
    ["tiles that finish on frame 4", [4, 4, 4, 4, 0], 6 + 1],
    ["two slow tiles, 1.4 s and four frames", [2], 91 + 1],
    ["many tiles that never finish", [50], 225 + 1],
  ])("waits for %s", async (_case, pending, frames) => {
    const s = scene({ pendingPerFrame: pending });
    await projectThumbnailCapture(s.deps)();
    expect(s.frames()).toBe(frames);
  });

  it("gives nothing for an empty canvas and still returns the playhead", async () => {
    const s = scene({ canvas: { width: 0, height: 0 } });
    expect(await projectThumbnailCapture(s.deps)()).toBeUndefined();
    expect(s.sceneTimes).toEqual([4, 9]);
  });
});
