// Cold start to the project hub in headless Chromium against the test host:
// a fresh browser and a fresh page each run, from navigation to the hub's
// dialog being open, with where the time goes: the document, CesiumJS's script
// (download and evaluation), the back-end calls before the first render (the
// keyring and the environment's addresses), the shell's first render, the
// viewer's creation and the remaining controllers.
// Run: VR_BUILD_DIR=build node bench/cold_start_bench.mjs   (prints one JSON object)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, openApp, openGuardedPage, startTestHost } from '../tests/e2e/harness.mjs';

const RUNS = Number(process.env.VR_BENCH_RUNS ?? 7);
const GOAL_MS = 2000;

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
          performance.mark('vistaroam:hub-open');
          observer.disconnect();
        }
      });
      observer.observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
    });
    await openApp(page, url, { waitUntil: 'commit' });
    await page.waitForSelector('#projectHubModal.open');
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
        backEndAnsweredMs: mark('back-end-answered'),
        shellRenderedMs: mark('shell-rendered'),
        viewerCreatedMs: mark('viewer-created'),
        composedMs: mark('composed'),
        hubOpenMs: mark('hub-open'),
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
  console.log(
    JSON.stringify({
      benchmark: 'cold start to the project hub (headless Chromium, test host)',
      runs: RUNS,
      hubOpenMs: Math.round(hub),
      goalMs: GOAL_MS,
      withinGoal: hub <= GOAL_MS,
      stagesMs: {
        document: Math.round(at('documentMs')),
        cesiumScriptDownloaded: Math.round(at('cesiumDownloadedMs')),
        interfaceBundleDownloaded: Math.round(at('bundleDownloadedMs')),
        moduleStartedAfterCesiumParse: Math.round(at('bootMs')),
        keyringAndEnvironmentCalls: Math.round(at('backEndAnsweredMs') - at('bootMs')),
        shellFirstRender: Math.round(at('shellRenderedMs') - at('backEndAnsweredMs')),
        viewerCreation: Math.round(at('viewerCreatedMs') - at('shellRenderedMs')),
        otherControllers: Math.round(at('composedMs') - at('viewerCreatedMs')),
        composedToHubOpen: Math.round(hub - at('composedMs')),
      },
      cesiumScriptBytes: at('cesiumBytes'),
      interfaceBundleBytes: at('bundleBytes'),
    }),
  );
} finally {
  await host.stop();
  rmSync(home, { recursive: true, force: true });
}
