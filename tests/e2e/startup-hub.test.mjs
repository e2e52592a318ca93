// The project hub is the last thing the start-up opens: when it first shows,
// CesiumJS has run, the globe's canvas is in place and the studio behind it
// is built, so a recent project chosen at that moment opens at once, once,
// with its keyframes on the globe. Without CesiumJS the start-up ends at the
// globe: the canvas box names the cause and the hub never opens.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, missingPrerequisite, openApp, openGuardedPage, startTestHost, watchCesiumScenes } from './harness.mjs';

const skip = missingPrerequisite();

const KEYFRAMES = [
  { id: 'k1', time: 0, name: 'Over the gulf', lon: 12.5, lat: 41.9, height: 2_000_000, heading: 0, pitch: -90, roll: 0, easing: 'easeInOutCubic', hold: 0, transition: 'smooth' },
  { id: 'k2', time: 6, name: 'Down to the coast', lon: 14.2, lat: 40.8, height: 150_000, heading: 30, pitch: -45, roll: 0, easing: 'easeInOutCubic', hold: 0, transition: 'smooth' },
];

function writeFixtureProject(folder) {
  mkdirSync(folder, { recursive: true });
  const file = path.join(folder, 'Gulf Dawn.skyloom');
  writeFileSync(
    file,
    JSON.stringify({ format: 'skyloom.project', version: 1, name: 'Gulf Dawn', settings: { language: 'en', baseProjectDuration: 10 }, keyframes: KEYFRAMES, assets: [] }),
  );
  return file;
}

/**
 * Notes what the page holds the moment the hub first shows, and clicks the
 * first recent project as soon as its card is there when `choose` is set.
 */
async function watchHub(page, { recent = null, choose = false } = {}) {
  await page.addInitScript(
    ({ recent, choose }) => {
      window.__vistaroamTestHooks = {};
      if (recent) localStorage.setItem('vistaroam.recentProjects', JSON.stringify([recent]));
      const observer = new MutationObserver(() => {
        const hub = document.querySelector('#projectHubModal.open');
        if (!hub) return;
        if (!window.__hubFirstSeen) {
          const studio = window.__vistaroamTestHooks.studio;
          window.__hubFirstSeen = {
            cesium: typeof window.Cesium,
            globeCanvases: document.querySelectorAll('#cesiumContainer canvas').length,
            controllers: Boolean(studio?.controllers),
            header: studio?.getState().ui.projectHeaderState,
          };
        }
        const card = hub.querySelector('.project-card');
        if (!choose || card) observer.disconnect();
        if (choose && card) card.click();
      });
      observer.observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
    },
    { recent, choose },
  );
}

describe('start-up to the project hub', { skip: skip ?? false }, () => {
  let home;
  let host;
  let browser;
  let guarded;
  let projectFile;
  const projectReads = [];

  before(async () => {
    home = mkdtempSync(path.join(tmpdir(), 'vistaroam-start-hub-'));
    host = await startTestHost({ env: { HOME: home, XDG_DATA_HOME: path.join(home, 'data') } });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    if (home) rmSync(home, { recursive: true, force: true });
    assert.deepEqual(guarded?.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(guarded?.consoleErrors ?? [], [], 'the page logged errors');
  });

  it('shows the hub only once CesiumJS has run, the globe has its canvas and the studio is built', async () => {
    projectFile = writeFixtureProject(path.join(home, 'Documents', 'Vistaroam', 'Projects', 'Gulf Dawn'));
    guarded = await openGuardedPage(browser, { viewport: { width: 1180, height: 760 } });
    const { page } = guarded;
    await watchCesiumScenes(page);
    await watchHub(page, { recent: { path: projectFile, fileName: 'Gulf Dawn.skyloom', modified: Date.now() }, choose: true });
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/ipc/open_project_file') projectReads.push(request.postData());
    });

    await openApp(page, host.url, { waitUntil: 'commit' });
    await page.waitForFunction(() => window.__hubFirstSeen);
    assert.deepEqual(await page.evaluate(() => window.__hubFirstSeen), { cesium: 'object', globeCanvases: 1, controllers: true, header: 'ready' });
  });

  it('opens a recent project chosen the moment its card shows, once, with the camera at its first keyframe', async () => {
    const { page } = guarded;
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().ui.statusText === 'Project opened');
    const { project, timeline, ui } = await page.evaluate(() => window.__vistaroamTestHooks.studio.getState());
    assert.equal(project.path, projectFile);
    assert.equal(project.name, 'Gulf Dawn');
    assert.equal(ui.openPanels.projectHubModal, false);
    assert.deepEqual(
      timeline.cameraKeyframes.map(({ id, time }) => [id, time]),
      [
        ['k1', 0],
        ['k2', 6],
      ],
    );
    // The project's first frame wins over the start-up's flight to the global view.
    const camera = await page.evaluate(() => {
      const [scene] = [...window.__e2eScenes];
      const at = scene.camera.positionCartographic;
      return { lon: window.Cesium.Math.toDegrees(at.longitude), lat: window.Cesium.Math.toDegrees(at.latitude), height: at.height };
    });
    assert.ok(Math.abs(camera.lon - KEYFRAMES[0].lon) < 0.01, `camera longitude ${camera.lon}`);
    assert.ok(Math.abs(camera.lat - KEYFRAMES[0].lat) < 0.01, `camera latitude ${camera.lat}`);
    assert.ok(Math.abs(camera.height - KEYFRAMES[0].height) < 1000, `camera height ${camera.height}`);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(projectReads.length, 1, `the project file was read ${projectReads.length} times`);
  });

  it('ends the start-up at the globe when CesiumJS cannot be loaded: the cause in the canvas box, no hub', async () => {
    const failed = await openGuardedPage(browser, { viewport: { width: 1180, height: 760 } });
    const { page } = failed;
    await watchHub(page);
    await page.route('**/cesium/Cesium.js', (route) => route.fulfill({ status: 404, contentType: 'text/plain', body: 'not found' }));
    await openApp(page, host.url);
    const text = 'The globe cannot be shown: CesiumJS did not load';
    await page.waitForSelector('#cesiumContainer .globe-failure');
    assert.equal(await page.textContent('#cesiumContainer .globe-failure'), text);
    // Give a late opening every chance to show.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 300)))));
    const state = await page.evaluate(() => ({
      seen: window.__hubFirstSeen ?? null,
      open: document.querySelector('#projectHubModal.open') !== null,
      status: window.__vistaroamTestHooks.studio.getState().ui.statusText,
      controllers: Boolean(window.__vistaroamTestHooks.studio.controllers),
    }));
    assert.deepEqual(state, { seen: null, open: false, status: text, controllers: false });
    // The missing script is the only error the page reports.
    assert.deepEqual(
      failed.consoleErrors.filter((message) => !message.startsWith('Failed to load resource')),
      [],
    );
    assert.deepEqual(failed.outsideRequests, []);
    await failed.context.close();
  });
});
