// The project hub comes up before the globe: a recent project chosen the
// moment the hub appears, while CesiumJS is still held back, waits for the
// globe with the hub saying it is opening, then opens once, with its
// keyframes in the studio and the camera at the first of them.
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

describe('project hub before the globe', { skip: skip ?? false }, () => {
  let home;
  let host;
  let browser;
  let guarded;

  before(async () => {
    home = mkdtempSync(path.join(tmpdir(), 'vistaroam-early-hub-'));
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

  it('opens a recent project chosen the moment the hub appears, once, with its keyframes on the globe', async () => {
    const projectFile = writeFixtureProject(path.join(home, 'Documents', 'Vistaroam', 'Projects', 'Gulf Dawn'));
    guarded = await openGuardedPage(browser, { viewport: { width: 1180, height: 760 } });
    const { page } = guarded;
    await watchCesiumScenes(page);
    await page.addInitScript((entry) => {
      window.__vistaroamTestHooks = {};
      localStorage.setItem('vistaroam.recentProjects', JSON.stringify([entry]));
    }, { path: projectFile, fileName: 'Gulf Dawn.skyloom', modified: Date.now() });

    // CesiumJS is held back until the project has been chosen.
    let releaseCesium;
    const cesiumHeld = new Promise((resolve) => (releaseCesium = resolve));
    await page.route('**/cesium/Cesium.js', async (route) => {
      await cesiumHeld;
      await route.continue();
    });
    const projectReads = [];
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/ipc/open_project_file') projectReads.push(request.postData());
    });

    await openApp(page, host.url, { waitUntil: 'commit' });
    const card = `#projectHubModal.open .project-card[title="${projectFile}"]`;
    await page.click(card);
    // The studio is not there yet: the hub stays and says it is opening, and a
    // second choice is not taken.
    await page.waitForSelector('#projectHubModal.open .project-hub.is-opening [role="status"]');
    assert.equal(await page.evaluate(() => typeof window.Cesium), 'undefined');
    assert.equal(await page.evaluate(() => window.__vistaroamTestHooks.studio.getState().project.path), null);
    await page.evaluate((selector) => document.querySelector(selector).click(), card);
    releaseCesium();

    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().ui.statusText === 'Project opened');
    await page.waitForSelector('#projectHubModal:not(.open)', { state: 'attached' });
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
    assert.equal(projectReads.length, 1, `the project file was read ${projectReads.length} times`);

    // The globe shows the project's start: the camera at the first keyframe.
    const camera = await page.evaluate(() => {
      const [scene] = [...window.__e2eScenes];
      const at = scene.camera.positionCartographic;
      return { lon: window.Cesium.Math.toDegrees(at.longitude), lat: window.Cesium.Math.toDegrees(at.latitude), height: at.height };
    });
    assert.ok(Math.abs(camera.lon - KEYFRAMES[0].lon) < 0.01, `camera longitude ${camera.lon}`);
    assert.ok(Math.abs(camera.lat - KEYFRAMES[0].lat) < 0.01, `camera latitude ${camera.lat}`);
    assert.ok(Math.abs(camera.height - KEYFRAMES[0].height) < 1000, `camera height ${camera.height}`);
    // Nothing runs twice: still one read once everything has settled.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(projectReads.length, 1);
  });
});
