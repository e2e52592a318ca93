// Loopback server of the export test page: CesiumJS's runtime under /cesium/,
// the page's entry bundled once at /src/pages/exportPage.js, the other
// interface sources under /src/ (workers; each TypeScript module transpiled on
// request), a page at / that wires the scene and the export controllers into
// window.__export, and /ipc/ and /local/ passed on to the test host with its
// token, so that the page talks to the real back end.
import { createServer, request as httpRequest } from 'node:http';
import path from 'node:path';
import { bundleEntry, fileInside, repoRoot, serveCesium, transpile } from '../../../tests/mocks/source-files.mjs';

const sourceRoot = path.join(repoRoot, 'web/src');
const PAGE_SCRIPT = '/src/pages/exportPage.js';

const pageHtml = (endpoints) => `<!doctype html>
<html><head><meta charset="utf-8"><title>export test page</title>
<link rel="stylesheet" href="/cesium/Widgets/widgets.css">
<style>html,body{margin:0;overflow:hidden;background:#000}#sceneCanvas{position:relative;width:320px;height:180px}
#cesiumContainer{position:absolute;inset:0}.cesium-widget-credits{display:none!important}</style>
<script>window.CESIUM_BASE_URL = '/cesium/'; window.__VISTAROAM_ENDPOINTS__ = ${JSON.stringify(endpoints).replace(/</g, '\\u003c')};</script>
<script src="/cesium/Cesium.js"></script>
</head><body><div id="sceneCanvas"><div id="cesiumContainer"></div></div>
<script type="module">
import { startExportPage } from '/src/pages/exportPage.js';
try {
  window.__export = startExportPage(document.getElementById('sceneCanvas'), document.getElementById('cesiumContainer'));
  window.__scene = window.__export.scene;
  window.__sceneReady = true;
} catch (error) {
  window.__sceneError = String(error && error.stack || error);
}
</script></body></html>`;

/** `backEnd` is the test host: {origin, token}; `endpoints` replaces the globe's web-service addresses. */
export async function startExportPageServer(backEnd, { endpoints = {} } = {}) {
  const target = new URL(backEnd.origin);
  const pageScript = await bundleEntry('web/src/pages/exportPage.ts', { sourceUrl: '/src/' });
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/' || url.pathname === '/index.html') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(pageHtml(endpoints));
      return;
    }
    if (url.pathname === PAGE_SCRIPT) {
      res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(pageScript);
      return;
    }
    if (url.pathname.startsWith('/ipc/') || url.pathname.startsWith('/local/')) {
      const headers = { ...req.headers, host: target.host, 'x-vistaroam-token': backEnd.token };
      delete headers.origin;
      delete headers.referer;
      delete headers.cookie;
      const forward = httpRequest({ host: target.hostname, port: target.port, method: req.method, path: req.url, headers }, (answer) => {
        res.writeHead(answer.statusCode ?? 502, answer.headers);
        answer.pipe(res);
      });
      forward.on('error', (error) => res.writeHead(502, { 'Content-Type': 'text/plain' }).end(String(error)));
      req.pipe(forward);
      return;
    }
    if (serveCesium(url.pathname, res)) return;
    // Workers by their own .ts name (modules also by their .js name).
    if (url.pathname.startsWith('/src/') && /\.(js|ts)$/.test(url.pathname)) {
      const file = fileInside(sourceRoot, url.pathname.slice('/src/'.length).replace(/\.js$/, '.ts'));
      if (file) {
        res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(transpile(file));
        return;
      }
    }
    res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
  });
  server.keepAliveTimeout = 1000;
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(resolve);
      }),
  };
}
