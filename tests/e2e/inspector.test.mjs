// The inspector in the assembled studio (headless Chromium against the test
// host, offline): an overlay clip picked on the globe takes a style preset and
// the globe's colour changes; a keyframe's height moves the camera and reaches
// the autosaved project file; a text typed in bursts is one undo step and a
// burst after a long pause another; follow path along a route clip replaces
// the keyframes as one undo step.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, readCanvasPixels, savedProjectHolding, startStudio } from './harness.mjs';

const skip = missingPrerequisite();

const MAGENTA = [255, 0, 255];

function share({ data }, [r, g, b], tolerance = 60) {
  let hits = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (Math.abs(data[i] - r) <= tolerance && Math.abs(data[i + 1] - g) <= tolerance && Math.abs(data[i + 2] - b) <= tolerance) hits += 1;
  }
  return hits / (data.length / 4);
}

/**
 * A project whose magenta basin fills the middle of the first keyframe's view
 * for the whole timeline, with a river route on a second track far out of view.
 */
function writeFixtureProject(folder) {
  mkdirSync(path.join(folder, 'assets', 'vector'), { recursive: true });
  writeFileSync(
    path.join(folder, 'assets', 'vector', 'river.geojson'),
    JSON.stringify({ type: 'Feature', properties: { name: 'River' }, geometry: { type: 'LineString', coordinates: [[-60, -10], [-59.6, -9.7], [-59.2, -9.5]] } }),
  );
  const ring = [[92, 24], [116, 24], [116, 46], [92, 46], [92, 24]];
  writeFileSync(
    path.join(folder, 'assets', 'vector', 'basin.geojson'),
    JSON.stringify({ type: 'FeatureCollection', features: [{ type: 'Feature', properties: { name: 'Basin' }, geometry: { type: 'Polygon', coordinates: [ring] } }] }),
  );
  const file = path.join(folder, 'Inspector Basin.skyloom');
  writeFileSync(
    file,
    JSON.stringify({
      format: 'skyloom.project',
      version: 1,
      name: 'Inspector Basin',
      settings: { language: 'en', baseProjectDuration: 10 },
      keyframes: [{ id: 'k1', time: 0, name: 'Above', lon: 104, lat: 35, height: 4_500_000, heading: 0, pitch: -90, roll: 0, easing: 'easeInOutCubic', hold: 0, transition: 'smooth' }],
      assets: [
        { id: 'asset-basin', name: 'basin.geojson', kind: 'geojson', sourcePath: 'assets/vector/basin.geojson' },
        { id: 'asset-river', name: 'river.geojson', kind: 'geojson', sourcePath: 'assets/vector/river.geojson' },
      ],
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
              start: 0,
              duration: 10,
              visible: true,
              style: { stroke: '#ff00ff', fill: '#ff00ff', width: 2, opacity: 100, strokeOpacity: 100, fillOpacity: 100 },
              animation: { preset: 'none', speed: 1, intensity: 0.65 },
            },
          ],
        },
        {
          id: 'overlay-2',
          name: 'Routes',
          visible: true,
          locked: false,
          clips: [
            {
              id: 'clip-river',
              assetId: 'asset-river',
              trackId: 'overlay-2',
              name: 'River',
              start: 2,
              duration: 6,
              visible: true,
              style: { stroke: '#00ffff', fill: '#00ffff', width: 3, opacity: 100 },
              animation: { preset: 'none', speed: 1, intensity: 0.65 },
            },
          ],
        },
      ],
    }),
  );
  return file;
}

