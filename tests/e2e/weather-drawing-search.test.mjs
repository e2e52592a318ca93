// Weather, drawing and place search in the assembled studio (headless Chromium
// against the test host, offline, a small canvas): a night clip grades the
// frame, a rain clip makes its particle system at the camera, a line drawn
// with three clicks is kept as a GeoJSON file beside the project, and a place
// found through a loopback geocoder is flown to and imported.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { startGeocoder } from '../mocks/geocoder.mjs';
import { mapServicesForTests, missingPrerequisite, readCanvasPixels, startStudio } from './harness.mjs';

const skip = missingPrerequisite();
const CANVAS = '#cesiumContainer canvas';

/** Mean of each colour channel over the canvas. */
function channelMeans({ data }) {
  const sums = [0, 0, 0];
  for (let i = 0; i < data.length; i += 4) for (let c = 0; c < 3; c += 1) sums[c] += data[i + c];
  return sums.map((s) => s / (data.length / 4));
}

describe('weather, drawing and place search in the studio', { skip: skip ?? false }, () => {
  let studio;
  let page;
  let geocoder;

  before(async () => {
    geocoder = await startGeocoder();
    const maps = await mapServicesForTests();
    studio = await startStudio({
      viewport: { width: 760, height: 560 },
      prefix: 'vistaroam-weather-',
      hostEnv: { VISTAROAM_ENDPOINTS: JSON.stringify({ ...maps.endpoints, nominatim: geocoder.origin }) },
    });
    ({ page } = studio);
    await page.click('.project-hub-create');
    await page.waitForSelector('#newProjectModal.open');
    await page.fill('#newProjectName', 'Weather Flight');
    await page.click('#createProjectButton');
    await waitForStatus('Project created');
  });

  after(async () => {
    await studio?.stop();
    await geocoder?.close();
    assert.deepEqual(studio?.guarded.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(studio?.guarded.consoleErrors ?? [], [], 'the page logged errors');
  });

  const state = () => page.evaluate(() => window.__vistaroamTestHooks.studio.getState());
  const waitForStatus = (text) =>
    page.waitForFunction((expected) => window.__vistaroamTestHooks.studio.getState().ui.statusText === expected, text, { timeout: 30000 });
  /** Sets the scene to a time as an export frame does and draws it a few times, so the tiles settle. */
  const drawAt = (t) =>
    page.evaluate(async (time) => {
      const { sceneRuntime } = window.__vistaroamTestHooks.studio.controllers;
      for (let i = 0; i < 8; i += 1) {
        sceneRuntime.setExportSceneAtTime(time);
        await sceneRuntime.renderFrame();
        await new Promise((resolve) => setTimeout(resolve, 30));
      }
    }, t);
  const addEffect = (options) =>
    page.evaluate((o) => window.__vistaroamTestHooks.studio.controllers.timelineTrackController.addSceneEffectClipWithOptions(o).id, options);

  it('darkens the frame of a night clip by its grading', async () => {
    await addEffect({ effect: 'night', intensity: 1, start: 0, duration: 4 });
    await drawAt(8);
    const day = channelMeans(await readCanvasPixels(page, CANVAS));
    await drawAt(2);
    const night = channelMeans(await readCanvasPixels(page, CANVAS));
    await drawAt(8);
    const dayAgain = channelMeans(await readCanvasPixels(page, CANVAS));
    const tint = [0.05, 0.08, 0.16];
    day.forEach((mean, c) => {
      assert.ok(Math.abs(dayAgain[c] - mean) < 1.5, `the day frame is steady: ${day} / ${dayAgain}`);
      const expected = 255 * tint[c] + 0.28 * mean;
      assert.ok(Math.abs(night[c] - expected) < 3, `channel ${c}: night ${night[c]} against ${expected} (day ${mean})`);
    });
  });

  it('makes the rain particle system at the camera while its clip runs', async () => {
    await addEffect({ effect: 'rain', intensity: 0.5, start: 5, duration: 2 });
    await drawAt(6);
    const seen = await page.evaluate(() => {
      const { sceneEffects, cameraView } = window.__vistaroamTestHooks.studio.controllers;
      const rain = sceneEffects.getParticleSystem('rain');
      const at = Cesium.Cartographic.fromCartesian(Cesium.Matrix4.getTranslation(rain.modelMatrix, new Cesium.Cartesian3()));
      return {
        show: rain.show,
        rate: rain.emissionRate,
        at: [Cesium.Math.toDegrees(at.longitude), Cesium.Math.toDegrees(at.latitude), at.height],
        camera: cameraView.readCameraPose(),
        active: sceneEffects.hasActiveWeatherEffect(6),
      };
    });
    assert.equal(seen.show, true);
    assert.equal(seen.rate, 3000);
    assert.equal(seen.active, true);
    assert.ok(Math.abs(seen.at[0] - seen.camera.lon) < 1e-6 && Math.abs(seen.at[1] - seen.camera.lat) < 1e-6, JSON.stringify(seen));
    assert.ok(Math.abs(seen.at[2] - seen.camera.height) < 1, JSON.stringify(seen));
    // Past the clip the system is hidden and the scene rests again.
    await drawAt(8);
    assert.equal(await page.evaluate(() => window.__vistaroamTestHooks.studio.controllers.sceneEffects.getParticleSystem('rain').show), false);
  });

  it('keeps a line drawn with three clicks as a GeoJSON file of the project', async () => {
    const box = await page.locator(CANVAS).boundingBox();
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    await page.click('#drawLine');
    await waitForStatus('Click to add line vertices, double-click to finish');
    await page.mouse.click(cx - 40, cy - 20);
    await page.mouse.click(cx, cy + 20);
    await page.mouse.dblclick(cx + 40, cy - 10);
    await page.waitForSelector('#drawConfirmModal.open');
    const detail = await page.textContent('#drawConfirmDetail');
    assert.match(detail, / 3 /);
    const keysBefore = (await state()).timeline.cameraKeyframes.length;
    await page.click('#confirmDrawAsset');
    // The autosave's own status soon follows the confirmation's: wait for the asset itself.
    await page.waitForFunction(() => /^Line \d+\.geojson$/.test(window.__vistaroamTestHooks.studio.getState().library.assets[0]?.name ?? ''));
    const { library, timeline } = await state();
    const asset = library.assets[0];
    assert.match(asset.name, /^Line \d+\.geojson$/);
    assert.ok(existsSync(asset.sourcePath), asset.sourcePath);
    const stored = JSON.parse(readFileSync(asset.sourcePath, 'utf8'));
    assert.equal(stored.features[0].geometry.type, 'LineString');
    assert.equal(stored.features[0].geometry.coordinates.length, 3);
    for (const value of stored.features[0].geometry.coordinates.flat()) assert.equal(value, Math.round(value * 1e6) / 1e6);
    assert.equal(timeline.cameraKeyframes.length, keysBefore, 'finishing the line captured no keyframe');
    assert.equal(await page.$('#drawConfirmModal.open'), null);
    // The new asset is saved before the next case reads its own statuses.
    await waitForStatus('Auto saved');
  });

  it('searches the geocoder on submit, flies to a result and imports it', async () => {
    await page.click('#openPlaceSearch');
    await page.waitForSelector('#placeSearchModal.open');
    await page.fill('#placeSearchInput', 'lhasa');
    assert.equal(geocoder.hits('/search').length, 0, 'typing sends nothing');
    await page.press('#placeSearchInput', 'Enter');
    await waitForStatus('2 place result(s)');
    const [request] = geocoder.hits('/search');
    assert.equal(request.search, '?format=jsonv2&q=lhasa&limit=8&addressdetails=0');
    assert.equal(request.headers.accept, 'application/json');
    const titles = await page.$$eval('.place-result-item strong', (items) => items.map((i) => i.textContent));
    assert.deepEqual(titles, ['Lhasa', 'Lhasa River']);

    await page.click('[data-add-place-index="0"]');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().library.assets[0]?.name.startsWith('Lhasa'));
    const asset = (await state()).library.assets[0];
    assert.equal(asset.name, 'Lhasa, Chengguan District, Lhasa City.geojson');
    assert.ok(existsSync(asset.sourcePath), asset.sourcePath);
    assert.deepEqual(JSON.parse(readFileSync(asset.sourcePath, 'utf8')).features[0].geometry, { type: 'Point', coordinates: [91.1, 29.65] });

    await waitForStatus('Auto saved');
    await page.click('[data-place-index="0"]');
    await waitForStatus('Located Lhasa, Chengguan District, Lhasa City, Tibet, China');
    assert.equal(await page.$('#placeSearchModal.open'), null);
    await page.waitForFunction(() => {
      const pose = window.__vistaroamTestHooks.studio.controllers.cameraView.readCameraPose();
      return Math.abs(pose.lat - 29.65) < 2 && Math.abs(pose.lon - 91.1) < 2 && pose.height < 200_000;
    });
  });
});
