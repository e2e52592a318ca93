// Scene benchmark in headless Chromium (software WebGL): the time of one export
// frame (setExportSceneAtTime + renderFrame + a 1x1 read-back as GPU sync) at
// 1280x720 over a 300-frame flight, with the lightweight test settings and with
// the product's settings, and the camera-path sampler's cost per call.
// Run: node bench/scene_bench.mjs   (prints one JSON object per measurement)
import { launchBrowser, openGuardedPage } from '../tests/e2e/harness.mjs';
import { startScenePageServer, unreachableOrigin, waitForScene, settleGlobe } from '../tests/mocks/scene-page-server.mjs';
import { summariseFrameTimes, timeExportFrames } from './frame_timing.mjs';

const FRAMES = 300;
const FPS = 30;

const FLIGHT = [
  { time: 0, lon: 2.35, lat: 48.85, height: 2_000_000, heading: 0, pitch: -70, roll: 0 },
  { time: 4, lon: 12.5, lat: 41.9, height: 600_000, heading: 40, pitch: -50, roll: 0, transition: 'smooth' },
  { time: 7, lon: 23.7, lat: 37.98, height: 250_000, heading: 120, pitch: -35, roll: 2, transition: 'flyTo' },
  { time: 10, lon: 31.2, lat: 30.0, height: 1_200_000, heading: 180, pitch: -80, roll: 0, transition: 'smooth' },
];

async function frameBench(browser, endpoints, lightweight) {
  const server = await startScenePageServer({ endpoints, lightweight });
  const guarded = await openGuardedPage(browser, { viewport: { width: 1280, height: 720 } });
  try {
    const { page } = guarded;
    await page.goto(server.url, { timeout: 180_000 });
    await waitForScene(page);
    await page.evaluate(async (flight) => {
      const s = window.__scene;
      // Every service is unreachable here: the globe falls back to the bundled imagery.
      await s.sources.setBaseImagerySource('arcgis-world-imagery');
      s.state.baseDuration = 10;
      for (const [i, key] of flight.entries()) {
        s.keyframeList.push({ id: `k${i}`, name: `Shot ${i + 1}`, easing: 'easeInOutCubic', hold: 0, transition: 'smooth', ...key });
      }
      s.runtime.setExportSceneAtTime(0);
    }, FLIGHT);
    await settleGlobe(page, { timeoutMs: 120_000 });
    const times = await timeExportFrames(page, { frames: FRAMES, fps: FPS });
    return {
      bench: 'export frame (setExportSceneAtTime + renderFrame + 1x1 read-back)',
      settings: lightweight ? 'lightweight (no MSAA, no atmosphere, sky or fog)' : 'product (MSAA 4, HDR, atmosphere)',
      size: '1280x720',
      frames: FRAMES,
      ...summariseFrameTimes(times),
    };
  } finally {
    await guarded.context.close();
    await server.close();
  }
}

async function samplerBench(browser, endpoints) {
  const server = await startScenePageServer({ endpoints });
  const guarded = await openGuardedPage(browser, { viewport: { width: 64, height: 48 } });
  try {
    const { page } = guarded;
    await page.goto(server.url, { timeout: 180_000 });
    await waitForScene(page);
    return await page.evaluate(() => {
      const { createCameraTimelineSampler, sampleCameraPath } = window.__scene;
      const path = (n) =>
        Array.from({ length: n }, (_, i) => ({
          id: `k${i}`, name: `k${i}`, time: i * 2, lon: i, lat: i / 2, height: 1000 + i * 10,
          heading: (i * 37) % 360, pitch: -30, roll: 0, easing: 'easeInOutCubic',
          hold: i % 3 === 0 ? 0.5 : 0, transition: ['smooth', 'flyTo', 'cut'][i % 3],
        }));
      const measure = (label, calls, body) => {
        let sink = 0;
        for (let i = 0; i < Math.min(calls, 2000); i += 1) sink += body(i).lon; // warm-up
        const start = performance.now();
        for (let i = 0; i < calls; i += 1) sink += body(i).lon;
        const ns = ((performance.now() - start) * 1e6) / calls;
        return { bench: 'camera-path sampler', case: label, calls, nsPerCall: +ns.toFixed(0), sink: Number.isFinite(sink) };
      };
      const results = [];
      for (const n of [20, 200]) {
        const keys = path(n);
        const end = keys.at(-1).time;
        const sampler = createCameraTimelineSampler(keys);
        results.push(measure(`${n} keys, reused sampler, increasing times`, 300_000, (i) => sampleCameraPath((i % 3000) * (end / 3000), keys, sampler)));
        results.push(measure(`${n} keys, fresh sampler per call`, n === 20 ? 50_000 : 5_000, (i) => sampleCameraPath((i % 300) * (end / 300), keys)));
      }
      return results;
    });
  } finally {
    await guarded.context.close();
    await server.close();
  }
}

const dead = await unreachableOrigin();
const names = ['arcgisOnline', 'arcgisElevation', 'cesiumIonApi', 'cesiumIonAssets', 'geovisEarthTiles', 'geovisEarthLabelTiles', 'gaodeTiles', 'maptiler', 'openStreetMap'];
const endpoints = Object.fromEntries(names.map((name) => [name, dead]));
const browser = await launchBrowser();
try {
  for (const result of await samplerBench(browser, endpoints)) console.log(JSON.stringify(result));
  console.log(JSON.stringify(await frameBench(browser, endpoints, true)));
  console.log(JSON.stringify(await frameBench(browser, endpoints, false)));
} finally {
  await browser.close();
}
