// Importing local files into a saved project through the assembled studio:
// the system file dialog (answered by a picker script) and the browser's file
// chooser, the asset library's cards, renaming and deleting an asset, and the
// assets coming back with their GeoJSON after the project is closed and
// reopened.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { answeringPicker, missingPrerequisite, savedProjectHolding, startStatusLog, startStudio } from './harness.mjs';

const skip = missingPrerequisite();
const fixtures = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../fixtures/assets');
const fixture = (name) => path.join(fixtures, name);

describe('local asset import in the studio', { skip: skip ?? false }, () => {
  let studio;
  let guarded;
  let page;
  let picker;
  let statuses;
  let projectPath;

  before(async () => {
    picker = answeringPicker('vistaroam-asset-picker-');
    studio = await startStudio({ hostEnv: { VISTAROAM_PICKER: picker.program }, prefix: 'vistaroam-assets-' });
    ({ guarded, page } = studio);
    // Every text the status line shows, in order: an autosave may replace a
    // batch's result before a test looks.
    statuses = await startStatusLog(page);
  });

  after(async () => {
    await studio?.stop();
    picker?.remove();
    assert.deepEqual(guarded?.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(guarded?.consoleErrors ?? [], [], 'the page logged errors');
  });

  const state = () => page.evaluate(() => window.__vistaroamTestHooks.studio.getState());
  const waitForStatus = (text) => statuses.waitFor(text);
  const clearStatusLog = () => statuses.clear();
  const waitFor = (condition, arg) => page.waitForFunction(condition, arg, { polling: 100 });
  const cardNames = () => page.$$eval('.asset-card .asset-name-input', (fields) => fields.map((field) => field.value));
  const importThroughDialog = async () => {
    await clearStatusLog();
    await page.click('#importAsset');
    await page.waitForSelector('#assetImportMenu.open');
    await page.click('#assetImportMenu [data-import-local]');
  };
  const storedAssets = () => state().then((s) => s.library.assets);

  it('says to save first while the project has no file, and opens no dialog', async () => {
    // The close ends with "Project closed" and the hub opened again: wait for
    // both, so that a late close cannot reopen the hub over the next case.
    await clearStatusLog();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vistaroam:close-project')));
    await waitForStatus('Project closed');
    await page.waitForSelector('#projectHubModal.open');
    // The hub covers the studio; the import runs as the menu entry would run it.
    await clearStatusLog();
    await page.evaluate(() => {
      document.getElementById('importAsset').click();
      document.querySelector('#assetImportMenu [data-import-local]').click();
    });
    await waitForStatus('Save the project before importing assets');
  });

  it('imports GeoJSON, KML, a shapefile and audio through the system dialog into a saved project', async () => {
    await page.click('.project-hub-create');
    await page.waitForSelector('#newProjectModal.open');
    await page.fill('#newProjectName', 'Harbour Assets');
    await clearStatusLog();
    await page.click('#createProjectButton');
    await waitForStatus('Project created');
    projectPath = (await state()).project.path;

    picker.answer(['harbour.geojson', 'ferry.kml', 'parcels.shp', 'bell.wav'].map(fixture).join('\n'));
    await importThroughDialog();
    await waitForStatus('Imported 4 asset(s)');
    // New assets go to the top in the order picked; the spatial tab lists the vector files.
    await waitFor(() => document.querySelectorAll('.asset-card').length === 3);
    assert.deepEqual(await cardNames(), ['harbour.geojson', 'ferry.kml', 'parcels.shp']);

    await waitFor(() => window.__vistaroamTestHooks.studio.getState().library.assets.length === 4);
    const assets = await storedAssets();
    assert.deepEqual(
      assets.map((a) => [a.id, a.name, a.kind]),
      [
        ['asset-1', 'harbour.geojson', 'geojson'],
        ['asset-2', 'ferry.kml', 'kml'],
        ['asset-3', 'parcels.shp', 'shp'],
        ['asset-4', 'bell.wav', 'audio'],
      ],
    );
    const [geojson, kml, shp, audio] = assets;
    assert.equal(geojson.sourceText, readFileSync(fixture('harbour.geojson'), 'utf8'));
    assert.deepEqual(geojson.fields, ['name', 'berths']);
    assert.deepEqual(JSON.parse(kml.sourceText).features.map((f) => [f.geometry.type, f.properties]), [
      ['Point', { name: 'Ferry 62', operator: 'HADAG' }],
      ['LineString', { name: 'Ferry 62', operator: 'HADAG' }],
    ]);
    const parcels = JSON.parse(shp.sourceText).features;
    assert.deepEqual(parcels.map((f) => [f.properties.name, f.geometry.type, f.geometry.coordinates.length]), [
      ['parcels 1', 'Polygon', 2],
      ['parcels 2', 'MultiLineString', 2],
    ]);
    // Everything lives in the project's assets folder; the audio file knows its length.
    const assetsDir = path.join(path.dirname(projectPath), 'Harbour Assets.assets');
    for (const asset of assets) {
      assert.ok(asset.sourcePath.startsWith(assetsDir + path.sep), asset.sourcePath);
      assert.ok(existsSync(asset.sourcePath), asset.sourcePath);
    }
    assert.deepEqual([audio.duration, audio.sizeLabel], [1, '1s']);
  });

  it('imports through the browser chooser, skipping what it cannot read', async () => {
    const invalid = path.join(picker.dir, 'notes.txt');
    writeFileSync(invalid, 'not an asset');
    await clearStatusLog();
    await page.setInputFiles('#assetInput', [fixture('walk.gpx'), fixture('marker.png'), invalid]);
    await waitForStatus('Imported 2 asset(s)');
    await waitFor(() => window.__vistaroamTestHooks.studio.getState().library.assets.length === 6);
    const [gpx, png] = await storedAssets();
    assert.deepEqual([gpx.name, gpx.kind, png.name, png.kind], ['walk.gpx', 'gpx', 'marker.png', 'image']);
    assert.deepEqual(JSON.parse(gpx.sourceText).features[0].geometry.type, 'MultiLineString');
    assert.deepEqual(await cardNames(), ['walk.gpx', 'harbour.geojson', 'ferry.kml', 'parcels.shp']);

    await page.click('.asset-tab[data-asset-tab="media"]');
    await waitFor(() => document.querySelectorAll('.asset-card').length === 2);
    assert.deepEqual(await cardNames(), ['marker.png', 'bell.wav']);
    await page.click('.asset-tab[data-asset-tab="spatial"]');
    await page.click('.asset-filter-chip[data-asset-filter="area"]');
    // The KML and the shapefile mix kinds of geometry: they pass every geometry filter.
    await waitFor(() => document.querySelectorAll('.asset-card').length === 2);
    assert.deepEqual(await cardNames(), ['ferry.kml', 'parcels.shp']);
    await page.click('.asset-filter-chip[data-asset-filter="point"]');
    await waitFor(() => document.querySelectorAll('.asset-card').length === 3);
    assert.deepEqual(await cardNames(), ['harbour.geojson', 'ferry.kml', 'parcels.shp']);
    await page.click('.asset-filter-chip[data-asset-filter="all"]');
    await waitFor(() => document.querySelectorAll('.asset-card').length === 4);
  });

  it('renames an asset in its card and deletes another, and the project file keeps the result', async () => {
    const field = '.asset-card[data-asset-id="asset-1"] .asset-name-input';
    await page.fill(field, 'harbour points.geojson');
    await page.press(field, 'Enter');
    await waitFor(() =>
      window.__vistaroamTestHooks.studio.getState().library.assets.some((a) => a.name === 'harbour points.geojson'),
    );
    await clearStatusLog();
    await page.click('.asset-card[data-asset-id="asset-2"] .asset-delete');
    await waitForStatus('Deleted ferry.kml');
    // The autosave after the deletion writes the file (a save of the rename may come first).
    const saved = await savedProjectHolding(projectPath, (project) => project.assets.length, 5, { timeout: 60_000 });
    assert.deepEqual(
      saved.assets.map((a) => [a.id, a.name]),
      [
        ['asset-5', 'walk.gpx'],
        ['asset-6', 'marker.png'],
        ['asset-1', 'harbour points.geojson'],
        ['asset-3', 'parcels.shp'],
        ['asset-4', 'bell.wav'],
      ],
    );
  });

  it('brings the assets and their GeoJSON back when the project is reopened', async () => {
    const before = await storedAssets();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vistaroam:close-project')));
    await page.waitForSelector('#projectHubModal.open');
    assert.deepEqual((await state()).library.assets, []);
    await clearStatusLog();
    await page.click(`.project-card[title="${projectPath}"]`);
    await waitForStatus('Project opened');
    await waitFor(() => window.__vistaroamTestHooks.studio.getState().library.assets.length === 5);
    const reopened = await storedAssets();
    assert.deepEqual(
      reopened.map((a) => [a.id, a.name, a.kind, a.sourceText, a.sourcePath]),
      before.map((a) => [a.id, a.name, a.kind, a.sourceText, a.sourcePath]),
    );
    assert.deepEqual(await cardNames(), ['walk.gpx', 'harbour points.geojson', 'parcels.shp']);
    assert.equal(await page.locator('.asset-card.missing-source').count(), 0);
  });

  it('puts a vector asset on an overlay track from its card, and the globe draws its clip', async () => {
    await page.click('.asset-card[data-asset-id="asset-1"] .asset-add');
    await waitFor(() =>
      window.__vistaroamTestHooks.studio.getState().timeline.overlayTracks.some((track) => track.clips.some((clip) => clip.assetId === 'asset-1')),
    );
    const clip = (await state()).timeline.overlayTracks.flatMap((track) => track.clips).find((c) => c.assetId === 'asset-1');
    assert.equal(clip.name, 'harbour points');
    // The clip's entities exist on the globe once the GeoJSON is built.
    await waitFor(
      (id) => window.__vistaroamTestHooks.studio.controllers.overlayRenderer.getOverlayClipEntities(id).length > 0,
      clip.id,
    );
    // One undo takes the clip away again.
    await page.click('#undoTimelineEdit');
    await waitFor(() => window.__vistaroamTestHooks.studio.getState().timeline.overlayTracks.every((track) => track.clips.length === 0));
  });
});
