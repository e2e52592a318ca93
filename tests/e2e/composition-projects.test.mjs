// The project's life through the assembled studio in headless Chromium against
// the test host: create a project in the new-project dialog and find its file
// on disk, autosave after an edit, close it and reopen it from the hub, Save As
// and Open through the file dialogs (answered by a picker script).
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { answeringPicker, chooseInProjectMenu, missingPrerequisite, savedProjectHolding, startStudio } from './harness.mjs';

const skip = missingPrerequisite();

describe('project life in the studio', { skip: skip ?? false }, () => {
  let studio;
  let guarded;
  let page;
  let home;
  let projectPath;
  let picker;

  before(async () => {
    // The file dialogs print the test's last answer; an empty answer is a cancelled dialog.
    picker = answeringPicker('vistaroam-picker-');
    studio = await startStudio({ hostEnv: { VISTAROAM_PICKER: picker.program }, viewport: { width: 1180, height: 760 }, prefix: 'vistaroam-projects-' });
    ({ home, guarded, page } = studio);
  });

  after(async () => {
    await studio?.stop();
    picker?.remove();
    assert.deepEqual(guarded?.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(guarded?.consoleErrors ?? [], [], 'the page logged errors');
  });

  const state = () => page.evaluate(() => window.__vistaroamTestHooks.studio.getState());

  it('creates a project from the new-project dialog and writes its file', async () => {
    await page.click('.project-hub-create');
    await page.waitForSelector('#newProjectModal.open');
    await page.fill('#newProjectName', 'Harbour Flight');
    await page.waitForFunction(() => document.getElementById('newProjectPath').textContent.includes('Harbour Flight'));
    await page.click('#createProjectButton');
    // The path is known before the first save has finished; the status tells when it has.
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().ui.statusText === 'Project created');
    const { project, ui } = await state();
    projectPath = project.path;
    assert.equal(project.name, 'Harbour Flight');
    assert.ok(projectPath.startsWith(path.join(home, 'Documents', 'Vistaroam', 'Projects')), projectPath);
    assert.ok(existsSync(projectPath), `${projectPath} exists`);
    assert.equal(ui.openPanels.newProjectModal, false);
  });

  it('saves on its own after an edit', async () => {
    await page.evaluate(() => {
      document.getElementById('aspectButton').click();
      document.querySelector('.aspect-option[data-aspect-id="9:16"]').click();
    });
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().ui.statusText === 'Auto saved');
    assert.equal((await state()).ui.projectHeaderState, 'saved');
    await savedProjectHolding(projectPath, (saved) => saved.settings.activeCanvasAspectId, '9:16');
  });

  it('closes the project to the hub and reopens it from its card', async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vistaroam:close-project')));
    await page.waitForSelector('#projectHubModal.open');
    assert.equal((await state()).project.path, null);
    assert.equal((await state()).ui.activeCanvasAspectId, '16:9');
    // The card shows the picture of the scene taken for the project.
    const picture = await page.getAttribute(`.project-card[title="${projectPath}"] img`, 'src');
    assert.match(picture ?? '', /^data:image\/jpeg;base64,/);
    await page.click(`.project-card[title="${projectPath}"]`);
    await page.waitForSelector('#projectHubModal:not(.open)', { state: 'attached' });
    await page.waitForFunction((p) => window.__vistaroamTestHooks.studio.getState().project.path === p, projectPath);
    const { project, ui } = await state();
    assert.equal(project.name, 'Harbour Flight');
    assert.equal(ui.activeCanvasAspectId, '9:16');
    assert.equal(await page.evaluate(() => document.querySelector('#aspectButton span').textContent), '9:16');
  });

  it('lists a file of an older build found in the projects folder and opens it with every value brought into range', async () => {
    const legacyPath = path.join(path.dirname(projectPath), 'Old Harbour.skyloom');
    const pose = { lon: 10.2, lat: 53.5, height: 1500, heading: 0, pitch: -30, roll: 0 };
    // Written before camera shots existed, without a name, and with values no current build writes.
    writeFileSync(
      legacyPath,
      JSON.stringify({
        format: 'skyloom.project',
        version: 1,
        settings: { theme: 'neon', language: 'en', imagerySaturation: 'vivid', terrainExaggeration: 40, terrainEnabled: 0, baseProjectDuration: 7200 },
        keyframes: [
          { id: 'k-late', time: 8, name: 'Late', ...pose, easing: 'bounce', hold: 99999, transition: 'warp' },
          { id: 'k-early', time: 2, name: 'Early', ...pose, easing: 'linear', hold: -5, transition: 'cut' },
        ],
        overlayTracks: [],
      }),
    );
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('vistaroam:close-project')));
    const card = `.project-card[title="${legacyPath}"]`;
    await page.waitForSelector(card);
    assert.equal(await page.textContent(`${card} .project-card-name`), 'Old Harbour');
    assert.notEqual((await page.textContent(`${card} .project-card-date`)).trim(), '');
    await page.click(card);
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().ui.statusText === 'Project opened');

    const { project, preferences, timeline, ui } = await state();
    assert.equal(ui.projectHeaderState, 'saved');
    assert.deepEqual([project.path, project.name, project.baseDuration], [legacyPath, 'Old Harbour', 7200]);
    assert.deepEqual(
      [preferences.theme, preferences.language, preferences.imagerySaturation, preferences.terrainExaggeration, preferences.terrainEnabled],
      ['carbon', 'en', 0.5, 10, true],
    );
    const keyframes = Object.fromEntries(timeline.cameraKeyframes.map((k) => [k.id, [k.easing, k.hold, k.transition]]));
    assert.deepEqual(keyframes, { 'k-late': ['easeInOutCubic', 3600, 'smooth'], 'k-early': ['linear', 0, 'cut'] });
    assert.deepEqual(
      timeline.cameraShots.map((shot) => [shot.id, shot.start, shot.duration, shot.keyframeIds]),
      [['camera-shot-legacy', 2, 6, ['k-late', 'k-early']]],
    );
    assert.deepEqual([timeline.overlayTracks.map((t) => t.id), timeline.audioTracks.map((t) => t.id)], [['overlay-1'], ['audio-1']]);
  });

  const chooseInMenu = (item) => chooseInProjectMenu(page, item);
  const waitForStatus = (text) =>
    page.waitForFunction((expected) => window.__vistaroamTestHooks.studio.getState().ui.statusText === expected, text);

  it('saves the open project under a new name through Save As, leaving the first file as it was', async () => {
    const openPath = (await state()).project.path;
    const before = readFileSync(openPath, 'utf8');
    const copyPath = path.join(path.dirname(projectPath), 'Harbour Copy.skyloom');
    picker.answer(copyPath);
    await chooseInMenu('#saveProject');
    await waitForStatus('Project saved as');
    const { project, ui } = await state();
    assert.deepEqual([project.path, project.name, ui.projectHeaderState], [copyPath, 'Harbour Copy', 'saved']);
    const copy = JSON.parse(readFileSync(copyPath, 'utf8'));
    assert.equal(copy.format, 'skyloom.project');
    assert.equal(copy.name, 'Harbour Copy');
    assert.equal(readFileSync(openPath, 'utf8'), before, 'the first file is untouched');

    // A cancelled dialog changes nothing.
    picker.answer('');
    await chooseInMenu('#saveProject');
    await waitForStatus('Project saved');
    assert.equal((await state()).project.path, copyPath);
  });

  it('opens another project chosen in the Open dialog', async () => {
    picker.answer(projectPath);
    await chooseInMenu('#openProject');
    await waitForStatus('Project opened');
    const { project, ui } = await state();
    assert.deepEqual([project.path, project.name, ui.activeCanvasAspectId], [projectPath, 'Harbour Flight', '9:16']);
  });
});
