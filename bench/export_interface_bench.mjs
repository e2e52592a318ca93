// Export through the interface: a 300-frame 1280x720 flight to MP4 (render,
// capture, send to the back end, FFmpeg encoding) against the same
// render-and-capture loop with a back end that takes the frames and does
// nothing, in one run. Prints frames per second of both and the overhead of
// sending and encoding.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, missingPrerequisite, openGuardedPage, startTestHost } from '../tests/e2e/harness.mjs';
import { settleGlobe, unreachableOrigin, waitForScene } from '../tests/mocks/scene-page-server.mjs';
import { startExportPageServer } from '../web/src/pages/exportPageServer.mjs';

const FPS = 30;
const SECONDS = 10;
const RESOLUTION = '1280x720';

const missing = missingPrerequisite();
if (missing) {
  console.log(`export_interface_bench: skipped (${missing})`);
  process.exit(0);
}

const work = mkdtempSync(path.join(tmpdir(), 'vistaroam-export-bench-'));
const host = await startTestHost({ cwd: work });
const dead = await unreachableOrigin();
const names = ['arcgisOnline', 'arcgisElevation', 'cesiumIonApi', 'cesiumIonAssets', 'geovisEarthTiles', 'geovisEarthLabelTiles', 'gaodeTiles', 'maptiler', 'openStreetMap'];
const server = await startExportPageServer(host, { endpoints: Object.fromEntries(names.map((name) => [name, dead])) });
const browser = await launchBrowser();
try {
  const { page, context } = await openGuardedPage(browser, { viewport: { width: 1280, height: 720 } });
  await page.goto(server.url, { timeout: 180_000 });
  await waitForScene(page);
  const keyframes = [0, 5, 10].map((time, i) => ({
    id: `k${i}`, name: `K${i}`, time, lon: 100 + 8 * i, lat: 30 + 2 * i, height: 2_000_000 - 500_000 * i,
    heading: 20 * i, pitch: -60, roll: 0, easing: 'easeInOutCubic', hold: 0, transition: 'smooth',
  }));
  await page.evaluate(({ keyframes, seconds }) => {
    window.__export.setKeyframes(keyframes);
    window.__export.setBaseDuration(seconds);
    window.__export.scene.setCameraAtTime(0);
  }, { keyframes, seconds: SECONDS });
  await settleGlobe(page);

  const output = path.join(work, 'bench.mp4');
  const figures = await page.evaluate(async ({ resolution, fps, output }) => {
    const exp = window.__export;
    exp.setSettings({ resolution, fps, format: 'mp4-h264', frameFormat: 'jpeg', outputPath: output });
    const total = Math.round(fps * exp.scene.model.getTimelineDuration());
    // The loop alone: a back end that answers at once and keeps nothing.
    const idle = (frames, fps) =>
      exp.makeOrchestrator({
        getSettings: () => ({ ...exp.settingsController.readExportSettings(), fps }),
        invokeCommand: async (name) =>
          name === 'begin_frame_export'
            ? { framesDir: '', outputPath: '', totalFrames: frames, frameExtension: 'jpg', streaming: true, sessionId: 'bench' }
            : name === 'finish_frame_export' ? { path: '', message: 'Exported' } : null,
        invokeCommandRaw: async () => null,
        onComplete: () => {},
      });
    const time = async (run) => {
      const start = performance.now();
      await run();
      return performance.now() - start;
    };
    const pause = () => new Promise((resolve) => setTimeout(resolve, 400));
    // A coarse pass over the whole flight first, so that shaders and the
    // flight's tiles are loaded before either measured run; the loop alone is
    // measured before and after the full export, and their mean is compared.
    await idle(40, 4).requestExport();
    await pause();
    const loopBeforeMs = await time(() => idle(total, fps).requestExport());
    await pause();
    const fullMs = await time(() => exp.orchestrator.requestExport());
    await pause();
    const loopAfterMs = await time(() => idle(total, fps).requestExport());
    const loopMs = (loopBeforeMs + loopAfterMs) / 2;
    return { total, loopMs, loopBeforeMs, loopAfterMs, fullMs, completed: exp.record.completed.length, status: exp.record.statuses.at(-1) };
  }, { resolution: RESOLUTION, fps: FPS, output });
  await context.close();

  if (figures.completed !== 1) throw new Error(`export did not complete: ${figures.status}`);
  const frames = Number(execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v:0', '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0', output]).toString().trim());
  const loopFps = figures.total / (figures.loopMs / 1000);
  const fullFps = figures.total / (figures.fullMs / 1000);
  const overhead = figures.fullMs / figures.loopMs - 1;
  console.log(`export_interface_bench: ${figures.total} frames ${RESOLUTION} MP4 (${frames} encoded)`);
  console.log(`  render and capture alone : ${loopFps.toFixed(2)} fps (${figures.loopMs.toFixed(0)} ms; ${figures.loopBeforeMs.toFixed(0)} ms before, ${figures.loopAfterMs.toFixed(0)} ms after)`);
  console.log(`  full export to MP4       : ${fullFps.toFixed(2)} fps (${figures.fullMs.toFixed(0)} ms)`);
  console.log(`  sending and encoding add : ${(overhead * 100).toFixed(1)} % (goal: at most 10 %)`);
} finally {
  await browser.close();
  await server.close();
  await host.stop();
  rmSync(work, { recursive: true, force: true });
}
