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
  it('loads the CesiumJS style sheet and the hashed interface module, with CesiumJS left to the module', async () => {
    const host = await startTestHost();
    try {
      const cookie = { 'x-vistaroam-token': host.token };
      const html = await (await fetch(`${host.origin}/index.html`, { headers: cookie })).text();
      const position = (pattern) => {
        const match = pattern.exec(html);
        assert.ok(match, `index.html lacks ${pattern}`);
        return match.index;
      };
      assert.match(html, /<html lang="zh-CN">/);
      assert.match(html, /<title>Vistaroam<\/title>/);
      const styles = position(/<link rel="stylesheet" href="\/cesium\/Widgets\/widgets\.css"/);
      const module = position(/<script type="module" crossorigin src="\/assets\/index-[\w-]+\.js"><\/script>/);
      assert.ok(styles < module, 'order of the entry page');
      // CesiumJS's script is added by the module after the shell's first render.
      assert.doesNotMatch(html, /Cesium\.js/, 'no blocking CesiumJS script');
      assert.match(html, /<link rel="icon" type="image\/png" href="\/logo\.png"/);
      assert.match(html, /<div id="app"><\/div>/);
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
      assert.deepEqual(outsideRequests, []);
    } finally {
      await browser.close();
      await host.stop();
    }
  });
});
