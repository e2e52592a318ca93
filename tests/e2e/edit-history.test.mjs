// Undo and redo in the assembled studio (headless Chromium against the test
// host): keyframes captured and deleted through the transport bar, undone with
// the shortcut and the buttons, and the autosaved project file holding what the
// timeline shows.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, savedProjectHolding, startStudio } from './harness.mjs';

const skip = missingPrerequisite();

describe('edit history in the studio', { skip: skip ?? false }, () => {
  let studio;
  let guarded;
  let page;
  let projectPath;

  before(async () => {
    studio = await startStudio({ viewport: { width: 1180, height: 760 }, prefix: 'vistaroam-history-' });
    ({ guarded, page } = studio);
    await page.click('.project-hub-create');
    await page.waitForSelector('#newProjectModal.open');
    await page.fill('#newProjectName', 'Undo Flight');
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
  const keyNames = async () => (await state()).timeline.cameraKeyframes.map((k) => k.name);
  const buttons = () =>
    page.evaluate(() => ({
      undo: !document.getElementById('undoTimelineEdit').disabled,
      redo: !document.getElementById('redoTimelineEdit').disabled,
    }));
  // A restore disables both buttons until it has finished; this waits for the end.
  const waitForButtons = (expected) =>
    page.waitForFunction(
      ({ undo, redo }) =>
        !document.getElementById('undoTimelineEdit').disabled === undo && !document.getElementById('redoTimelineEdit').disabled === redo,
      expected,
    );
  const waitForKeys = (names) =>
    page.waitForFunction(
      (expected) => JSON.stringify(window.__vistaroamTestHooks.studio.getState().timeline.cameraKeyframes.map((k) => k.name)) === expected,
      JSON.stringify(names),
    );

  it('starts a new project with nothing to undo or redo', async () => {
    assert.deepEqual(await buttons(), { undo: false, redo: false });
  });

  it('undoes a deletion with the shortcut, redoes and undoes it with the buttons, and autosaves what the timeline shows', async () => {
    for (let i = 0; i < 3; i += 1) await page.click('#captureKeyframe');
    await waitForKeys(['Shot 1', 'Shot 2', 'Shot 3']);
    await waitForButtons({ undo: true, redo: false });

    // The last captured key is selected: deleting it is one step.
    await page.click('#deleteKeyframe');
    await waitForKeys(['Shot 1', 'Shot 2']);

    await page.locator('body').press('Control+z');
    await waitForKeys(['Shot 1', 'Shot 2', 'Shot 3']);
    await waitForButtons({ undo: true, redo: true });
    assert.deepEqual((await state()).project.selectedItem?.type, 'camera-keyframe');

    await page.click('#redoTimelineEdit');
    await waitForKeys(['Shot 1', 'Shot 2']);
    await waitForButtons({ undo: true, redo: false });

    await page.click('#undoTimelineEdit');
    await waitForKeys(['Shot 1', 'Shot 2', 'Shot 3']);
    await waitForButtons({ undo: true, redo: true });

    const onScreen = (await state()).timeline.cameraKeyframes;
    await savedProjectHolding(projectPath, (saved) => saved.keyframes.map((k) => [k.id, k.name, k.time]), onScreen.map((k) => [k.id, k.name, k.time]));
  });

  it('takes the captures back one by one and then has nothing left to undo', async () => {
    for (const expected of [['Shot 1', 'Shot 2'], ['Shot 1'], []]) {
      await page.click('#undoTimelineEdit');
      await waitForKeys(expected);
    }
    await waitForButtons({ undo: false, redo: true });
    assert.deepEqual(await keyNames(), []);
  });

  it('adds a weather effect and a text element from the transport bar, each one step to undo', async () => {
    await page.click('#addSceneEffect');
    await page.click('#addScreenText');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.screenTracks.length === 1);
    const { timeline, project } = await state();
    // The interface starts in Chinese: the effect track carries the name of that language.
    assert.deepEqual(
      timeline.effectTracks.map((track) => [track.name, track.clips.map((clip) => [clip.effect, clip.start, clip.duration])]),
      [['特效 1', [['rain', Math.round(timeline.currentTime * 10) / 10, 5]]]],
    );
    assert.equal(timeline.screenTracks[0].clips[0].type, 'text');
    assert.equal(project.selectedItem.type, 'screen-clip');
    await page.click('#undoTimelineEdit');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.screenTracks.length === 0);
    assert.equal((await state()).project.selectedItem?.type, 'effect-clip');
    await waitForButtons({ undo: true, redo: true });
    await page.click('#undoTimelineEdit');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.effectTracks.length === 0);
  });
});
