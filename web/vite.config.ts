import { createHash } from 'node:crypto';
import { createReadStream, existsSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';

const webRoot = path.dirname(fileURLToPath(import.meta.url));
const cesiumBuild = path.join(webRoot, 'node_modules/cesium/Build/Cesium');

// Tells CesiumJS where its workers and assets live. It must run before
// /cesium/Cesium.js, and the page carries no inline script, so it ships as a
// tiny classic script with a content-hashed name under /assets/.
const baseUrlSource = "window.CESIUM_BASE_URL = '/cesium/';\n";
const baseUrlFile = `assets/cesium-base-${createHash('sha256').update(baseUrlSource).digest('hex').slice(0, 8)}.js`;

const contentTypes: Record<string, string> = {
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.xml': 'application/xml',
};

function cesiumRuntime(): Plugin {
  return {
    name: 'vistaroam-cesium-runtime',
    // The interface uses the global `Cesium` at run time and `import type`
    // only; a value import would pull megabytes into the bundle.
    resolveId(id) {
      if (id === 'cesium' || id.startsWith('cesium/')) {
        this.error(`"${id}" must not be bundled: use the global Cesium and "import type" from 'cesium'`);
      }
      return null;
    },
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const cesiumScript = '<script src="/cesium/Cesium.js"';
        if (!html.includes(cesiumScript)) throw new Error('index.html must load /cesium/Cesium.js');
        return html.replace(cesiumScript, `<script src="/${baseUrlFile}"></script>\n    ${cesiumScript}`);
      },
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: baseUrlFile, source: baseUrlSource });
    },
    // Development server: serve the runtime straight from the package.
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const url = (req.url ?? '').split('?')[0];
        if (url === `/${baseUrlFile}`) {
          res.setHeader('Content-Type', 'text/javascript');
          res.end(baseUrlSource);
          return;
        }
        if (!url.startsWith('/cesium/')) return next();
        const file = path.normalize(path.join(cesiumBuild, decodeURIComponent(url.slice('/cesium/'.length))));
        if (!file.startsWith(cesiumBuild + path.sep) || !existsSync(file) || !statSync(file).isFile()) return next();
        res.setHeader('Content-Type', contentTypes[path.extname(file)] ?? 'application/octet-stream');
        createReadStream(file).pipe(res);
      });
    },
  };
}

export default defineConfig({
  root: webRoot,
  base: '/',
  publicDir: 'public',
  plugins: [cesiumRuntime()],
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    target: 'es2022',
    rolldownOptions: {
      output: {
        // One shared vendor chunk: the libraries and the command client.
        codeSplitting: {
          groups: [{ name: 'vendor', test: /node_modules|[\\/]src[\\/]bridge[\\/]/ }],
        },
      },
    },
  },
});
