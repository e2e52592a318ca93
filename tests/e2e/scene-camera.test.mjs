// Keyframes against the live CesiumJS camera in headless Chromium: capture,
// fly-to, a preview run to the last keyframe, and export frames.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { CHROMIUM, launchBrowser, openGuardedPage } from './harness.mjs';
import { startScenePageServer, unreachableOrigin, waitForScene } from '../mocks/scene-page-server.mjs';

const skip = existsSync(CHROMIUM) ? false : `${CHROMIUM} is not installed`;

const POSE_A = { lon: 116.39, lat: 39.9, height: 25_000, heading: 30, pitch: -40, roll: 0 };
const POSE_B = { lon: 121.47, lat: 31.23, height: 60_000, heading: 300, pitch: -60, roll: 0 };

/** Pose fields equal within what a round trip through the camera keeps. */
function assertPose(actual, expected, what) {
  const angle = (a, b) => Math.abs(((a - b + 540) % 360) - 180);
  const ok =
    Math.abs(actual.lon - expected.lon) < 1e-6 &&
    Math.abs(actual.lat - expected.lat) < 1e-6 &&
    Math.abs(actual.height - expected.height) < 0.05 &&
    angle(actual.heading, expected.heading) < 1e-4 &&
    angle(actual.pitch, expected.pitch) < 1e-4 &&
    angle(actual.roll, expected.roll) < 1e-4;
  assert.ok(ok, `${what}: expected ${JSON.stringify(expected)}, got ${JSON.stringify(actual)}`);
}

