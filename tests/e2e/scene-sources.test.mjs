// Imagery, label and terrain sources in headless Chromium against loopback
// mock tile and terrain servers: switching, fallbacks and the offline globe.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { existsSync } from 'node:fs';
import { CHROMIUM, launchBrowser, openGuardedPage } from './harness.mjs';
import { centrePixel, settleGlobe, startScenePageServer, unreachableOrigin, waitForScene } from '../mocks/scene-page-server.mjs';
import { startTerrainServer } from '../mocks/terrain-server.mjs';
import { startTileServer } from '../mocks/tile-server.mjs';

const COLOURS = {
  '/arcgis': [250, 220, 0],
  '/osm': [0, 200, 0],
  '/geovis/': [220, 30, 30],
  '/gaode': [30, 60, 230],
  '/labels': [255, 255, 255],
};

const skip = existsSync(CHROMIUM) ? false : `${CHROMIUM} is not installed`;

/** Channels within 40 of the expected colour (lighting shifts them a little). */
function assertColour(actual, expected, what) {
  const close = expected.every((c, i) => Math.abs(c - actual[i]) <= 40);
  assert.ok(close, `${what}: expected about ${expected}, got ${actual}`);
}

describe('globe sources', { skip }, () => {
  let tiles;
  let terrain;
  let browser;
  let server;
  let guarded;
  let page;

  // One page for the suite: loading CesiumJS in software rendering is slow.
  before(async () => {
    tiles = await startTileServer({ colours: COLOURS });
    terrain = await startTerrainServer({ height: 800, failing: ['/maptiler', '/elevation'] });
    const dead = await unreachableOrigin();
    server = await startScenePageServer({
      endpoints: {
        arcgisOnline: `${tiles.origin}/arcgis`,
        openStreetMap: `${tiles.origin}/osm`,
        geovisEarthTiles: `${tiles.origin}/geovis`,
        geovisEarthLabelTiles: `${tiles.origin}/labels`,
        gaodeTiles: `${tiles.origin}/gaode{s}`,
        maptiler: `${terrain.origin}/maptiler`,
        arcgisElevation: `${terrain.origin}/elevation`,
        cesiumIonApi: dead,
        cesiumIonAssets: dead,
      },
    });
    browser = await launchBrowser();
    guarded = await openGuardedPage(browser, { viewport: { width: 240, height: 180 } });
    page = guarded.page;
    await page.goto(server.url, { timeout: 180_000 });
    await waitForScene(page);
    await page.evaluate(() =>
      window.__scene.view.setCameraView({ lon: 10, lat: 5, height: 12_000_000, heading: 0, pitch: -90, roll: 0 }),
    );
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    await tiles?.close();
    await terrain?.close();
    if (guarded) {
      assert.deepEqual(guarded.outsideRequests, [], 'no request may leave loopback');
      // Failed tile loads are the point of the fallback cases; anything else is a fault.
      assert.deepEqual(guarded.consoleErrors.filter((text) => !text.startsWith('Failed to load resource')), []);
    }
  });

  it('keeps the globe drawn with the bundled imagery and the ellipsoid when no service answers', async () => {
    tiles.setFailing(['/arcgis']);
    const result = await page.evaluate(async () => {
      const s = window.__scene;
      await s.sources.setBaseImagerySource('cesium-ion-imagery');
      s.terrain.selectTerrainSource('maptiler-terrain');
      s.terrain.setTerrainAccessToken('key');
      await s.sources.enableTerrain(true);
      const base = s.viewer.imageryLayers.get(0);
      return {
        layers: s.viewer.imageryLayers.length,
        bundled: base.imageryProvider instanceof Cesium.TileMapServiceImageryProvider,
        requested: s.settings.imagerySource,
        ellipsoid: s.viewer.terrainProvider instanceof Cesium.EllipsoidTerrainProvider,
        statuses: s.state.statuses.slice(-2),
        logs: s.state.logs,
      };
    });
    tiles.setFailing([]);
    assert.equal(result.layers, 1);
    assert.equal(result.bundled, true);
    assert.equal(result.requested, 'cesium-ion-imagery');
    assert.equal(result.ellipsoid, true);
    assert.ok(result.logs.some((line) => line.startsWith('ArcGIS imagery fallback failed')), result.logs.join(' | '));
    assert.ok(result.logs.every((line) => !line.includes('key=key')), 'the key never reaches the log');
    assert.equal(result.statuses.at(-1), 'MapTiler Terrain 3D unavailable, using ellipsoid');
    await settleGlobe(page);
    const pixel = await centrePixel(page);
    assert.ok(pixel[0] + pixel[1] + pixel[2] > 40, `the bundled imagery is drawn, got ${pixel}`);
  });

  it('shows the tiles of each chosen imagery service', async () => {
    const cases = [
      ['arcgis-world-imagery', COLOURS['/arcgis']],
      ['osm', COLOURS['/osm']],
      ['geovisearth-imagery', COLOURS['/geovis/']],
      ['gaode-satellite', COLOURS['/gaode']],
    ];
    await page.evaluate(() => window.__scene.terrain.setGeovisEarthToken(' gv-token '));
    for (const [id, colour] of cases) {
      await page.evaluate((source) => window.__scene.sources.setBaseImagerySource(source), id);
      await settleGlobe(page);
      assertColour(await centrePixel(page), colour, id);
      assert.equal(await page.evaluate(() => window.__scene.viewer.imageryLayers.length), 1, `${id} replaces the base layer`);
    }
    const geovis = tiles.hits('/geovis/base/v1/img/');
    assert.ok(geovis.length > 0);
    assert.deepEqual(geovis[0].query, { format: 'webp', tmsIds: 'w', token: 'gv-token' });
    const gaode = tiles.hits('/gaode');
    assert.ok(gaode.length > 0 && gaode.every((r) => /^\/gaode[1-4]\/appmaptile$/.test(r.path) && r.query.style === '6'));
  });

  it('falls back to ArcGIS imagery for Cesium ion without a token and keeps the requested id', async () => {
    const result = await page.evaluate(async () => {
      const s = window.__scene;
      s.state.marks.length = 0;
      await s.sources.setBaseImagerySource('cesium-ion-imagery', true);
      return { requested: s.settings.imagerySource, status: s.state.statuses.at(-1), marks: s.state.marks };
    });
    assert.deepEqual(result, {
      requested: 'cesium-ion-imagery',
      status: 'Cesium ion aerial unavailable, using ArcGIS imagery',
      marks: ['Imagery source: Cesium ion aerial'],
    });
    await settleGlobe(page);
    assertColour(await centrePixel(page), COLOURS['/arcgis'], 'ArcGIS fallback');
  });

  it('lays the GEOVIS label layer over the imagery and keeps it when hidden', async () => {
    const result = await page.evaluate(async () => {
      const s = window.__scene;
      s.terrain.setGeovisEarthToken('gv');
      s.settings.placeLabelsSource = 'geovisearth-imagery-labels';
      await s.sources.enablePlaceLabels(true);
      const layers = s.viewer.imageryLayers;
      const top = layers.get(layers.length - 1);
      await s.sources.enablePlaceLabels(false);
      const hidden = !top.show;
      await s.sources.enablePlaceLabels(true);
      return { count: layers.length, alpha: top.alpha, hidden, sameTop: layers.get(layers.length - 1) === top, shown: top.show };
    });
    assert.deepEqual(result, { count: 2, alpha: 0.92, hidden: true, sameTop: true, shown: true });
    await settleGlobe(page);
    const labels = tiles.hits('/labels/base/v1/cia/');
    assert.ok(labels.length > 0);
    assert.deepEqual(labels[0].query, { format: 'png', tmsIds: 'w', token: 'gv' });
    await page.evaluate(() => window.__scene.sources.enablePlaceLabels(false));
  });

  it('loads a quantized-mesh terrain and falls back when the service fails', async () => {
    const loaded = await page.evaluate(async (address) => {
      const s = window.__scene;
      s.terrain.selectTerrainSource('custom-quantized-mesh');
      s.terrain.setTerrainServiceUrl(address);
      s.terrain.setTerrainAccessToken('t k');
      await s.sources.enableTerrain(true);
      return {
        quantized: s.viewer.terrainProvider instanceof Cesium.CesiumTerrainProvider,
        status: s.state.statuses.at(-1),
      };
    }, `${terrain.origin}/custom/{token}/`);
    assert.deepEqual(loaded, { quantized: true, status: 'Terrain ready: Custom Quantized Mesh' });
    await settleGlobe(page);
    assert.ok(terrain.hits('/custom/t%20k/').some((r) => r.path.endsWith('.terrain')), 'tiles come from the address with the token put in');
    const height = await page.evaluate(() => window.__scene.viewer.scene.globe.getHeight(Cesium.Cartographic.fromDegrees(11.25, 0)));
    // Vertices sit at 800 m; the mesh between them is coarse, so allow some sag.
    assert.ok(Math.abs(height - 800) < 100, `terrain height near 800 m, got ${height}`);

    const fallback = await page.evaluate(async () => {
      const s = window.__scene;
      s.terrain.selectTerrainSource('maptiler-terrain');
      s.terrain.setTerrainAccessToken('mk');
      await s.sources.enableTerrain(true);
      return {
        ellipsoid: s.viewer.terrainProvider instanceof Cesium.EllipsoidTerrainProvider,
        status: s.state.statuses.at(-1),
      };
    });
    assert.deepEqual(fallback, { ellipsoid: true, status: 'MapTiler Terrain 3D unavailable, using ellipsoid' });
    assert.ok(terrain.hits('/maptiler/tiles/terrain-quantized-mesh-v2/layer.json').length > 0);
    assert.ok(terrain.hits('/elevation/arcgis/rest/services/WorldElevation3D/Terrain3D/ImageServer').length > 0);
  });
});
