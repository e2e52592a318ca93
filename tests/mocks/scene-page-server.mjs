// Loopback server of a bare scene page for end-to-end tests and benchmarks:
// CesiumJS's runtime under /cesium/, the interface sources (the scene's under /scene/, each
// TypeScript module transpiled on request) and a page at / that wires the
// scene controllers into window.__scene with the given endpoint overrides.
import { createServer } from 'node:http';
import path from 'node:path';
import { bundleEntry, fileInside, repoRoot, serveCesium, transpile } from './source-files.mjs';

const PAGE_SCRIPT = '/scene/testing/scenePage.js';

// The scene's modules and the few shell modules they import.
const sourceRoot = path.join(repoRoot, 'web/src');

function pageHtml(endpoints, lightweight) {
  return `<!doctype html>
<html><head><meta charset="utf-8"><title>scene test page</title>
<link rel="stylesheet" href="/cesium/Widgets/widgets.css">
<style>html,body,#cesiumContainer{margin:0;width:100%;height:100%;overflow:hidden}.cesium-widget-credits{display:none!important}</style>
<script>window.CESIUM_BASE_URL = '/cesium/'; window.__VISTAROAM_ENDPOINTS__ = ${JSON.stringify(endpoints).replace(/</g, '\\u003c')};</script>
<script src="/cesium/Cesium.js"></script>
</head><body><div id="cesiumContainer"></div>
<script type="module">
import { startScenePage } from '/scene/testing/scenePage.js';
try {
  window.__scene = startScenePage(document.getElementById('cesiumContainer'), { lightweight: ${lightweight ? 'true' : 'false'} });
  window.__sceneReady = true;
} catch (error) {
  window.__sceneError = String(error && error.stack || error);
}
</script></body></html>`;
}

/** `lightweight: false` draws with the product's settings (for benchmarks). */
export async function startScenePageServer({ endpoints = {}, lightweight = true } = {}) {
  const bundle = await bundleEntry('web/src/scene/testing/scenePage.ts');
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === PAGE_SCRIPT) {
      res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(bundle);
      return;
    }
    if (url.pathname === '/' || url.pathname === '/index.html') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(pageHtml(endpoints, lightweight));
      return;
    }
    if (serveCesium(url.pathname, res)) return;
    if (url.pathname.endsWith('.js')) {
      const file = fileInside(sourceRoot, url.pathname.slice(1).replace(/\.js$/, '.ts'));
      if (file) {
        res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(transpile(file));
        return;
      }
    }
    res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((resolve) => server.close(resolve)) };
}

/** An origin on loopback where nothing listens: every request to it fails at once. */
export async function unreachableOrigin() {
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return `http://127.0.0.1:${port}`;
}

/** Waits until the page's scene is wired, failing with the page's own error when wiring threw. */
export async function waitForScene(page) {
  await page.waitForFunction(() => window.__sceneReady || window.__sceneError, undefined, { timeout: 120_000 });
  const error = await page.evaluate(() => window.__sceneError);
  if (error) throw new Error(`scene page failed: ${error}`);
}

/**
 * Requests renders until every imagery layer is ready and the globe reports
 * its tiles loaded on several checks in a row (tile images decode
 * asynchronously, so frames alone are not enough).
 */
export async function settleGlobe(page, { timeoutMs = 90_000 } = {}) {
  await page.evaluate(async (limit) => {
    const { viewer } = window.__scene;
    const start = performance.now();
    let calm = 0;
    while (calm < 4) {
      if (performance.now() - start > limit) throw new Error('globe tiles did not settle');
      viewer.scene.requestRender();
      await new Promise((resolve) => setTimeout(resolve, 50));
      const layers = viewer.imageryLayers;
      let ready = viewer.scene.globe.tilesLoaded;
      for (let i = 0; i < layers.length; i += 1) ready = ready && layers.get(i).ready;
      calm = ready ? calm + 1 : 0;
    }
    viewer.scene.requestRender();
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  }, timeoutMs);
}

/** RGBA of the drawing buffer's centre pixel (the buffer is kept after each frame). */
export async function centrePixel(page) {
  return page.evaluate(() => {
    const { scene } = window.__scene.viewer;
    const gl = scene.context._gl;
    const pixel = new Uint8Array(4);
    gl.readPixels(Math.floor(gl.drawingBufferWidth / 2), Math.floor(gl.drawingBufferHeight / 2), 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    return [...pixel];
  });
}
