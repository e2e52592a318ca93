// Damaged and hostile project documents opened in the assembled studio
// (headless Chromium against the test host, offline): each opens, the status
// says what was left out, the panels stay on screen, nothing is fetched from
// outside, and the globe's clock keeps ticking.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, it } from 'node:test';
import { missingPrerequisite, startStudio } from './harness.mjs';

const skip = missingPrerequisite();

const TRANSFORM = { x: 0.5, y: 0.5, width: 0.4, height: 0.3, rotation: 0, opacity: 1 };
const screenClip = (id, fields) => ({ id, trackId: 'screen-1', name: id, start: 0, duration: 8, visible: true, transform: TRANSFORM, ...fields });
const screenTrack = (clips) => [{ id: 'screen-1', name: 'Screen 1', visible: true, locked: false, clips }];

/** A feature whose geometry is wrapped in `levels` GeometryCollections, each also holding a short line. */
function deeplyNestedGeoJson(levels) {
  const line = '{"type":"LineString","coordinates":[[100,30],[101,31]]}';
  const geometry = `${`{"type":"GeometryCollection","geometries":[${line},`.repeat(levels)}{"type":"Point","coordinates":[100.5,30.5]}${']}'.repeat(levels)}`;
  return `{"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"Deep Basin"},"geometry":${geometry}}]}`;
}

const routeText = JSON.stringify({
  type: 'FeatureCollection',
  features: [{ type: 'Feature', properties: { name: 'Route' }, geometry: { type: 'LineString', coordinates: [[100, 30], [104, 33], [106, 32], [108, 31]] } }],
});

/** One overlay track with one clip, from 0 s to 8 s, of the route asset "asset-1". */
const routeOverlayTrack = (fields) => [
  {
    id: 'overlay-1',
    name: 'Overlays',
    visible: true,
    locked: false,
    clips: [{ id: 'clip-1', assetId: 'asset-1', trackId: 'overlay-1', name: 'Route', start: 0, duration: 8, visible: true, ...fields }],
  },
];

const OUTSIDE_IMAGE = 'https://images.example.com/pin.png';
const OUTSIDE_THUMBNAIL = 'https://images.example.com/thumbnail.jpg';

// One document per fault; `expectStatus` is the whole status after opening.
const CASES = [
  {
    name: 'Broken Screen',
    fault: 'table data {} and [null], chart data {}, and a clip of no known type',
    document: {
      screenTracks: screenTrack([
        screenClip('screen-clip-1', { type: 'table', tableData: {} }),
        screenClip('screen-clip-2', { type: 'table', tableData: [null] }),
        screenClip('screen-clip-3', { type: 'chart', chartData: {} }),
        screenClip('screen-clip-4', { type: 'hologram' }),
      ]),
    },
    expectStatus: 'Project opened (skipped 1 screen element that could not be used)',
    async check(page) {
      // The tables are drawn with the sample rows in place of the damaged data.
      await page.waitForFunction(() => document.querySelectorAll('.screen-overlay-layer .screen-table').length === 2);
      return page.evaluate(() => window.__vistaroamTestHooks.studio.getState().timeline.screenTracks[0].clips.map((clip) => clip.id));
    },
    expectCheck: ['screen-clip-1', 'screen-clip-2', 'screen-clip-3'],
  },
  {
    name: 'Deep Geometry',
    fault: 'a GeoJSON asset nested 10,000 collections deep with vector place labels on',
    document: {
      settings: { language: 'en', vectorPlaceLabelsEnabled: true },
      assets: [{ id: 'asset-1', name: 'deep.geojson', kind: 'geojson', sizeLabel: '450 KB', importedAt: 'x', sourceText: deeplyNestedGeoJson(10_000) }],
    },
    expectStatus: 'Project opened',
    async check(page) {
      return page.evaluate(() => {
        const { controllers } = window.__vistaroamTestHooks.studio;
        controllers.vectorPlaceLabelController.refreshVectorPlaceLabelsIfEnabled();
        return controllers.vectorPlaceLabelController.getVectorPlaceLabelFeatures().some((feature) => feature.name === 'Deep Basin');
      });
    },
    expectCheck: true,
  },
  {
    name: 'Nameless Assets',
    fault: 'asset records without a text name or kind',
    document: {
      assets: [
        { id: 'asset-1', kind: 'geojson', sourceText: routeText },
        { id: 'asset-2', name: 'river.geojson', sourceText: routeText },
        { id: 'asset-3', name: { text: 'lake' }, kind: 'geojson' },
        { id: 'asset-4', name: 'route.geojson', kind: 'geojson', sizeLabel: '1 KB', importedAt: 'x', sourceText: routeText },
      ],
    },
    expectStatus: 'Project opened (skipped 3 assets that could not be used)',
    check: (page) => page.evaluate(() => window.__vistaroamTestHooks.studio.getState().library.assets.map((asset) => asset.name)),
    expectCheck: ['route.geojson'],
  },
  {
    name: 'Outside Image',
    fault: 'an image asset whose embedded address is a web address, used as a route marker and a screen image',
    document: {
      assets: [
        { id: 'asset-1', name: 'route.geojson', kind: 'geojson', sizeLabel: '1 KB', importedAt: 'x', sourceText: routeText },
        { id: 'asset-2', name: 'pin.png', kind: 'image', sizeLabel: '1 KB', importedAt: 'x', sourceDataUrl: OUTSIDE_IMAGE },
      ],
      overlayTracks: routeOverlayTrack({
        style: { stroke: '#ff00ff', width: 3, routeMarker: { mode: 'image', assetId: 'asset-2', scale: 1 } },
        animation: { preset: 'route-trace', speed: 1, intensity: 0.65 },
      }),
      screenTracks: screenTrack([screenClip('screen-clip-1', { type: 'image', imageStyle: { assetId: 'asset-2' } })]),
    },
    expectStatus: 'Project opened (skipped 1 outside file address that could not be used)',
    async check(page) {
      await page.waitForFunction(() => window.__vistaroamTestHooks.studio.controllers.overlayRenderer.getOverlayClipEntities('clip-1').length > 0);
      await page.evaluate(() => window.__vistaroamTestHooks.studio.controllers.sceneRuntime.renderFrame());
      return page.evaluate(() => window.__vistaroamTestHooks.studio.getState().library.assets.map((asset) => asset.sourceDataUrl ?? null));
    },
    expectCheck: [null, null],
  },
  {
    name: 'Damaged Overlay Style',
    fault: 'an overlay clip whose style gives its colours as numbers, on a pulsing line',
    document: {
      assets: [{ id: 'asset-1', name: 'route.geojson', kind: 'geojson', sizeLabel: '1 KB', importedAt: 'x', sourceText: routeText }],
      overlayTracks: routeOverlayTrack({
        style: { stroke: 5, fill: 7, lineSecondaryColor: 9, width: 3 },
        animation: { preset: 'line-pulse', speed: 1, intensity: 0.65 },
      }),
    },
    expectStatus: 'Project opened',
    async check(page) {
      // The pulsing line computes its colour inside every render: the globe must still draw after it is shown.
      await page.waitForFunction(() => window.__vistaroamTestHooks.studio.controllers.overlayRenderer.getOverlayClipEntities('clip-1').some((entity) => entity.show));
      await page.evaluate(() => window.__vistaroamTestHooks.studio.controllers.sceneRuntime.renderFrame());
      await page.evaluate(() => window.__vistaroamTestHooks.studio.controllers.sceneRuntime.renderFrame());
      return page.evaluate(() => document.querySelector('.cesium-widget-errorPanel')?.textContent ?? null);
    },
    expectCheck: null,
  },
  {
    name: 'Outside Thumbnail',
    fault: 'a thumbnail that is a web address, listed in the project hub',
    document: { thumbnailDataUrl: OUTSIDE_THUMBNAIL },
    expectStatus: 'Project opened (skipped 1 outside file address that could not be used)',
    async check(page) {
      // The hub lists the file twice over: remembered when it was opened, and found in the projects folder.
      await page.evaluate(() => window.__vistaroamTestHooks.studio.actions.setPanelOpen('projectHubModal', true));
      await page.waitForSelector('#projectHubModal.open .project-card[title$="Outside Thumbnail.skyloom"]');
      return page.evaluate(() =>
        [...document.querySelectorAll('#projectHubModal .project-card-thumb img')].map((image) => image.getAttribute('src')).filter((src) => !src.startsWith('data:')),
      );
    },
    expectCheck: [],
  },
];

/** A project folder in the studio's home with the case's document; the path of its file. */
function writeProject(home, { name, document }) {
  const folder = path.join(home, 'Documents', 'Vistaroam', 'Projects', name);
  mkdirSync(folder, { recursive: true });
  const file = path.join(folder, `${name}.skyloom`);
  const keyframes = [{ id: 'k1', time: 0, name: 'Above', lon: 104, lat: 32, height: 3_000_000, heading: 0, pitch: -90, roll: 0 }];
  writeFileSync(file, JSON.stringify({ format: 'skyloom.project', version: 2, name, settings: { language: 'en' }, keyframes, ...document }));
  return file;
}

const openProject = (page, file) =>
  page.evaluate(
    (projectPath) =>
      new Promise((resolve) => window.dispatchEvent(new CustomEvent('vistaroam:open-project-path', { detail: { path: projectPath, onSettled: resolve } }))),
    file,
  );

const PANELS = ['.topbar', '.asset-panel', '.right-dock', '.transport-bar', '#cesiumContainer canvas'];

/** The studio is whole and the globe's clock still ticks: a camera move reaches the readout, which the tick writes. */
async function assertStudioAlive(page) {
  const panels = await page.evaluate((selectors) => ({
    faults: [...document.querySelectorAll('[data-panel-fault]')].map((element) => element.getAttribute('data-panel-fault')),
    present: selectors.filter((selector) => document.querySelector(selector)),
    stopped: document.querySelector('.cesium-widget-errorPanel')?.textContent ?? null,
  }), PANELS);
  assert.deepEqual(panels, { faults: [], present: PANELS, stopped: null });
  const before = await page.evaluate(() => window.__vistaroamTestHooks.studio.getState().ui.cameraReadout);
  await page.evaluate(() => {
    window.__vistaroamTestHooks.studio.controllers.cameraView.setCameraView({ lon: 57, lat: 20, height: 5_000_000, heading: 0, pitch: -90, roll: 0 });
  });
  await page.waitForFunction((previous) => window.__vistaroamTestHooks.studio.getState().ui.cameraReadout !== previous, before);
}

// Each case has a studio of its own, so that one fault cannot hide another.
describe('damaged project documents in the studio', { skip: skip ?? false }, () => {
  for (const testCase of CASES) {
    it(`opens a project with ${testCase.fault}`, async () => {
      const studio = await startStudio({ viewport: { width: 900, height: 620 }, prefix: 'vistaroam-damaged-' });
      try {
        const { page } = studio;
        assert.equal(await openProject(page, writeProject(studio.home, testCase)), true);
        const status = await page.evaluate(() => window.__vistaroamTestHooks.studio.getState().ui.statusText);
        await assertStudioAlive(page);
        assert.deepEqual(await testCase.check(page), testCase.expectCheck);
        assert.equal(status, testCase.expectStatus);
      } finally {
        await studio.stop();
      }
      assert.deepEqual(studio.guarded.outsideRequests, [], 'no request may leave the machine');
      assert.deepEqual(studio.guarded.consoleErrors, [], 'the page logged errors');
    });
  }
});
