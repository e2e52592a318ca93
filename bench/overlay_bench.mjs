// Overlay benchmark in headless Chromium (software WebGL): the time of one
// export frame (setExportSceneAtTime + renderFrame + a 1x1 read-back as GPU
// sync) at 1280x720 with no overlay, with a 10,000-vertex route trace and with
// 20 animated area clips, in one run, and the ratios to the frame without
// overlays. Goal: overlays add no more than 25% to a frame.
// Run: node bench/overlay_bench.mjs   (prints one JSON object per case, then the ratios)
import { launchBrowser, openGuardedPage } from '../tests/e2e/harness.mjs';
import { startScenePageServer, unreachableOrigin, waitForScene, settleGlobe } from '../tests/mocks/scene-page-server.mjs';
import { summariseFrameTimes, timeExportFrames } from './frame_timing.mjs';

const FRAMES = 90;
const FPS = 30;
const DURATION = FRAMES / FPS;

/** A wandering 10,000-vertex line across central Asia. */
function longRoute() {
  const coordinates = [];
  for (let i = 0; i < 10_000; i += 1) {
    const u = i / 9_999;
    coordinates.push([75 + 40 * u, 35 + 6 * Math.sin(u * 20) + 0.3 * Math.sin(u * 900)]);
  }
  return JSON.stringify({ type: 'Feature', properties: { name: 'Route' }, geometry: { type: 'LineString', coordinates } });
}

/** 20 small squares in a grid over the same region. */
function areas() {
  const presets = ['area-breathe', 'area-ripple', 'area-boundary-flow', 'area-center-glow'];
  return Array.from({ length: 20 }, (_, i) => {
    const lon = 78 + (i % 5) * 7;
    const lat = 28 + Math.floor(i / 5) * 5;
    const ring = [[lon, lat], [lon + 5, lat], [lon + 5, lat + 3.5], [lon, lat + 3.5], [lon, lat]];
    return {
      text: JSON.stringify({ type: 'Feature', properties: { name: `Area ${i + 1}` }, geometry: { type: 'Polygon', coordinates: [ring] } }),
      animation: { preset: presets[i % presets.length], speed: 1, intensity: 0.8 },
    };
  });
}

async function measure(page, label) {
  // Warm-up: ground primitives and shaders build over the first frames.
  const times = await timeExportFrames(page, { frames: FRAMES, fps: FPS, warmUp: 20 });
  return { bench: 'overlay export frame (setExportSceneAtTime + renderFrame + 1x1 read-back)', case: label, size: '1280x720', frames: FRAMES, ...summariseFrameTimes(times) };
}

async function setClips(page, clips) {
  await page.evaluate(
    async ({ clips, duration }) => {
      const s = window.__scene;
      s.overlays.clearAllOverlayEntities();
      s.overlayTracks[0].clips.length = 0;
      s.assets.length = 0;
      clips.forEach(({ text, fields }, i) => {
        s.assets.push({ id: `a${i}`, kind: 'geojson', name: `a${i}.geojson`, sourceText: text });
        s.overlayTracks[0].clips.push({ id: `c${i}`, assetId: `a${i}`, trackId: 'overlay-1', name: `c${i}`, start: 0, duration, visible: true, ...fields });
      });
      await Promise.all(s.overlayTracks[0].clips.map((clip) => s.overlays.createOverlayEntitiesForClip(clip)));
    },
    { clips, duration: DURATION },
  );
}

const dead = await unreachableOrigin();
const names = ['arcgisOnline', 'arcgisElevation', 'cesiumIonApi', 'cesiumIonAssets', 'geovisEarthTiles', 'geovisEarthLabelTiles', 'gaodeTiles', 'maptiler', 'openStreetMap'];
const endpoints = Object.fromEntries(names.map((name) => [name, dead]));
const browser = await launchBrowser();
const server = await startScenePageServer({ endpoints });
try {
  const guarded = await openGuardedPage(browser, { viewport: { width: 1280, height: 720 } });
  const { page } = guarded;
  await page.goto(server.url, { timeout: 180_000 });
  await waitForScene(page);
  await page.evaluate(async (duration) => {
    const s = window.__scene;
    await s.sources.setBaseImagerySource('arcgis-world-imagery');
    s.state.baseDuration = duration;
    s.keyframeList.push({ id: 'k0', name: 'Shot 1', time: 0, lon: 95, lat: 34, height: 5_000_000, heading: 0, pitch: -90, roll: 0, easing: 'easeInOutCubic', hold: 0, transition: 'smooth' });
    s.runtime.setExportSceneAtTime(0);
  }, DURATION);
  await settleGlobe(page, { timeoutMs: 120_000 });

  const results = [];
  results.push(await measure(page, 'no overlay'));
  await setClips(page, [
    { text: longRoute(), fields: { style: { stroke: '#ff8f70', width: 5, opacity: 90, lineShadow: true }, animation: { preset: 'route-trace', speed: 1, intensity: 0.65 } } },
  ]);
  results.push(await measure(page, '10,000-vertex route trace'));
  await setClips(
    page,
    areas().map(({ text, animation }) => ({ text, fields: { style: { stroke: '#55dce1', fill: '#2b9ba0', width: 2, opacity: 78, fillOpacity: 40 }, animation } })),
  );
  results.push(await measure(page, '20 animated area clips'));
  for (const result of results) console.log(JSON.stringify(result));
  const base = results[0].meanMs;
  console.log(
    JSON.stringify({
      bench: 'overlay frame ratios (mean, to no overlay; goal <= 1.25)',
      routeTrace: +(results[1].meanMs / base).toFixed(2),
      animatedAreas: +(results[2].meanMs / base).toFixed(2),
    }),
  );
  await guarded.context.close();
} finally {
  await server.close();
  await browser.close();
}
