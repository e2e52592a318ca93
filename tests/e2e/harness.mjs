// End-to-end harness: the loopback test host, Debian's Chromium driven by
// playwright-core, and a guard that lets only loopback requests through.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createRequire } from 'node:module';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { isDeepStrictEqual } from 'node:util';
import { startMapServices } from '../mocks/map-services.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// The harness's packages live with the interface's.
const requireFromWeb = createRequire(path.join(repoRoot, 'web/package.json'));
const { chromium } = requireFromWeb('playwright-core');

export const CHROMIUM = '/usr/bin/chromium';

export function buildDir() {
  return process.env.VR_BUILD_DIR ? path.resolve(process.env.VR_BUILD_DIR) : path.join(repoRoot, 'build');
}

export function testHostPath() {
  return path.join(buildDir(), 'vistaroam-testhost');
}

/** Why the end-to-end suites cannot run here, or null when they can. */
export function missingPrerequisite() {
  if (!existsSync(testHostPath())) return `${testHostPath()} is not built`;
  if (!existsSync(CHROMIUM)) return `${CHROMIUM} is not installed`;
  return null;
}

// Test hosts still running when this test process ends (a crashed test, an
// interrupted run) are killed with it.
const liveHosts = new Set();
process.once('exit', () => {
  for (const child of liveHosts) child.kill('SIGKILL');
});

// The map services every test host's interface talks to unless a test names
// its own: one loopback mock per test process, started on first use.
let sharedMapServices;
export function mapServicesForTests() {
  sharedMapServices ??= startMapServices().then((services) => {
    services.unref();
    return services;
  });
  return sharedMapServices;
}

/**
 * Starts the test host and waits for its one ready line,
 * `http://127.0.0.1:PORT/?token=TOKEN`. Resolves {url, origin, token, stop}.
 * The interface's map services point at the shared loopback mock unless
 * `env.VISTAROAM_ENDPOINTS` says otherwise. `loopbackServices` lets the back
 * end's web clients reach the loopback mocks that VISTAROAM_ENDPOINTS names
 * for them (the audio library, Overpass, the gazetteers) past their guard
 * against local addresses; without it they are refused like any local address.
 */
export async function startTestHost({ env = {}, args = [], cwd = repoRoot, readyTimeoutMs = 20000, loopbackServices = false } = {}) {
  const endpoints = env.VISTAROAM_ENDPOINTS ?? JSON.stringify((await mapServicesForTests()).endpoints);
  const child = spawn(testHostPath(), loopbackServices ? [...args, '--loopback-services'] : args, {
    cwd,
    env: { ...process.env, ...env, VISTAROAM_ENDPOINTS: endpoints },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  liveHosts.add(child);
  let stderr = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => {
    stderr = (stderr + chunk).slice(-8000);
  });
  const exited = new Promise((resolve) =>
    child.once('exit', (code, signal) => {
      liveHosts.delete(child);
      resolve({ code, signal });
    }),
  );

  const lines = createInterface({ input: child.stdout });
  const firstLine = new Promise((resolve, reject) => {
    lines.once('line', resolve);
    child.once('error', reject);
    exited.then(({ code, signal }) => reject(new Error(`test host ended before it was ready (${code ?? signal}): ${stderr}`)));
  });
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`test host gave no ready line within ${readyTimeoutMs} ms: ${stderr}`)), readyTimeoutMs);
  });

  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      const killer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(killer);
    }
    lines.close();
  };

  let line;
  try {
    line = await Promise.race([firstLine, timeout]);
  } catch (error) {
    await stop();
    throw error;
  } finally {
    clearTimeout(timer);
  }
  const url = new URL(line.trim());
  if (url.hostname !== '127.0.0.1') {
    await stop();
    throw new Error(`test host is not on loopback: ${line}`);
  }
  return {
    url: url.href,
    origin: url.origin,
    token: url.searchParams.get('token') ?? '',
    process: child,
    stderr: () => stderr,
    stop,
  };
}

