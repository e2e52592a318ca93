// Overlay clips on the globe in headless Chromium: an area's fill shows only
// inside its clip's window, a route trace grows with timeline time, fire and
// smoke markers make particle systems, and every custom material compiles.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { existsSync } from 'node:fs';
import { CHROMIUM, launchBrowser, openGuardedPage } from './harness.mjs';
import { centrePixel, settleGlobe, startScenePageServer, unreachableOrigin, waitForScene } from '../mocks/scene-page-server.mjs';
import { startTileServer } from '../mocks/tile-server.mjs';

const skip = existsSync(CHROMIUM) ? false : `${CHROMIUM} is not installed`;

const GREY = [90, 90, 90];
const square = (lon0, lat0, lon1, lat1) => ({
  type: 'Feature',
  properties: { name: 'Basin' },
  geometry: { type: 'Polygon', coordinates: [[[lon0, lat0], [lon1, lat0], [lon1, lat1], [lon0, lat1], [lon0, lat0]]] },
});
const road = {
  type: 'Feature',
  properties: { name: 'Silk Road' },
  geometry: { type: 'LineString', coordinates: [[96, 30], [100, 34], [104, 33], [108, 37], [112, 36]] },
};
const fc = (...features) => JSON.stringify({ type: 'FeatureCollection', features });

/** Adds an asset and a clip on the page's overlay track and builds its entities. */
async function addClip(page, id, sourceText, fields) {
  await page.evaluate(
    async ({ id, sourceText, fields }) => {
      const s = window.__scene;
      s.assets.push({ id: `asset-${id}`, kind: 'geojson', name: `${id}.geojson`, sourceText });
      const clip = { id, assetId: `asset-${id}`, trackId: 'overlay-1', name: id, start: 0, duration: 10, visible: true, ...fields };
      s.overlayTracks[0].clips.push(clip);
      await s.overlays.createOverlayEntitiesForClip(clip);
    },
    { id, sourceText, fields },
  );
}

async function removeAllClips(page) {
  await page.evaluate(() => {
    const s = window.__scene;
    s.overlays.clearAllOverlayEntities();
    s.overlayTracks[0].clips.length = 0;
    s.assets.length = 0;
  });
}

/** Sets the playhead, updates visibility and draws frames (ground primitives build over a few). */
async function showAt(page, t, frames = 12) {
  await page.evaluate(
    async ({ t, frames }) => {
      const s = window.__scene;
      s.state.playhead = t;
      s.overlays.updateOverlayVisibility(t);
      for (let i = 0; i < frames; i += 1) {
        // The viewer's own render ticks its clock, which updates the data sources' entities.
        s.viewer.render();
        await new Promise((resolve) => setTimeout(resolve, 30));
      }
    },
    { t, frames },
  );
}

const near = (actual, expected, tolerance = 45) => expected.every((c, i) => Math.abs(c - actual[i]) <= tolerance);

