// The globe's services in the assembled studio, against loopback mocks named
// through the back end's environment: a new project shows ArcGIS imagery over
// ArcGIS elevation; the settings drawer switches imagery, the label layer and
// the terrain service; tokens typed there reach the keyring and never local
// storage; a source without its token falls back as the scene says; the 3-D
// buildings come through Cesium ion with the stored ion token.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, readCanvasPixels, startStatusLog, startStudio } from './harness.mjs';
import { startMapServices } from '../mocks/map-services.mjs';
import { startTerrainServer } from '../mocks/terrain-server.mjs';

const skip = missingPrerequisite();

const ELEVATION_TILES = '/elevation/arcgis/rest/services/WorldElevation3D/Terrain3D/ImageServer/tile/';
const IMAGERY_TILES = '/arcgis/ArcGIS/rest/services/World_Imagery/MapServer/tile/';
const LABEL_TILES = '/arcgis/ArcGIS/rest/services/Reference/World_Boundaries_and_Places/MapServer/tile/';

describe('map services in the studio', { skip: skip ?? false }, () => {
  let services;
  let terrain;
  let studio;
  let page;

  before(async () => {
    services = await startMapServices();
    terrain = await startTerrainServer({ height: 300 });
    studio = await startStudio({
      hostArgs: ['--memory-keyring'],
      hostEnv: { VISTAROAM_ENDPOINTS: JSON.stringify(services.endpoints) },
      prefix: 'vistaroam-sources-',
    });
    ({ page } = studio);
  });

  after(async () => {
    await studio?.stop();
    await services?.close();
    await terrain?.close();
    assert.deepEqual(studio?.guarded.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(studio?.guarded.consoleErrors ?? [], [], 'the page logged errors');
  });

  const inPage = (fn, arg) => page.evaluate(fn, arg);
  const preferences = () => inPage(() => window.__vistaroamTestHooks.studio.getState().preferences);
  const waitForStatus = (text) =>
    page.waitForFunction((expected) => window.__vistaroamTestHooks.studio.getState().ui.statusText === expected, text);
  const waitForHits = async (prefix, what) => {
    for (let tries = 0; tries < 600; tries += 1) {
      if (services.hits(prefix).length > 0) return;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.fail(`${what}: no request for ${prefix}`);
  };
  /** What the back end's keyring holds under the name. */
  const keyringSecret = (name) =>
    inPage(async (entry) => {
      const response = await fetch('/ipc/credentials.get', {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ name: entry }),
      });
      return response.json();
    }, name);
  const setDrawerOpen = (open) => inPage((flag) => window.__vistaroamTestHooks.studio.actions.setPanelOpen('settingsDrawer', flag), open);
  /** The average colour of a small patch in the middle of the globe's canvas. */
  const centreColour = async () => {
    const { width, height, data } = await readCanvasPixels(page, '#cesiumContainer canvas');
    const sum = [0, 0, 0];
    let count = 0;
    for (let y = Math.floor(height / 2) - 2; y <= Math.floor(height / 2) + 2; y += 1) {
      for (let x = Math.floor(width / 2) - 2; x <= Math.floor(width / 2) + 2; x += 1) {
        const i = (y * width + x) * 4;
        for (let c = 0; c < 3; c += 1) sum[c] += data[i + c];
        count += 1;
      }
    }
    return sum.map((value) => Math.round(value / count));
  };
  /** Waits until the globe's middle has the given channel clearly strongest. */
  const waitForDominant = async (channel, what) => {
    let colour = [];
    for (let tries = 0; tries < 120; tries += 1) {
      colour = await centreColour();
      const others = colour.filter((_, i) => i !== channel);
      if (others.every((value) => colour[channel] > value + 30)) return colour;
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
    assert.fail(`${what}: the globe's middle is ${colour}`);
  };

  it('loads ArcGIS elevation at start-up and ArcGIS imagery with a new project', async () => {
    await waitForHits(ELEVATION_TILES, 'terrain at start-up');
    await page.click('.project-hub-create');
    await page.waitForSelector('#newProjectModal.open');
    await page.fill('#newProjectName', 'Sources');
    await page.waitForFunction(() => document.getElementById('newProjectPath').textContent.includes('Sources'));
    await page.click('#createProjectButton');
    await waitForStatus('Project created');
    await waitForHits(IMAGERY_TILES, 'imagery of the new project');
    await waitForDominant(2, 'ArcGIS imagery (blue)');
    assert.equal((await preferences()).imagerySource, 'arcgis-world-imagery');
  });

  it('switches the imagery and the label layer from the drawer and saves the choice in the project', async () => {
    await setDrawerOpen(true);
    await page.selectOption('#imagerySource', 'osm');
    await waitForHits('/osm/', 'OpenStreetMap tiles');
    await setDrawerOpen(false);
    await waitForDominant(1, 'OpenStreetMap imagery (green)');
    await setDrawerOpen(true);
    await page.click('label.switch-row:has(#placeLabelsToggle)');
    await waitForHits(LABEL_TILES, 'label layer');
    await setDrawerOpen(false);
    // The mock's labels are opaque white: drawn on top, they cover the imagery.
    let colour = [];
    for (let tries = 0; tries < 120 && !colour.every((value) => value > 200); tries += 1) {
      await new Promise((resolve) => setTimeout(resolve, 500));
      colour = await centreColour();
    }
    assert.ok(colour.every((value) => value > 200), `the label layer lies over the imagery: ${colour}`);
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().ui.statusText === 'Auto saved');
    const settings = await inPage(() => window.__vistaroamTestHooks.studio.getState().preferences);
    assert.equal(settings.imagerySource, 'osm');
    assert.equal(settings.placeLabelsEnabled, true);
  });

  it('uses a custom quantized-mesh service with its token from the keyring, never from local storage', async () => {
    const token = 'mesh-token-Ω';
    await setDrawerOpen(true);
    await page.selectOption('#terrainSource', 'custom-quantized-mesh');
    const block = page.locator('.terrain-provider-config:has(#terrainSource)');
    await block.locator('input[type=url]').fill(`${terrain.origin}/custom/`);
    await block.locator('input[type=password]').fill(token);
    await block.locator('button').click();
    // Tiles asked of the custom service: its provider is the globe's terrain.
    for (let tries = 0; tries < 600 && !terrain.hits('/custom/').some((hit) => hit.path.endsWith('.terrain')); tries += 1) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.ok(terrain.hits('/custom/').some((hit) => hit.path.endsWith('.terrain')), 'terrain tiles of the custom service');
    const layer = terrain.hits('/custom/layer.json');
    assert.ok(layer.length > 0, 'the custom layer was asked for');
    assert.equal(layer.at(-1).query.access_token, token);
    const kept = await keyringSecret('terrain.accessToken.custom-quantized-mesh');
    assert.equal(kept, token);
    const stored = await inPage(() => Object.keys(localStorage).map((key) => localStorage.getItem(key)).join('\n'));
    assert.ok(stored.includes(`${terrain.origin}/custom/`), 'the address is a device setting in local storage');
    assert.ok(!stored.includes(token) && !stored.includes(encodeURIComponent(token)), 'local storage holds no token');
    await setDrawerOpen(false);
  });

  it('falls back to ArcGIS imagery when Cesium ion has no token, keeping the chosen source', async () => {
    const before = services.hits(IMAGERY_TILES).length;
    const statuses = await startStatusLog(page);
    await inPage(() => window.__vistaroamTestHooks.studio.getCommands().setImagerySource('cesium-ion-imagery'));
    // Source labels follow the interface language; the rest of the text is fixed.
    await statuses.waitFor(' unavailable, using ArcGIS imagery', { endsWith: true });
    assert.equal((await preferences()).imagerySource, 'cesium-ion-imagery');
    assert.equal(services.hits('/ion').length, 0, 'no token: Cesium ion is never asked');
    assert.ok(services.hits(IMAGERY_TILES).length >= before);
  });

  it('draws the antique map style through its post-process stage and goes back to the default style', async () => {
    await setDrawerOpen(true);
    const before = await centreColour();
    await page.selectOption('#mapStyle', 'antique');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().preferences.mapStyle === 'antique');
    await setDrawerOpen(false);
    // The stage's program compiles and draws: the picture changes and no render error shows.
    let colour = before;
    for (let tries = 0; tries < 60 && colour.every((value, i) => Math.abs(value - before[i]) < 4); tries += 1) {
      await new Promise((resolve) => setTimeout(resolve, 500));
      colour = await centreColour();
    }
    assert.notDeepEqual(colour, before, 'the antique style changes the picture');
    assert.equal(await inPage(() => document.querySelector('.cesium-widget-errorPanel')), null);
    await setDrawerOpen(true);
    await page.selectOption('#mapStyle', 'default');
    await setDrawerOpen(false);
    assert.equal((await preferences()).mapStyle, 'default');
  });

  it('loads the 3-D buildings through Cesium ion with the stored ion token and hides them again', async () => {
    const token = 'ion-token-Ω';
    await inPage((value) => window.__vistaroamTestHooks.studio.getCommands().setCesiumIonToken(value), token);
    await setDrawerOpen(true);
    await page.click('label.switch-row:has(#buildingsToggle)');
    await waitForHits('/ion-assets/96188/tileset.json', 'the buildings tileset');
    const endpoint = services.hits('/ion/v1/assets/96188/endpoint');
    assert.equal(endpoint.at(-1).query.access_token, token, 'the default access token is the stored ion token');
    assert.notEqual(await inPage(() => window.__vistaroamTestHooks.studio.getState().ui.statusText), '3D buildings unavailable');
    const kept = await keyringSecret('imagery.cesiumIonToken');
    assert.equal(kept, token);
    // Off and on again reuses the tileset: Cesium ion is not asked twice.
    await page.click('label.switch-row:has(#buildingsToggle)');
    await page.click('label.switch-row:has(#buildingsToggle)');
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(services.hits('/ion/v1/assets/96188/endpoint').length, endpoint.length);
    await setDrawerOpen(false);
  });
});