function chromiumFlags() {
  return [
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    '--disable-quic',
    '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1',
    ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
  ];
}

/**
 * Launches Debian's Chromium headless with a fresh profile (never a
 * downloaded browser). `extraArgs` adds flags, e.g. to take WebGL away.
 */
export async function launchBrowser({ extraArgs = [] } = {}) {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: [...chromiumFlags(), ...extraArgs] });
}

export function isLoopback(address) {
  let url;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  if (url.protocol === 'data:' || url.protocol === 'blob:') return true;
  const host = url.hostname;
  return host === 'localhost' || host === '[::1]' || /^127\.\d+\.\d+\.\d+$/.test(host);
}

/**
 * A fresh context and page whose every request is checked: loopback passes,
 * anything else is aborted and recorded in `outsideRequests`. Console errors
 * and uncaught page errors are collected in `consoleErrors`.
 */
export async function openGuardedPage(browser, { viewport = { width: 480, height: 320 } } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: 1 });
  const outsideRequests = [];
  const consoleErrors = [];
  await context.route('**/*', (route) => {
    const address = route.request().url();
    if (isLoopback(address)) return route.continue();
    outsideRequests.push(address);
    return route.abort('blockedbyclient');
  });
  // Software drawing on a shared machine is slow: be patient, not strict.
  context.setDefaultTimeout(120000);
  context.setDefaultNavigationTimeout(120000);
  const page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() !== 'error' || isCommandRejectionLog(message)) return;
    consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error?.stack ?? error)));
  return { context, page, outsideRequests, consoleErrors };
}

// Chromium logs every non-2xx answer (and every failed fetch) as a failed
// resource load; on the command routes the client turns these into rejected
// calls or takes the message road, so they are not faults of the page.
function isCommandRejectionLog(message) {
  if (!message.text().startsWith('Failed to load resource:')) return false;
  try {
    return new URL(message.location().url).pathname.startsWith('/ipc/');
  } catch {
    return false;
  }
}

/** Loads the interface from the test host's ready URL (which also sets the token cookie). */
export async function openApp(page, url, { waitUntil = 'load' } = {}) {
  const response = await page.goto(url, { waitUntil });
  if (!response || !response.ok()) {
    throw new Error(`loading ${url} answered ${response ? response.status() : 'nothing'}`);
  }
  return response;
}

/**
 * Records every CesiumJS scene that renders in the page, whatever code creates
 * it, by wrapping Scene.prototype.render as soon as the global `Cesium` is
 * assigned. Call before openApp.
 */
export async function watchCesiumScenes(page) {
  await page.addInitScript(() => {
    const scenes = new Set();
    window.__e2eScenes = scenes;
    let value;
    Object.defineProperty(window, 'Cesium', {
      configurable: true,
      enumerable: true,
      get: () => value,
      set(next) {
        value = next;
        const proto = next?.Scene?.prototype;
        if (!proto || proto.__e2eWatched) return;
        const render = proto.render;
        proto.render = function (...args) {
          scenes.add(this);
          return render.apply(this, args);
        };
        proto.__e2eWatched = true;
      },
    });
  });
}

/**
 * Waits until a watched scene has its imagery layers ready and the globe
 * reports its tiles loaded for several checks in a row.
 */
export async function waitForGlobeTiles(page, { timeoutMs = 180000 } = {}) {
  await page.waitForFunction(
    () => {
      const state = (window.__e2eSettled ??= { count: 0 });
      const ready = [...(window.__e2eScenes ?? [])].some((scene) => {
        const layers = scene.imageryLayers;
        if (!scene.globe || layers.length === 0) return false;
        for (let i = 0; i < layers.length; i += 1) if (!layers.get(i).ready) return false;
        return scene.globe.tilesLoaded;
      });
      state.count = ready ? state.count + 1 : 0;
      return state.count >= 3;
    },
    undefined,
    { timeout: timeoutMs, polling: 200 },
  );
}

