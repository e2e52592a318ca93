// The interface's entry page in headless Chromium against the test host: the
// page's layout, the offline globe drawn with the bundled imagery, and a
// visible message where WebGL is missing.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
  colourSummary,
  launchBrowser,
  missingPrerequisite,
  openApp,
  openGuardedPage,
  readCanvasPixels,
  startTestHost,
  waitForGlobeTiles,
  watchCesiumScenes,
  withApp,
} from './harness.mjs';

const skip = missingPrerequisite();

describe('entry page', { skip: skip ?? false }, () => {
  it('holds, in order, the CesiumJS style sheet and script, the metas, icon and title, the hashed module with its preload and style sheet, and the app element', async () => {
    const host = await startTestHost();
    try {
      const cookie = { 'x-vistaroam-token': host.token };
      const html = await (await fetch(`${host.origin}/index.html`, { headers: cookie })).text();
      // Each part after the one before it.
      const order = [
        /<html lang="zh-CN">/,
        /<link rel="stylesheet" href="\/cesium\/Widgets\/widgets\.css"\s*\/?>/,
        // Classic and synchronous: no type, no async, no defer.
        /<script src="\/cesium\/Cesium\.js"\s*><\/script>/,
        /<meta charset="UTF-8"\s*\/?>/,
        /<meta name="viewport" content="width=device-width, initial-scale=1\.0"\s*\/?>/,
        /<link rel="icon" type="image\/png" href="\/logo\.png"\s*\/?>/,
        /<title>Vistaroam<\/title>/,
        /<script type="module" crossorigin src="\/assets\/index-[\w-]+\.js"><\/script>/,
        /<link rel="modulepreload" crossorigin href="\/assets\/vendor-[\w-]+\.js">/,
        /<link rel="stylesheet" crossorigin href="\/assets\/index-[\w-]+\.css">/,
        /<\/head>\s*<body>\s*<div id="app"><\/div>\s*<\/body>/,
      ];
      let from = 0;
      for (const pattern of order) {
        const at = html.slice(from).search(pattern);
        assert.ok(at >= 0, `index.html lacks ${pattern} after what comes before it`);
        from += at + 1;
      }
      assert.equal(html.match(/Cesium\.js/g)?.length, 1, 'CesiumJS is loaded once, by the page');
      assert.doesNotMatch(html, /<script>|<script type="module">/, 'no inline script');

      for (const asset of ['/cesium/Cesium.js', '/cesium/Widgets/widgets.css', '/logo.png',
        '/cesium/Assets/Textures/NaturalEarthII/tilemapresource.xml']) {
        const response = await fetch(`${host.origin}${asset}`, { headers: cookie });
        assert.equal(response.status, 200, asset);
        await response.arrayBuffer();
      }
    } finally {
      await host.stop();
    }
  });

  it('draws the globe with the bundled imagery and no outside request', async () => {
    // The window's smallest size: the studio frame leaves the preview a small canvas.
    await withApp({ viewport: { width: 1180, height: 760 } }, async ({ page, outsideRequests, consoleErrors, host }) => {
      await watchCesiumScenes(page);
      await openApp(page, host.url);
      await waitForGlobeTiles(page);
      const pixels = await readCanvasPixels(page, '#cesiumContainer canvas');
      const summary = colourSummary(pixels);

      assert.ok(pixels.width >= 100 && pixels.height >= 100, `canvas of ${pixels.width}x${pixels.height}`);
      assert.ok(summary.distinct >= 20, `only ${summary.distinct} distinct colours`);
      assert.ok(summary.dominantShare < 0.95, `one colour covers ${summary.dominantShare} of the frame`);
      // Land of the Natural Earth imagery (greens and browns), which a globe
      // drawn without its imagery (plain blue) does not have.
      let land = 0;
      for (let i = 0; i < pixels.data.length; i += 4) {
        const [r, g, b] = [pixels.data[i], pixels.data[i + 1], pixels.data[i + 2]];
        if (g > b + 10 && r > b) land += 1;
      }
      assert.ok(land > summary.pixels * 0.005, `only ${land} land-coloured pixels`);
      assert.deepEqual(outsideRequests, []);
      assert.deepEqual(consoleErrors, []);
    });
  });

  it('shows a message instead of a dead page when WebGL is missing', async () => {
    const host = await startTestHost();
    const browser = await launchBrowser({ extraArgs: ['--disable-webgl', '--disable-3d-apis'] });
    try {
      const { page, outsideRequests } = await openGuardedPage(browser, { viewport: { width: 1180, height: 760 } });
      await openApp(page, host.url);
      const message = page.getByText(/The globe cannot be shown: /).first();
      await message.waitFor({ state: 'visible' });
      // The start-up ends at the globe: no hub with choices behind which nothing works.
      assert.equal(await page.evaluate(() => document.querySelector('#projectHubModal.open')), null);
      assert.deepEqual(outsideRequests, []);
    } finally {
      await browser.close();
      await host.stop();
    }
  });
});
