// Serving the interface's sources to a test page without a build: files
// under a root by URL path, and TypeScript modules transpiled on request.
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const requireFromWeb = createRequire(path.join(repoRoot, 'web/package.json'));

export const TYPES = {
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.json': 'application/json',
  '.css': 'text/css',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.xml': 'application/xml',
  '.wasm': 'application/wasm',
};

/** The file under root named by the URL path, or null when it would leave root or does not exist. */
export function fileInside(root, urlPath) {
  const file = path.normalize(path.join(root, decodeURIComponent(urlPath)));
  if (!file.startsWith(root + path.sep) || !existsSync(file) || !statSync(file).isFile()) return null;
  return file;
}

const transpiled = new Map();
/** The module as JavaScript; sibling imports without an extension get ".js", folders their index. */
export function transpile(file) {
  if (transpiled.has(file)) return transpiled.get(file);
  const ts = requireFromWeb('typescript');
  const { outputText } = ts.transpileModule(readFileSync(file, 'utf8'), {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022, verbatimModuleSyntax: true },
  });
  const code = outputText.replace(/(from\s+['"])(\.{1,2}\/[^'"]+?)(['"])/g, (_, a, spec, b) => {
    const target = path.resolve(path.dirname(file), spec);
    const asIndex = existsSync(path.join(target, 'index.ts'));
    return `${a}${spec}${asIndex ? '/index.js' : '.js'}${b}`;
  });
  transpiled.set(file, code);
  return code;
}

const cesiumRoot = path.join(repoRoot, 'web/node_modules/cesium/Build/Cesium');

/** Answers a request under /cesium/ from CesiumJS's built runtime; false when it is not one of its files. */
export function serveCesium(urlPath, res) {
  if (!urlPath.startsWith('/cesium/')) return false;
  const file = fileInside(cesiumRoot, urlPath.slice('/cesium/'.length));
  if (!file) return false;
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' }).end(readFileSync(file));
  return true;
}

const bundles = new Map();
const sourceRoot = path.join(repoRoot, 'web/src');

/**
 * Workers are started by `new URL('./name.ts', import.meta.url)`; in a bundle
 * that URL would resolve beside the bundle, so it is made absolute under the
 * path at which the page's server serves web/src (modules transpiled on request).
 */
function workerUrls(sourceUrl) {
  return {
    name: 'worker-urls',
    transform(code, id) {
      if (!id.startsWith(sourceRoot) || !code.includes('import.meta.url')) return null;
      const rewritten = code.replace(/new URL\((['"])(\.{1,2}\/[^'"]+\.ts)\1,\s*import\.meta\.url\)/g, (_, quote, spec) => {
        const relative = path.relative(sourceRoot, path.resolve(path.dirname(id), spec)).split(path.sep).join('/');
        return `new URL(${quote}${sourceUrl}${relative}${quote}, import.meta.url)`;
      });
      return rewritten === code ? null : { code: rewritten };
    },
  };
}

/**
 * A page's entry bundled once per process into one module (dynamic imports
 * inlined). The controllers reach a few React islands, style sheets and npm
 * packages, which a module transpiled on its own could not load. CesiumJS
 * stays the page's global; style sheets count for nothing. `sourceUrl` is the
 * URL path under which the page's server serves web/src.
 */
export function bundleEntry(relativePath, { sourceUrl = '/' } = {}) {
  const key = `${relativePath}@${sourceUrl}`;
  if (!bundles.has(key)) {
    bundles.set(
      key,
      (async () => {
        const { build } = await import(pathToFileURL(path.join(repoRoot, 'web/node_modules/rolldown/dist/index.mjs')).href);
        const out = mkdtempSync(path.join(tmpdir(), 'vistaroam-page-'));
        try {
          await build({
            input: path.join(repoRoot, relativePath),
            output: { dir: out, format: 'esm', entryFileNames: 'page.js', codeSplitting: false },
            transform: { define: { 'process.env.NODE_ENV': '"production"' } },
            plugins: [
              { name: 'css-as-nothing', load: (id) => (id.endsWith('.css') ? { code: '', moduleType: 'js' } : null) },
              workerUrls(sourceUrl),
            ],
            logLevel: 'silent',
          });
          return readFileSync(path.join(out, 'page.js'), 'utf8');
        } finally {
          rmSync(out, { recursive: true, force: true });
        }
      })(),
    );
  }
  return bundles.get(key);
}