/**
 * The pixels of an element as the page shows them (a screenshot, so it works
 * whatever the WebGL drawing-buffer settings are): {width, height, data}
 * with data as RGBA bytes.
 */
export async function readCanvasPixels(page, selector = 'canvas') {
  const png = await page.locator(selector).first().screenshot({ type: 'png' });
  const base64 = await page.evaluate(async (pngBase64) => {
    const blob = await (await fetch(`data:image/png;base64,${pngBase64}`)).blob();
    const bitmap = await createImageBitmap(blob);
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return JSON.stringify({ width: bitmap.width, height: bitmap.height, bytes: btoa(text) });
  }, png.toString('base64'));
  const { width, height, bytes } = JSON.parse(base64);
  return { width, height, data: new Uint8Array(Buffer.from(bytes, 'base64')) };
}

/** Colour statistics of RGBA pixels, with channels quantised to 16 levels. */
export function colourSummary({ data }) {
  const colours = new Map();
  let pixels = 0;
  for (let i = 0; i < data.length; i += 4) {
    const key = ((data[i] >> 4) << 8) | ((data[i + 1] >> 4) << 4) | (data[i + 2] >> 4);
    colours.set(key, (colours.get(key) ?? 0) + 1);
    pixels += 1;
  }
  const dominant = Math.max(...colours.values());
  return { distinct: colours.size, dominantShare: dominant / pixels, pixels };
}

export const BRIDGE_MODULE_PATH = '/__e2e__/bridge/index.js';

/**
 * Serves the interface's command client to the page as plain ES modules under
 * /__e2e__/bridge/ (TypeScript sources transpiled on request, answered by the
 * harness without reaching the test host), so that a test can drive the real
 * client from the page with `await import('/__e2e__/bridge/index.js')`.
 */