describe('camera keyframes in the browser', { skip }, () => {
  let browser;
  let server;
  let guarded;
  let page;

  before(async () => {
    const dead = await unreachableOrigin();
    const names = ['arcgisOnline', 'arcgisElevation', 'cesiumIonApi', 'cesiumIonAssets', 'geovisEarthTiles', 'geovisEarthLabelTiles', 'gaodeTiles', 'maptiler', 'openStreetMap'];
    server = await startScenePageServer({ endpoints: Object.fromEntries(names.map((name) => [name, dead])) });
    browser = await launchBrowser();
    guarded = await openGuardedPage(browser, { viewport: { width: 200, height: 150 } });
    page = guarded.page;
    await page.goto(server.url, { timeout: 180_000 });
    await waitForScene(page);
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    if (guarded) {
      assert.deepEqual(guarded.outsideRequests, [], 'no request may leave loopback');
      assert.deepEqual(guarded.consoleErrors, []);
    }
  });

  /**
   * Draws frames until the predicate holds in the page. Frames are drawn here
   * rather than requested: a headless page's animation frames can stall for
   * long stretches, and the camera notices movements only in a frame.
   */
  async function renderUntil(predicate, arg, timeoutMs = 60_000) {
    await page.waitForFunction(
      ([source, value]) => {
        window.__scene.viewer.scene.render();
        return new Function('value', `return (${source})(value)`)(value);
      },
      [predicate.toString(), arg],
      { timeout: timeoutMs, polling: 50 },
    );
  }

  it('captures the live camera pose at the playhead', async () => {
    const result = await page.evaluate((pose) => {
      const s = window.__scene;
      s.view.setCameraView(pose);
      s.state.playhead = 0;
      const key = s.keyframeController.captureCurrentCamera();
      return { key: { ...key }, selected: s.state.selected, marks: [...s.state.marks], count: s.keyframeList.length };
    }, POSE_A);
    assertPose(result.key, POSE_A, 'captured key');
    assert.equal(result.key.time, 0);
    assert.equal(result.key.name, 'Shot 1');
    assert.match(result.key.id, /^[0-9a-f-]{36}$/);
    assert.deepEqual(result.selected, { type: 'camera-keyframe', id: result.key.id });
    assert.deepEqual(result.marks, ['Captured Shot 1']);
    assert.equal(result.count, 1);
  });

  it('flies to a keyframe and does not rewrite it when the flight ends', async () => {
    await page.evaluate((pose) => {
      const s = window.__scene;
      s.view.setCameraView(pose);
      s.state.marks.length = 0;
      s.applyCameraKeyframe(s.keyframeList[0], 0.6);
    }, POSE_B);
    await renderUntil((target) => {
      const pose = window.__scene.view.readCameraPose();
      return Math.abs(pose.lon - target.lon) < 1e-6 && Math.abs(pose.height - target.height) < 0.05;
    }, POSE_A);
    // Let the flight's end event pass, then check nothing was rewritten.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
    const result = await page.evaluate(() => ({
      pose: window.__scene.view.readCameraPose(),
      key: { ...window.__scene.keyframeList[0] },
      marks: window.__scene.state.marks,
    }));
    assertPose(result.pose, POSE_A, 'camera after the flight');
    assertPose(result.key, POSE_A, 'key after the flight');
    assert.deepEqual(result.marks, []);
  });

  it('lets the selected keyframe follow a wheel zoom on the globe, once', async () => {
    // Past the flight's suppression window, with frames drawn all along: the
    // camera reports the end of the flight's movement only from a frame, and a
    // late report would take the wheel's intent for the flight.
    await page.evaluate(async () => {
      for (let i = 0; i < 24; i += 1) {
        window.__scene.viewer.scene.render();
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    });
    await page.evaluate(() => {
      const s = window.__scene;
      // One wheel step, one movement: zoom inertia on a loaded machine can
      // creep on for long enough that the movement never ends in time.
      s.viewer.scene.screenSpaceCameraController.inertiaZoom = 0;
      const log = (window.__e2eLog = []);
      const at = () => Math.round(performance.now());
      s.viewer.scene.canvas.addEventListener('wheel', () => log.push(['wheel', at()]));
      s.viewer.camera.moveStart.addEventListener(() => log.push(['moveStart', at()]));
      s.viewer.camera.moveEnd.addEventListener(() => log.push(['moveEnd', at(), Math.round(s.view.readCameraPose().height)]));
    });
    const canvas = page.locator('canvas').first();
    await canvas.hover();
    // A small step keeps the camera well above the ground.
    await page.mouse.wheel(0, -100);
    try {
      await renderUntil(() => window.__scene.state.marks.length > 0, null, 30_000);
    } catch (error) {
      const seen = await page.evaluate(() => ({
        log: window.__e2eLog,
        now: Math.round(performance.now()),
        selected: window.__scene.state.selected,
        pose: window.__scene.view.readCameraPose(),
        errorPanel: Boolean(document.querySelector('.cesium-widget-errorPanel')),
      }));
      throw new Error(`${error.message}; seen: ${JSON.stringify(seen)}`);
    }
    // Let the movement come to rest so that no further change follows.
    await page.evaluate(async () => {
      for (let i = 0; i < 20; i += 1) {
        window.__scene.viewer.scene.render();
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    });
    const result = await page.evaluate((pose) => {
      const s = window.__scene;
      const key = { ...s.keyframeList[0] };
      const camera = s.view.readCameraPose();
      const marks = [...s.state.marks];
      // Put the key back for the cases that follow.
      Object.assign(s.keyframeList[0], pose);
      s.state.marks.length = 0;
      return { key, camera, marks };
    }, POSE_A);
    assert.deepEqual(result.marks, ['Adjusted Shot 1']);
    assert.ok(result.key.height < POSE_A.height, `zooming in lowers the key, got ${result.key.height}`);
    assert.ok(Math.abs(result.key.lon - result.camera.lon) < 1e-6 && Math.abs(result.key.height - result.camera.height) < 200);
  });

  it('ends a hand movement at a pose where the camera keeps creeping by rounding', async () => {
    // At this pose, CesiumJS's per-frame heading read turns the camera by a
    // rounding error in every frame, so its own moveEnd does not come.
    const creeping = { lon: 2.4259280517817956, lat: 41.143451687481004, height: 36345.31968321899, heading: 270.3164971015958, pitch: -12.081508115903246, roll: 0 };
    const result = await page.evaluate(async (pose) => {
      const s = window.__scene;
      let moveEnds = 0;
      const removeMoveEnd = s.viewer.camera.moveEnd.addEventListener(() => (moveEnds += 1));
      // Whole frames, camera update included, as the render loop draws them.
      const frames = async (count) => {
        for (let i = 0; i < count && s.state.marks.length === 0; i += 1) {
          s.viewer.render();
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
      };
      await frames(20);
      moveEnds = 0;
      // A drag that ends at the pose.
      s.keyframeController.markSelectedKeyframeCameraEditIntent();
      s.view.setCameraView(pose);
      const started = performance.now();
      await frames(100);
      const key = { ...s.keyframeList[0] };
      const waited = performance.now() - started;
      removeMoveEnd();
      return { key, waited, moveEnds, marks: [...s.state.marks] };
    }, creeping);
    await page.evaluate((pose) => {
      Object.assign(window.__scene.keyframeList[0], pose);
      window.__scene.state.marks.length = 0;
    }, POSE_A);
    assert.deepEqual(result.marks, ['Adjusted Shot 1'], `after ${Math.round(result.waited)} ms, CesiumJS's moveEnd came ${result.moveEnds} times`);
    assert.equal(result.moveEnds, 0, 'the pose still makes the camera creep');
    assertPose({ ...result.key, heading: creeping.heading }, creeping, 'key after the movement');
  });

  it('plays the preview from the start to the last keyframe pose', async () => {
    await page.evaluate((pose) => {
      const s = window.__scene;
      s.state.baseDuration = 1.5;
      s.state.playhead = 1.5;
      s.view.setCameraView(pose);
      s.keyframeController.captureCurrentCamera();
      s.state.playhead = 0;
      s.state.statuses.length = 0;
      s.preview.previewCameraPath();
    }, POSE_B);
    await renderUntil(() => window.__scene.state.statuses.includes('Preview complete'), null, 60_000);
    const result = await page.evaluate(() => ({
      pose: window.__scene.view.readCameraPose(),
      playhead: window.__scene.state.playhead,
      statuses: window.__scene.state.statuses,
      previewing: window.__scene.state.previewing,
    }));
    assert.equal(result.statuses[0], 'Preparing preview');
    assert.equal(result.statuses[1], 'Playing 00:00');
    assert.equal(result.statuses.at(-1), 'Preview complete');
    assert.equal(result.playhead, 1.5);
    assert.equal(result.previewing, false);
    assertPose(result.pose, POSE_B, 'camera at the end of the preview');
  });

  it('puts the scene at an export time and renders it', async () => {
    const result = await page.evaluate(async () => {
      const s = window.__scene;
      const frames = [];
      for (const t of [-1, 0.75, 99]) {
        s.runtime.setExportSceneAtTime(t);
        await s.runtime.renderFrame();
        frames.push({ playhead: s.state.playhead, pose: s.view.readCameraPose(), expected: s.sampleCameraPath(Math.min(Math.max(t, 0), 1.5), s.keyframeList) });
      }
      return frames;
    });
    assert.deepEqual(result.map((f) => f.playhead), [0, 0.75, 1.5]);
    for (const frame of result) assertPose(frame.pose, frame.expected, `export frame at ${frame.playhead}`);
    assertPose(result[0].pose, POSE_A, 'first frame');
    assertPose(result[2].pose, POSE_B, 'last frame');
  });
});
