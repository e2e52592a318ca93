// Place-label benchmark in headless Chromium: parsing a 120,000-line
// GeoNames-style pack, and one placement pass (filter, score order, greedy
// screen placement and drawing the chosen labels) over the built-in labels
// plus that pack, for several camera views. Goals: parsing under 1 s, a pass
// well inside the 180 ms update interval (under 20 ms).
// Run: node bench/place_labels_bench.mjs   (prints one JSON object per measurement)
import { launchBrowser, openGuardedPage } from '../tests/e2e/harness.mjs';
import { startScenePageServer, unreachableOrigin, waitForScene } from '../tests/mocks/scene-page-server.mjs';

const FEATURES = 120_000;
const VIEWS = [
  { lon: 10, lat: 48, height: 3_000_000 },
  { lon: 10, lat: 48, height: 800_000 },
  { lon: 116, lat: 38, height: 1_500_000 },
  { lon: -75, lat: 40, height: 300_000 },
  { lon: 0, lat: 20, height: 12_000_000 },
];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function main() {
  const origin = await unreachableOrigin();
  const names = ['arcgisOnline', 'arcgisElevation', 'cesiumIonApi', 'cesiumIonAssets', 'geovisEarthTiles', 'geovisEarthLabelTiles', 'gaodeTiles', 'maptiler', 'openStreetMap'];
  const endpoints = Object.fromEntries(names.map((name) => [name, origin]));
  const server = await startScenePageServer({ endpoints, lightweight: true });
  const browser = await launchBrowser();
  const guarded = await openGuardedPage(browser, { viewport: { width: 960, height: 540 } });
  try {
    const { page } = guarded;
    await page.goto(server.url, { timeout: 180_000 });
    await waitForScene(page);
    const result = await page.evaluate(
      async ({ count, views }) => {
        const formats = await import('/scene/labels/labelPackFormats.js');
        const catalogue = await import('/scene/labels/placeLabelCatalogue.js');
        const { vectorPlaceLabelRuntime } = await import('/scene/labels/vectorPlaceLabelRuntime.js');
        // A deterministic pack spread over the land-ish latitudes: towns, cities and peaks.
        let seed = 7;
        const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
        const lines = [];
        for (let i = 0; i < count; i += 1) {
          const landmark = i % 10 === 0;
          const row = new Array(19).fill('');
          row[0] = String(1_000_000 + i);
          row[1] = `Place ${i.toString(36)}`;
          row[4] = (random() * 120 - 55).toFixed(4);
          row[5] = (random() * 360 - 180).toFixed(4);
          row[6] = landmark ? 'T' : 'P';
          row[7] = landmark ? 'MT' : 'PPL';
          row[14] = landmark ? '' : String(Math.floor(10 ** (2 + random() * 5)));
          row[15] = landmark ? String(Math.floor(random() * 5000)) : '';
          lines.push(row.join('\t'));
        }
        const text = lines.join('\n');
        const parseStart = performance.now();
        const pack = formats.parseLabelPack('bench-cities.txt', text);
        const parseMs = performance.now() - parseStart;
        const features = [...catalogue.builtInPlaceLabels, ...pack];
        const viewer = window.__scene.viewer;
        const runtime = vectorPlaceLabelRuntime({
          viewer,
          getFeatures: () => features,
          getLevels: () => catalogue.defaultLabelLevels(),
          getSizeMultiplier: () => 1,
        });
        const look = ({ lon, lat, height }) =>
          viewer.camera.setView({ destination: Cesium.Cartesian3.fromDegrees(lon, lat, height), orientation: { heading: 0, pitch: -Math.PI / 2, roll: 0 } });
        look(views[0]);
        const firstStart = performance.now();
        runtime.enable(true);
        const firstMs = performance.now() - firstStart;
        const passes = [];
        for (let round = 0; round < 4; round += 1) {
          for (const view of views) {
            look(view);
            const start = performance.now();
            runtime.update(true);
            passes.push({ ms: performance.now() - start, placed: runtime.getPlacedLabels().length });
          }
        }
        return { parseMs, featureCount: pack.length, firstMs, passes };
      },
      { count: FEATURES, views: VIEWS },
    );
    const times = result.passes.map((pass) => pass.ms);
    console.log(JSON.stringify({ bench: 'label pack parse (GeoNames lines)', lines: FEATURES, features: result.featureCount, ms: +result.parseMs.toFixed(1), goalMs: 1000 }));
    console.log(
      JSON.stringify({
        bench: 'place-label placement pass (built-ins + pack, forced update incl. drawing)',
        features: result.featureCount + 51,
        firstPassMs: +result.firstMs.toFixed(1),
        medianMs: +median(times).toFixed(1),
        maxMs: +Math.max(...times).toFixed(1),
        placedPerView: result.passes.slice(0, VIEWS.length).map((pass) => pass.placed),
        goalMs: 20,
      }),
    );
  } finally {
    await browser.close();
    await server.close();
  }
}

await main();
