// Copies CesiumJS's runtime into the build output under /cesium/, after
// `vite build`: the start page loads it as a classic script, never bundled.
import { cpSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const source = path.join(webRoot, 'node_modules/cesium/Build/Cesium');
const target = path.join(webRoot, 'dist/cesium');
const parts = ['Cesium.js', 'Workers', 'Assets', 'Widgets', 'ThirdParty'];

if (!existsSync(path.join(webRoot, 'dist/index.html'))) {
  console.error('copy-cesium: dist/index.html is missing; run `vite build` first');
  process.exit(1);
}
rmSync(target, { recursive: true, force: true });
mkdirSync(target, { recursive: true });
for (const part of parts) {
  const from = path.join(source, part);
  if (!existsSync(from)) {
    console.error(`copy-cesium: ${from} is missing; run \`npm ci\``);
    process.exit(1);
  }
  cpSync(from, path.join(target, part), { recursive: true });
}
if (!existsSync(path.join(webRoot, 'dist/logo.png'))) {
  console.warn('copy-cesium: web/public/logo.png is not there yet; /logo.png will be missing');
}
console.log(`copy-cesium: copied ${parts.join(', ')} into dist/cesium`);
