// Shared by the scene benchmarks: times export frames in the scene test page
// (setExportSceneAtTime + renderFrame + a 1x1 read-back as GPU sync) and
// summarises the times.

/** Milliseconds of each of `frames` export frames at `fps`, after `warmUp` untimed ones. */
export function timeExportFrames(page, { frames, fps, warmUp = 0 }) {
  return page.evaluate(
    async ({ frames, fps, warmUp }) => {
      const s = window.__scene;
      const gl = s.viewer.scene.context._gl;
      const pixel = new Uint8Array(4);
      for (let i = 0; i < warmUp; i += 1) {
        s.runtime.setExportSceneAtTime((i % frames) / fps);
        await s.runtime.renderFrame();
      }
      const out = [];
      for (let i = 0; i < frames; i += 1) {
        const start = performance.now();
        s.runtime.setExportSceneAtTime(i / fps);
        await s.runtime.renderFrame();
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
        out.push(performance.now() - start);
      }
      return out;
    },
    { frames, fps, warmUp },
  );
}

/** Mean, median and 95th percentile of frame times, rounded to 0.1 ms. */
export function summariseFrameTimes(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return {
    meanMs: +(times.reduce((a, b) => a + b, 0) / times.length).toFixed(1),
    medianMs: +at(0.5).toFixed(1),
    p95Ms: +at(0.95).toFixed(1),
    maxMs: +sorted.at(-1).toFixed(1),
  };
}