export async function serveBridgeModules(page) {
  const ts = requireFromWeb('typescript');
  const sourceDir = path.join(repoRoot, 'web/src/bridge');
  await page.route('**/__e2e__/bridge/**', async (route) => {
    const name = new URL(route.request().url()).pathname.split('/').pop().replace(/\.js$/, '');
    const file = path.join(sourceDir, `${name}.ts`);
    if (!/^[\w-]+$/.test(name) || !existsSync(file)) return route.fulfill({ status: 404, body: 'no such module' });
    const { outputText } = ts.transpileModule(readFileSync(file, 'utf8'), {
      compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022, verbatimModuleSyntax: true },
    });
    // The sources import their siblings without an extension.
    const code = outputText.replace(/(from\s+['"]\.\/[\w-]+)(['"])/g, '$1.js$2');
    return route.fulfill({ status: 200, contentType: 'text/javascript', body: code });
  });
}

/**
 * A stand-in for the system file dialogs, for the test host's VISTAROAM_PICKER:
 * every dialog prints what `answer` last set (several paths one per line), and
 * an empty answer is a cancelled dialog. `dir` is a scratch folder of the test's.
 */
export function answeringPicker(prefix = 'vistaroam-picker-') {
  const dir = mkdtempSync(path.join(tmpdir(), prefix));
  const answerFile = path.join(dir, 'answer');
  writeFileSync(answerFile, '');
  const program = path.join(dir, 'picker.sh');
  writeFileSync(program, `#!/bin/sh\n[ -s '${answerFile}' ] || exit 1\ncat '${answerFile}'\n`);
  chmodSync(program, 0o755);
  return {
    program,
    dir,
    answer: (text) => writeFileSync(answerFile, text),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

/**
 * Runs `body` with a started test host, a browser and a guarded page, and
 * always tears them down (the test host is killed even when a step fails).
 */
export async function withApp({ hostArgs = [], hostEnv = {}, viewport, loopbackServices = false } = {}, body) {
  const host = await startTestHost({ args: hostArgs, env: hostEnv, loopbackServices });
  let browser;
  try {
    browser = await launchBrowser();
    const guarded = await openGuardedPage(browser, { viewport });
    return await body({ host, browser, ...guarded });
  } finally {
    await browser?.close();
    await host.stop();
  }
}

/**
 * The booted studio at its project hub, in a fresh home folder, with the test
 * hooks and the window-operation log on the page. `stop` tears it all down.
 * `cwd`, the host's current directory, decides its application root;
 * `browserArgs` adds Chromium flags (e.g. its fake microphone);
 * `loopbackServices` is the test host's switch of that name (startTestHost).
 */
export async function startStudio({ hostArgs = [], hostEnv = {}, viewport = { width: 1180, height: 760 }, prefix = 'vistaroam-studio-', cwd, browserArgs = [], loopbackServices = false } = {}) {
  const home = mkdtempSync(path.join(tmpdir(), prefix));
  const stop = async () => {
    await browser?.close();
    await host?.stop();
    rmSync(home, { recursive: true, force: true });
  };
  let host;
  let browser;
  try {
    host = await startTestHost({ args: hostArgs, cwd, loopbackServices, env: { ...hostEnv, HOME: home, XDG_DATA_HOME: path.join(home, 'data') } });
    browser = await launchBrowser({ extraArgs: browserArgs });
    const guarded = await openGuardedPage(browser, { viewport });
    await guarded.page.addInitScript(() => {
      window.__vistaroamWindowOps = [];
      window.__vistaroamTestHooks = {};
    });
    await openApp(guarded.page, host.url);
    await guarded.page.waitForSelector('#projectHubModal.open');
    return { home, host, browser, guarded, page: guarded.page, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

/**
 * Logs every status the studio shows from now on. Autosaves and tile loads
 * set statuses of their own at times of their own, and on a loaded machine one
 * can be replaced before the page is polled again: cases wait on the log.
 * `waitFor(text)` is an exact match; `{ endsWith: true }` matches a status
 * that ends with the text (labels that follow the interface language).
 * `clear()` forgets the statuses seen so far.
 */
export async function startStatusLog(page) {
  await page.evaluate(() => {
    window.__stopStatusLog?.();
    window.__statusLog = [];
    window.__stopStatusLog = window.__vistaroamTestHooks.studio.subscribe((next, previous) => {
      if (next.ui.statusText !== previous.ui.statusText) window.__statusLog.push(next.ui.statusText);
    });
  });
  return {
    waitFor: (text, { endsWith = false } = {}) =>
      page.waitForFunction(
        ([expected, suffix]) => window.__statusLog.some((seen) => (suffix ? seen.endsWith(expected) && seen.length > expected.length : seen === expected)),
        [text, endsWith],
        { polling: 100 },
      ),
    clear: () => page.evaluate(() => void (window.__statusLog.length = 0)),
  };
}

/** Chooses an item (`#openProject`, `#saveProject`, …) of the studio's project menu, as a user does. */
export async function chooseInProjectMenu(page, item) {
  await page.click('#openProjectMenu');
  await page.waitForSelector('#projectMenu.open');
  await page.click(item);
}

/**
 * Waits until the project file on disk holds `expected` under `select`, and
 * returns the file. The status "Auto saved" alone cannot tell an earlier
 * edit's save from the one a case waits for, so the file itself is polled;
 * when it never gets there the last reading is compared, to show the
 * difference.
 */
export async function savedProjectHolding(file, select, expected, { timeout = 15_000 } = {}) {
  const deadline = Date.now() + timeout;
  let project = null;
  for (;;) {
    try {
      project = JSON.parse(readFileSync(file, 'utf8'));
      if (isDeepStrictEqual(select(project), expected)) return project;
    } catch {
      // Not written yet: saves replace the file whole, so a reading is never half a file.
    }
    if (Date.now() > deadline) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.deepEqual(project && select(project), expected, `${file} holds the expected value`);
  return project;
}
