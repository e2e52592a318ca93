// An animated overlay in an exported video: a 2 s MP4 of a route trace made by
// the interface's export loop, the test host and FFmpeg shows the route in its
// first and its last frame, further drawn in the last.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, missingPrerequisite, openGuardedPage, startTestHost } from './harness.mjs';
import { settleGlobe, unreachableOrigin, waitForScene } from '../mocks/scene-page-server.mjs';
import { startExportPageServer } from '../../web/src/pages/exportPageServer.mjs';

const skip = missingPrerequisite() ?? false;
const FPS = 10;
const SECONDS = 2;
const WIDTH = 320;
const HEIGHT = 180;

const ROUTE = { type: 'Feature', properties: {}, geometry: { type: 'LineString', coordinates: [[92, 33], [100, 36], [108, 32], [116, 35]] } };
const CAMERA = { lon: 104, lat: 34, height: 4_000_000, heading: 0, pitch: -90, roll: 0, easing: 'linear', hold: 0, transition: 'smooth' };

/** One frame of a video as RGB bytes. */
function rgbFrame(file, index) {
  return execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vf', `select=eq(n\\,${index})`, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-']);
}

/** Pixels close to pure green, the route's colour. */
function greenPixels(rgb) {
  let count = 0;
  for (let i = 0; i < rgb.length; i += 3) if (rgb[i] < 90 && rgb[i + 1] > 170 && rgb[i + 2] < 90) count += 1;
  return count;
}

describe('overlays in an export', { skip }, () => {
  let work;
  let host;
  let server;
  let browser;
  let guarded;
  let page;

  before(async () => {
    work = mkdtempSync(path.join(tmpdir(), 'vistaroam-export-overlays-'));
    host = await startTestHost({ cwd: work });
    const dead = await unreachableOrigin();
    const names = ['arcgisOnline', 'arcgisElevation', 'cesiumIonApi', 'cesiumIonAssets', 'geovisEarthTiles', 'geovisEarthLabelTiles', 'gaodeTiles', 'maptiler', 'openStreetMap'];
    server = await startExportPageServer(host, { endpoints: Object.fromEntries(names.map((name) => [name, dead])) });
    browser = await launchBrowser();
    guarded = await openGuardedPage(browser, { viewport: { width: 480, height: 320 } });
    page = guarded.page;
    await page.goto(server.url, { timeout: 180_000 });
    await waitForScene(page);
    await page.evaluate(
      async ({ route, camera, seconds }) => {
        const exp = window.__export;
        const s = window.__scene;
        exp.setKeyframes([
          { id: 'k1', name: 'A', time: 0, ...camera },
          { id: 'k2', name: 'B', time: seconds, ...camera },
        ]);
        exp.setBaseDuration(seconds);
        s.assets.push({ id: 'route', kind: 'geojson', name: 'route.geojson', sourceText: JSON.stringify(route) });
        // A quarter of the route is drawn at the first frame; all of it by the last.
        const clip = {
          id: 'route-clip', assetId: 'route', trackId: 'overlay-1', name: 'Route', start: 0, duration: seconds, visible: true,
          animationOffset: 0.5, animationSourceDuration: seconds - 0.1 + 0.5,
          style: { stroke: '#00ff00', fill: '#00ff00', width: 8, opacity: 100, strokeOpacity: 100 },
          animation: { preset: 'route-trace', speed: 1, intensity: 0.65 },
        };
        s.overlayTracks[0].clips.push(clip);
        await s.overlays.createOverlayEntitiesForClip(clip);
        exp.scene.setCameraAtTime(0);
      },
      { route: ROUTE, camera: CAMERA, seconds: SECONDS },
    );
    await settleGlobe(page);
  });

  after(async () => {
    await guarded?.context.close();
    await browser?.close();
    await server?.close();
    await host?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('shows the route trace in the first and last frames at different progress', async () => {
    const output = path.join(work, 'route.mp4');
    const { result, status } = await page.evaluate(async (outputPath) => {
      const exp = window.__export;
      exp.setSettings({ resolution: '320x180', fps: 10, format: 'mp4-h264', frameFormat: 'jpeg', outputPath });
      await exp.orchestrator.requestExport();
      return { result: exp.record.completed.at(-1) ?? null, status: exp.record.statuses.at(-1) };
    }, output);
    assert.ok(result, `no result: ${status}`);
    const first = greenPixels(rgbFrame(output, 0));
    const last = greenPixels(rgbFrame(output, FPS * SECONDS - 1));
    const frameSize = WIDTH * HEIGHT;
    assert.ok(first > frameSize * 0.002, `the first frame shows part of the route: ${first} green pixels`);
    assert.ok(last > first * 2, `the last frame shows more of it: ${first} then ${last} green pixels`);
  });
});
