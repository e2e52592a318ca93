// A project with a GeoJSON overlay clip opened in the assembled studio
// (headless Chromium against the test host, offline): the clip's area is
// drawn on the globe inside its time window and gone outside it.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, readCanvasPixels, startStudio } from './harness.mjs';

const skip = missingPrerequisite();

const MAGENTA = [255, 0, 255];

/** Share of the canvas's pixels within a tolerance of a colour. */
function share({ data }, [r, g, b], tolerance = 60) {
  let hits = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (Math.abs(data[i] - r) <= tolerance && Math.abs(data[i + 1] - g) <= tolerance && Math.abs(data[i + 2] - b) <= tolerance) hits += 1;
  }
  return hits / (data.length / 4);
}

/** A project folder holding a project file and its GeoJSON asset. */
function writeFixtureProject(folder) {
  mkdirSync(path.join(folder, 'assets', 'vector'), { recursive: true });
  const ring = [[96, 28], [112, 28], [112, 42], [96, 42], [96, 28]];
  writeFileSync(
    path.join(folder, 'assets', 'vector', 'basin.geojson'),
    JSON.stringify({ type: 'FeatureCollection', features: [{ type: 'Feature', properties: { name: 'Basin' }, geometry: { type: 'Polygon', coordinates: [ring] } }] }),
  );
  const file = path.join(folder, 'Overlay Basin.skyloom');
  writeFileSync(
    file,
    JSON.stringify({
      format: 'skyloom.project',
      version: 1,
      name: 'Overlay Basin',
      settings: { language: 'en', baseProjectDuration: 10 },
      keyframes: [{ id: 'k1', time: 0, name: 'Above', lon: 104, lat: 35, height: 4_500_000, heading: 0, pitch: -90, roll: 0, easing: 'easeInOutCubic', hold: 0, transition: 'smooth' }],
      assets: [{ id: 'asset-basin', name: 'basin.geojson', kind: 'geojson', sourcePath: 'assets/vector/basin.geojson' }],
      overlayTracks: [
        {
          id: 'overlay-1',
          name: 'Overlays',
          visible: true,
          locked: false,
          clips: [
            {
              id: 'clip-basin',
              assetId: 'asset-basin',
              trackId: 'overlay-1',
              name: 'Basin',
              start: 2,
              duration: 4,
              visible: true,
              style: { stroke: '#ff00ff', fill: '#ff00ff', width: 2, opacity: 100, strokeOpacity: 100, fillOpacity: 100 },
              animation: { preset: 'none', speed: 1, intensity: 0.65 },
            },
          ],
        },
      ],
    }),
  );
  return file;
}

describe('overlay clips in the studio', { skip: skip ?? false }, () => {
  let studio;
  let page;

  before(async () => {
    studio = await startStudio({ viewport: { width: 900, height: 620 }, prefix: 'vistaroam-overlays-' });
    ({ page } = studio);
  });

  after(async () => {
    await studio?.stop();
    assert.deepEqual(studio?.guarded.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(studio?.guarded.consoleErrors ?? [], [], 'the page logged errors');
  });

  /** Sets the scene to a time as an export frame does and draws it until the globe's tiles settle. */
  const drawAt = (t) =>
    page.evaluate(async (time) => {
      const { sceneRuntime } = window.__vistaroamTestHooks.studio.controllers;
      for (let i = 0; i < 20; i += 1) {
        sceneRuntime.setExportSceneAtTime(time);
        await sceneRuntime.renderFrame();
        await new Promise((resolve) => setTimeout(resolve, 40));
      }
    }, t);

  it('draws the clip of an opened project on the globe only inside its time window', async () => {
    const projects = path.join(studio.home, 'Documents', 'Vistaroam', 'Projects');
    const file = writeFixtureProject(path.join(projects, 'Overlay Basin'));
    // Opened as the hub opens a listed project, which also closes the hub.
    const opened = await page.evaluate(
      (projectPath) =>
        new Promise((resolve) =>
          window.dispatchEvent(new CustomEvent('vistaroam:open-project-path', { detail: { path: projectPath, onSettled: resolve } })),
        ),
      file,
    );
    assert.equal(opened, true);
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.controllers.overlayRenderer.getOverlayClipEntities('clip-basin').length > 0);

    const canvas = '#cesiumContainer canvas';
    await drawAt(1);
    const before = share(await readCanvasPixels(page, canvas), MAGENTA);
    let inside = 0;
    for (let attempt = 0; attempt < 2 && inside < 0.05; attempt += 1) {
      await drawAt(4);
      inside = share(await readCanvasPixels(page, canvas), MAGENTA);
    }
    const seen = await page.evaluate(() => {
      const { controllers, getState } = window.__vistaroamTestHooks.studio;
      const renderer = controllers.overlayRenderer;
      const entities = renderer.getOverlayClipEntities('clip-basin');
      const clip = getState().timeline.overlayTracks[0]?.clips[0];
      return JSON.stringify({
        clip,
        shown: entities.filter((e) => e.show).map((e) => renderer.getEntityRole(e)),
        count: entities.length,
        time: getState().timeline.currentTime,
        status: getState().ui.statusText,
        camera: controllers.cameraView.readCameraPose?.(),
      });
    });
    await drawAt(7);
    const afterEnd = share(await readCanvasPixels(page, canvas), MAGENTA);
    assert.ok(before < 0.01, `before the clip no magenta: ${before}`);
    assert.ok(inside > 0.05, `inside the window the basin covers part of the view: ${inside}; ${seen}`);
    assert.ok(afterEnd < 0.01, `after the clip no magenta: ${afterEnd}`);
  });
});