describe('overlays on the globe', { skip }, () => {
  let tiles;
  let server;
  let browser;
  let guarded;
  let page;

  before(async () => {
    tiles = await startTileServer({ colours: { '/arcgis': GREY } });
    const dead = await unreachableOrigin();
    server = await startScenePageServer({
      endpoints: { arcgisOnline: `${tiles.origin}/arcgis`, cesiumIonApi: dead, cesiumIonAssets: dead },
    });
    browser = await launchBrowser();
    guarded = await openGuardedPage(browser, { viewport: { width: 200, height: 150 } });
    page = guarded.page;
    await page.goto(server.url, { timeout: 180_000 });
    await waitForScene(page);
    await page.evaluate(() => window.__scene.sources.setBaseImagerySource('arcgis-world-imagery'));
    await page.evaluate(() => {
      const s = window.__scene;
      s.viewer.scene.renderError.addEventListener((_scene, error) => (window.__renderErrors ??= []).push(String(error)));
      s.view.setCameraView({ lon: 104, lat: 35, height: 4_000_000, heading: 0, pitch: -90, roll: 0 });
    });
    await settleGlobe(page);
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    await tiles?.close();
    if (guarded) {
      assert.deepEqual(guarded.outsideRequests, [], 'no request may leave loopback');
      assert.deepEqual(guarded.consoleErrors, []);
    }
  });

  it('shows an area clip’s fill only inside its time window', async () => {
    await addClip(page, 'area', fc(square(94, 25, 114, 45)), {
      start: 2,
      duration: 3,
      style: { stroke: '#ff00ff', fill: '#ff00ff', width: 2, opacity: 100, strokeOpacity: 100, fillOpacity: 100 },
    });
    await showAt(page, 1);
    const before = await centrePixel(page);
    assert.ok(!near(before, [255, 0, 255], 60), `before the clip the globe shows its imagery, got ${before}`);
    let inside = [];
    for (let attempt = 0; attempt < 10 && !near(inside, [255, 0, 255], 60); attempt += 1) {
      await showAt(page, 3);
      inside = await centrePixel(page);
    }
    assert.ok(near(inside, [255, 0, 255], 60), `inside the window the fill shows, got ${inside}`);
    await showAt(page, 5.01);
    const afterEnd = await centrePixel(page);
    assert.ok(near(afterEnd, before, 12), `after the clip the fill is gone: ${before} before, ${afterEnd} after`);
    await removeAllClips(page);
  });

  it('grows the route trace and moves its marker with timeline time', async () => {
    await addClip(page, 'route', fc(road), {
      start: 0,
      duration: 4,
      style: { stroke: '#ff8f70', width: 5, opacity: 90, lineShadow: true },
      animation: { preset: 'route-trace', speed: 1, intensity: 0.65 },
    });
    const sample = async (t) => {
      await showAt(page, t, 3);
      return page.evaluate(() => {
        const s = window.__scene;
        const entities = s.overlays.getOverlayClipEntities('route');
        const byRole = (role) => entities.find((e) => s.overlays.getEntityRole(e) === role);
        const now = Cesium.JulianDate.now();
        const positions = byRole('route-trace').polyline.positions.getValue(now);
        let length = 0;
        for (let i = 1; i < positions.length; i += 1) length += Cesium.Cartesian3.distance(positions[i - 1], positions[i]);
        const marker = Cesium.Cartographic.fromCartesian(byRole('route-marker').position.getValue(now));
        const shown = entities.filter((e) => e.show).map((e) => s.overlays.getEntityRole(e)).sort();
        return { length, markerLon: Cesium.Math.toDegrees(marker.longitude), shown };
      });
    };
    const early = await sample(0.5);
    const late = await sample(3);
    assert.deepEqual(early.shown, ['route-marker', 'route-trace', 'route-trace-shadow']);
    assert.ok(late.length > early.length * 2, `the trace grows: ${early.length} m, then ${late.length} m`);
    assert.ok(late.markerLon > early.markerLon + 3, `the marker moves east: ${early.markerLon}, then ${late.markerLon}`);
    await removeAllClips(page);
  });

  it('makes flame and smoke particle systems for a fire-smoke clip while it shows', async () => {
    const points = JSON.stringify({ type: 'MultiPoint', coordinates: [[104, 35], [104.5, 35.2], [103.6, 34.8]] });
    await addClip(page, 'fires', points, { start: 1, duration: 2, style: { marker: 'fire-smoke', stroke: '#fff0c2', fill: '#ff5c16', width: 3, opacity: 92 } });
    const count = () =>
      page.evaluate(() => {
        const primitives = window.__scene.viewer.scene.primitives;
        let systems = 0;
        for (let i = 0; i < primitives.length; i += 1) if (primitives.get(i) instanceof Cesium.ParticleSystem) systems += 1;
        return { systems, visible: window.__scene.overlays.hasVisiblePointParticleSystems() };
      });
    await showAt(page, 0.5, 2);
    assert.deepEqual(await count(), { systems: 0, visible: false });
    await showAt(page, 2, 6);
    assert.deepEqual(await count(), { systems: 6, visible: true });
    await showAt(page, 4, 2);
    assert.deepEqual(await count(), { systems: 0, visible: false });
    await removeAllClips(page);
  });

  it('compiles every custom material and animated style without a render error', async () => {
    const line = (dy) => ({ ...road, geometry: { type: 'LineString', coordinates: road.geometry.coordinates.map(([x, y]) => [x, y + dy]) } });
    const cases = [
      ['flow', fc(line(-6)), { animation: { preset: 'line-flow', speed: 1, intensity: 0.8 }, style: { stroke: '#58c7ff', width: 4, opacity: 90 } }],
      ['comet', fc(line(-4)), { animation: { preset: 'line-comet', speed: 1, intensity: 0.8 }, style: { stroke: '#ffffff', width: 4, opacity: 90, linePattern: 'road', fill: '#222222' } }],
      ['glow', fc(line(-2)), { animation: { preset: 'line-pulse', speed: 1, intensity: 0.8 }, style: { stroke: '#ffd86b', width: 4, opacity: 90, linePattern: 'dash-dot' } }],
      ['ripple', fc(square(96, 36, 100, 40)), { animation: { preset: 'area-ripple', speed: 1, intensity: 0.8 }, style: { stroke: '#ffffff', fill: '#2f9fe6', opacity: 80 } }],
      ['feather', fc(square(101, 36, 105, 40)), { animation: { preset: 'area-breathe', speed: 1, intensity: 0.8 }, style: { stroke: '#cfe7a3', fill: '#f0c982', opacity: 60, effect: 'feather-gradient' } }],
      ['water-fx', fc(square(106, 36, 110, 40)), { style: { stroke: '#8ff2ff', fill: '#1486c9', opacity: 70, effect: 'water-visual' } }],
      ['water', fc(square(106, 31, 110, 35)), { style: { stroke: '#9cecff', fill: '#1d8bd6', opacity: 70, effect: 'water-surface' } }],
      ['flowing-border', fc(square(96, 26, 100, 30)), { animation: { preset: 'area-boundary-flow', speed: 1, intensity: 0.8 }, style: { stroke: '#ffbe55', fill: '#ffbe55', width: 3, opacity: 80 } }],
      ['icons', JSON.stringify({ type: 'MultiPoint', coordinates: [[102, 29], [104, 29]] }), { labelMode: 'custom', labelText: 'Oasis', animation: { preset: 'label-pop', speed: 1, intensity: 1 }, style: { marker: 'radar', fill: '#64e58e', stroke: '#eafff2', width: 2, opacity: 90 } }],
    ];
    for (const [id, text, fields] of cases) await addClip(page, id, text, fields);
    await showAt(page, 1.5, 25);
    const result = await page.evaluate(() => ({
      errors: window.__renderErrors ?? [],
      dynamic: window.__scene.overlays.hasActiveDynamicOverlay(1.5),
      statuses: window.__scene.state.statuses.filter((text) => text.includes('failed') || text.includes('placeholder')),
    }));
    assert.deepEqual(result, { errors: [], dynamic: true, statuses: [] });
    await removeAllClips(page);
  });
});
