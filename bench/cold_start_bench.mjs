// Cold start in headless Chromium against the test host: a fresh browser and a
// fresh page each run, from navigation to the project hub's dialog being open
// (the last step of the start-up, when the studio can be used) and to the
// globe's first frame, with where the time goes: the document, CesiumJS's
// script (run by the entry page before the interface's module), the module,
// the back-end calls (the keyring and the environment's addresses), the
// shell's first render, the viewer's creation and the controllers with the
// boot steps.
// Run: VR_BUILD_DIR=build node bench/cold_start_bench.mjs   (prints one JSON object)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, openApp, openGuardedPage, startTestHost } from '../tests/e2e/harness.mjs';

const RUNS = Number(process.env.VR_BENCH_RUNS ?? 7);
// The hub, where the studio can be used, no later than the globe's first
// frame was when the hub opened before CesiumJS loaded.
const HUB_GOAL_MS = 5200;
const GLOBE_GOAL_MS = 5200;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function oneRun(url) {
  const browser = await launchBrowser();
  try {
    const { page } = await openGuardedPage(browser, { viewport: { width: 1180, height: 760 } });
    // The moment the hub opens, on the page's own clock.
    await page.addInitScript(() => {
      const observer = new MutationObserver(() => {
        if (document.querySelector('#projectHubModal.open')) {
          performance.mark('vistaroam:hub-open-seen');
          observer.disconnect();
        }
      });
      observer.observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
    });
    await openApp(page, url, { waitUntil: 'commit' });
    await page.waitForSelector('#projectHubModal.open');
    await page.waitForFunction(() => performance.getEntriesByName('vistaroam:globe-first-frame').length > 0, undefined, { polling: 'raf' });
    return await page.evaluate(() => {
      const mark = (name) => performance.getEntriesByName(`vistaroam:${name}`)[0]?.startTime ?? NaN;
      const navigation = performance.getEntriesByType('navigation')[0];
      const resources = performance.getEntriesByType('resource');
      const cesium = resources.find((entry) => entry.name.endsWith('/cesium/Cesium.js'));
      const bundle = resources.find((entry) => /\/assets\/index-[^/]*\.js$/.test(entry.name));
      return {
        documentMs: navigation.responseEnd,
        cesiumDownloadedMs: cesium ? cesium.responseEnd : NaN,
        cesiumBytes: cesium ? cesium.decodedBodySize : NaN,
        bundleDownloadedMs: bundle ? bundle.responseEnd : NaN,
        bundleBytes: bundle ? bundle.decodedBodySize : NaN,
        bootMs: mark('boot'),
        shellRenderedMs: mark('shell-rendered'),
        hubOpenMs: mark('hub-open-seen'),
        firstPaintMs: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN,
        backEndAnsweredMs: mark('back-end-answered'),
        viewerCreatedMs: mark('viewer-created'),
        composedMs: mark('composed'),
        globeFirstFrameMs: mark('globe-first-frame'),
      };
    });
  } finally {
    await browser.close();
  }
}

const home = mkdtempSync(path.join(tmpdir(), 'vistaroam-cold-start-'));
const host = await startTestHost({ env: { HOME: home, XDG_DATA_HOME: path.join(home, 'data') } });
try {
  await oneRun(host.url); // warms the host's file table and the system's caches
  const runs = [];
  for (let i = 0; i < RUNS; i += 1) runs.push(await oneRun(host.url));
  const at = (key) => median(runs.map((run) => run[key]));
  const hub = at('hubOpenMs');
  const globe = at('globeFirstFrameMs');
  console.log(
    JSON.stringify({
      benchmark: 'cold start to the project hub and the globe (headless Chromium, test host)',
      runs: RUNS,
      hubOpenMs: Math.round(hub),
      hubGoalMs: HUB_GOAL_MS,
      globeFirstFrameMs: Math.round(globe),
      globeGoalMs: GLOBE_GOAL_MS,
      withinGoal: hub <= HUB_GOAL_MS && globe <= GLOBE_GOAL_MS,
      // Medians of each stage's end, from navigation.
      atMs: {
        document: Math.round(at('documentMs')),
        interfaceBundleDownloaded: Math.round(at('bundleDownloadedMs')),
        cesiumScriptDownloaded: Math.round(at('cesiumDownloadedMs')),
        moduleStartedAfterCesium: Math.round(at('bootMs')),
        keyringAndEnvironmentAnswered: Math.round(at('backEndAnsweredMs')),
        shellRendered: Math.round(at('shellRenderedMs')),
        firstContentfulPaint: Math.round(at('firstPaintMs')),
        viewerCreated: Math.round(at('viewerCreatedMs')),
        controllersCreatedAndBooted: Math.round(at('composedMs')),
        hubOpen: Math.round(hub),
        globeFirstFrame: Math.round(globe),
      },
      cesiumScriptBytes: at('cesiumBytes'),
      interfaceBundleBytes: at('bundleBytes'),
    }),
  );
} finally {
  await host.stop();
  rmSync(home, { recursive: true, force: true });
}
