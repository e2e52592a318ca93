import { createReadStream, existsSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';

const webRoot = path.dirname(fileURLToPath(import.meta.url));
const cesiumBuild = path.join(webRoot, 'node_modules/cesium/Build/Cesium');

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
    // Development server: serve the runtime straight from the package.
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const url = (req.url ?? '').split('?')[0];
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