describe('the inspector in the studio', { skip: skip ?? false }, () => {
  let studio;
  let page;
  let projectFile;

  before(async () => {
    // Wide enough for the right dock, which narrower windows hide.
    studio = await startStudio({ viewport: { width: 1000, height: 620 }, prefix: 'vistaroam-inspector-' });
    ({ page } = studio);
    const projects = path.join(studio.home, 'Documents', 'Vistaroam', 'Projects');
    projectFile = writeFixtureProject(path.join(projects, 'Inspector Basin'));
    const opened = await page.evaluate(
      (projectPath) =>
        new Promise((resolve) =>
          window.dispatchEvent(new CustomEvent('vistaroam:open-project-path', { detail: { path: projectPath, onSettled: resolve } })),
        ),
      projectFile,
    );
    assert.equal(opened, true);
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.controllers.overlayRenderer.getOverlayClipEntities('clip-basin').length > 0);
  });

  after(async () => {
    await studio?.stop();
    assert.deepEqual(studio?.guarded.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(studio?.guarded.consoleErrors ?? [], [], 'the page logged errors');
  });

  const canvas = '#cesiumContainer canvas';
  const state = () => page.evaluate(() => window.__vistaroamTestHooks.studio.getState());
  /** Draws the scene at the playhead a few times, so that the globe's tiles and the overlay settle. */
  const settle = () =>
    page.evaluate(async () => {
      const { controllers, getState } = window.__vistaroamTestHooks.studio;
      for (let i = 0; i < 20; i += 1) {
        controllers.sceneRuntime.setExportSceneAtTime(getState().timeline.currentTime);
        await controllers.sceneRuntime.renderFrame();
        await new Promise((resolve) => setTimeout(resolve, 40));
      }
    });
  const magenta = async () => {
    await settle();
    return share(await readCanvasPixels(page, canvas), MAGENTA);
  };
  const waitForSelection = (type) => page.waitForFunction((expected) => window.__vistaroamTestHooks.studio.getState().project.selectedItem?.type === expected, type);

  it('applies a style preset to an overlay clip picked on the globe, and the globe changes colour', async () => {
    const before = await magenta();
    assert.ok(before > 0.05, `the basin is drawn in magenta first: ${before}`);
    const box = await page.locator(canvas).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await waitForSelection('overlay-clip');
    await page.waitForSelector('.inspector-selection-head strong[title="Basin"]');

    await page.click('.property-tab:has-text("Style")');
    const preset = page.locator('.style-preset[data-value="forest-area"]');
    await preset.waitFor();
    assert.equal(await preset.locator('svg.style-preset-preview').count(), 1);
    await preset.click();
    await page.waitForSelector('.style-preset.active[data-value="forest-area"]');

    const style = (await state()).timeline.overlayTracks[0].clips[0].style;
    assert.notEqual(style.fill.toLowerCase(), '#ff00ff');
    const afterPreset = await magenta();
    assert.ok(afterPreset < 0.01, `no magenta is left after the preset: ${afterPreset}`);
  });

  it("changes a keyframe's height: the camera follows and so does the project file", async () => {
    await page.click('#captureKeyframe');
    await waitForSelection('camera-keyframe');
    const field = page.locator('[data-prop="camera.height"]');
    await field.waitFor();
    await field.fill('2000000');
    await page.waitForFunction(() => Math.abs(window.__vistaroamTestHooks.studio.controllers.cameraView.readCameraPose().height - 2_000_000) < 1000);
    const { project } = await state();
    await savedProjectHolding(projectFile, (saved) => saved.keyframes.find((k) => k.id === project.selectedItem.id)?.height, 2_000_000);
  });

  const screenClips = async () => (await state()).timeline.screenTracks.flatMap((track) => track.clips);

  it("types a text clip's text in bursts as one undo step; a burst after a long pause is a step of its own", async () => {
    await page.evaluate(() => window.__vistaroamTestHooks.studio.controllers.cameraView.updateTimelinePlayhead(0));
    await page.click('#addScreenText');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.screenTracks.some((track) => track.clips.some((clip) => clip.type === 'text')));
    const added = (await screenClips()).find((clip) => clip.type === 'text');
    await page.evaluate((id) => window.__vistaroamTestHooks.studio.getCommands().selectScreenClip(id), added.id);
    await page.click('.property-tab:has-text("Style")');
    const field = page.locator('textarea[data-prop="screen.text"]');
    await field.waitFor();
    assert.equal(await field.inputValue(), added.textStyle.text);

    // The bursts are typed inside the page, one input event a character and a
    // short pause between bursts. The history reads the page's clock
    // (performance.now): it stands still while the text is typed and moves on by
    // exactly each pause, so however long a busy machine takes over the events
    // and the frames in between, the bursts stay 60 ms apart for the history.
    await field.click();
    await field.evaluate(async (area) => {
      let clock = performance.now();
      performance.now = () => clock;
      try {
        area.value = '';
        for (const [i, burst] of ['North', ' basin', ' at dawn'].entries()) {
          if (i > 0) {
            await new Promise((resolve) => setTimeout(resolve, 60));
            clock += 60;
          }
          for (const character of burst) {
            area.value += character;
            area.dispatchEvent(new InputEvent('input', { bubbles: true, data: character, inputType: 'insertText' }));
          }
        }
        area.dispatchEvent(new Event('change', { bubbles: true }));
        // A pause longer than the history's window: the next burst is a step of its own.
        await new Promise((resolve) => setTimeout(resolve, 60));
        clock += 700;
        area.value += '!';
        area.dispatchEvent(new InputEvent('input', { bubbles: true, data: '!', inputType: 'insertText' }));
        area.dispatchEvent(new Event('change', { bubbles: true }));
      } finally {
        // The page's own clock again (the override shadowed the prototype's).
        delete performance.now;
      }
    });
    const textOf = async () => (await screenClips()).find((clip) => clip.id === added.id)?.textStyle.text;
    await page.waitForFunction(
      (id) => window.__vistaroamTestHooks.studio.getState().timeline.screenTracks.flatMap((t) => t.clips).find((c) => c.id === id)?.textStyle.text === 'North basin at dawn!',
      added.id,
    );

    await page.click('#undoTimelineEdit');
    assert.equal(await textOf(), 'North basin at dawn', 'the burst after the long pause is undone alone');
    await page.click('#undoTimelineEdit');
    assert.equal(await textOf(), added.textStyle.text, 'one more undo takes the three bursts back, not the clip');
    await page.click('#redoTimelineEdit');
    assert.equal(await textOf(), 'North basin at dawn');
  });

  it('follows a route clip from the transport bar: new keyframes and the route trace, taken back by one undo', async () => {
    const keysBefore = (await state()).timeline.cameraKeyframes.map((key) => key.id);
    const follow = page.locator('#generateFollowPathCamera');
    assert.equal(await follow.isDisabled(), true, 'nothing followable is selected yet');
    await page.click('[data-clip-id="clip-river"]');
    await waitForSelection('overlay-clip');
    await page.waitForSelector('#generateFollowPathCamera:not([disabled])');
    await follow.click();
    // The selection can reach the state before the new keys do: wait for the keys.
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.cameraKeyframes[0]?.name === 'Follow 1');
    await waitForSelection('camera-keyframe');

    const { timeline, project } = await state();
    const names = timeline.cameraKeyframes.map((key) => key.name);
    assert.ok(names.length >= 8 && names.every((name, i) => name === `Follow ${i + 1}`), names.join(', '));
    assert.equal(timeline.cameraKeyframes[0].time, 2);
    assert.equal(timeline.currentTime, 2);
    assert.equal(project.selectedItem.id, timeline.cameraKeyframes[0].id);
    const river = () => timeline.overlayTracks.flatMap((track) => track.clips).find((clip) => clip.id === 'clip-river');
    assert.deepEqual(river().animation, { preset: 'route-trace', speed: 1, intensity: 0.72 });
    await page.waitForSelector('.property-tab.active:has-text("Basic")');

    await page.click('#undoTimelineEdit');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.cameraKeyframes[0]?.name !== 'Follow 1');
    const back = await state();
    assert.deepEqual(back.timeline.cameraKeyframes.map((key) => key.id), keysBefore);
    assert.equal(back.timeline.overlayTracks.flatMap((track) => track.clips).find((clip) => clip.id === 'clip-river').animation.preset, 'none');
  });
});
