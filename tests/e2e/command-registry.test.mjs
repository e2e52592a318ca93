// The editor command registry in the assembled studio (headless Chromium
// against the test host): five commands applied as one batch are one undo
// step, the autosaved project file follows the batch and its undo, and the
// studio's own duplicate button edits through the same registry.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, savedProjectHolding, startStudio } from './harness.mjs';

const skip = missingPrerequisite();

describe('editor commands in the studio', { skip: skip ?? false }, () => {
  let studio;
  let guarded;
  let page;
  let projectPath;

  before(async () => {
    studio = await startStudio({ viewport: { width: 1180, height: 760 }, prefix: 'vistaroam-registry-' });
    ({ guarded, page } = studio);
    await page.click('.project-hub-create');
    await page.waitForSelector('#newProjectModal.open');
    await page.fill('#newProjectName', 'Registry Flight');
    await page.click('#createProjectButton');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().ui.statusText === 'Project created');
    projectPath = (await state()).project.path;
  });

  after(async () => {
    await studio?.stop();
    assert.deepEqual(guarded?.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(guarded?.consoleErrors ?? [], [], 'the page logged errors');
  });

  const state = () => page.evaluate(() => window.__vistaroamTestHooks.studio.getState());
  const savedProject = () => JSON.parse(readFileSync(projectPath, 'utf8'));
  /** Waits until the saved project's summary satisfies `expected`, and returns that summary. */
  const waitForSaved = async (expected) =>
    summary(await savedProjectHolding(projectPath, (document) => expected(summary(document)), true, { timeout: 20_000 }));
  const summary = (document) => ({
    shots: (document.cameraShots ?? []).map((shot) => shot.name),
    keyframes: (document.keyframes ?? []).length,
    screenTracks: (document.screenTracks ?? []).map((track) => [track.name, track.clips.map((clip) => clip.type)]),
    effects: (document.effectTracks ?? []).flatMap((track) => track.clips.map((clip) => clip.effect)),
  });

  it('applies a batch of five commands as one undo step and the project file follows both ways', async () => {
    const before = summary(savedProject());
    const result = await page.evaluate(() =>
      window.__vistaroamTestHooks.studio.controllers.editorCommandRegistry.executeBatch(
        [
          { id: 'track_create', params: { kind: 'screen', name: 'Titles' } },
          { id: 'screen_add_clip', params: { type: 'text' } },
          { id: 'subtitle_add_clips', params: { cues: [{ start: 0, duration: 3, text: '从港口出发' }] } },
          { id: 'export_update_settings', params: { fps: 60 } },
          {
            id: 'camera_create_shot',
            params: { id: 'opening', name: 'Opening', start: 0, duration: 6, targets: [{ name: 'Harbour', lon: 121.5, lat: 31.2 }], intent: { type: 'establish', framing: 'full' } },
          },
        ],
        { label: 'Five edits' },
      ),
    );
    assert.equal(result.ok, true, result.message);
    assert.deepEqual(result.results.map((each) => each.message).slice(-1), ['已创建镜头：Opening']);
    const shotKeys = result.results[4].data.keyframes;
    assert.equal(shotKeys.length, 3);
    // The establish shot stands south-east of the harbour and looks north-west at it.
    assert.ok(shotKeys.every((key) => key.lon > 121.5 && key.lat < 31.2 && key.heading > 300 && key.heading < 330), JSON.stringify(shotKeys));

    const applied = await waitForSaved((saved) => saved.shots.length === 1);
    assert.deepEqual(applied.shots, ['Opening']);
    assert.equal(applied.keyframes, 3);
    assert.ok(applied.screenTracks.some(([name]) => name === 'Titles'));
    assert.ok(applied.screenTracks.some(([name, types]) => name === '字幕' && types.join() === 'text'));
    assert.equal((await state()).ui.exportSettings.fps, 60);

    await page.click('#undoTimelineEdit');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.cameraKeyframes.length === 0);
    const timeline = (await state()).timeline;
    assert.deepEqual(timeline.screenTracks, []);
    assert.notEqual((await state()).ui.exportSettings.fps, 60);
    assert.deepEqual(await waitForSaved((saved) => saved.shots.length === 0), before);
  });

  it('duplicates the selected clip from the studio through the registry, one step to undo', async () => {
    await page.click('#addSceneEffect');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.effectTracks.length === 1);
    await page.evaluate(() => window.__vistaroamTestHooks.studio.getCommands().duplicateSelectedTimelineClip());
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.effectTracks[0].clips.length === 2);
    const [source, copy] = (await state()).timeline.effectTracks[0].clips;
    assert.equal(copy.start, source.start + source.duration);
    await page.click('#undoTimelineEdit');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.effectTracks[0].clips.length === 1);
  });
});
