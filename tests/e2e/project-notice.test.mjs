// A project whose folder holds the hidden file of a save that was cut, with no
// record of that save on this machine (a copied folder), opened through the
// assembled studio against the test host: the project opens as usual and the
// back end's notice stands over the studio, word for word, until the user
// dismisses it; a project in a clean folder opens without one. Both the
// recent-project card and the Open dialog (answered by a picker script) are
// taken.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { answeringPicker, chooseInProjectMenu, missingPrerequisite, startStatusLog, startStudio } from './harness.mjs';

const skip = missingPrerequisite();

const NOTICE =
  'An interrupted save left files in this project\'s folder that cannot be settled here, so the project may mix two saved versions. If this is a copy, open the original where it was saved instead. Otherwise check its layers and thumbnail, save it, then delete the hidden ".vrs-" files beside it.';

const LEFTOVER = '.vrs-0123456789abcdef-1';
const LEFTOVER_TEXT = 'staged by a save that never ended\n';

/** A project file in `folder`; `leftover` plants the hidden file beside it. */
function writeProject(folder, name, { leftover = false } = {}) {
  mkdirSync(folder, { recursive: true });
  const file = path.join(folder, `${name}.skyloom`);
  const keyframes = [{ id: 'k1', time: 0, name: 'Above', lon: 104, lat: 32, height: 3_000_000, heading: 0, pitch: -90, roll: 0 }];
  writeFileSync(file, JSON.stringify({ format: 'skyloom.project', version: 2, name, settings: { language: 'en' }, keyframes }));
  if (leftover) writeFileSync(path.join(folder, LEFTOVER), LEFTOVER_TEXT);
  return file;
}

describe('the notice that comes with an opened project', { skip: skip ?? false }, () => {
  let studio;
  let page;
  let picker;
  let copied;
  let clean;
  let statuses;

  before(async () => {
    picker = answeringPicker('vistaroam-notice-picker-');
    studio = await startStudio({ hostEnv: { VISTAROAM_PICKER: picker.program }, viewport: { width: 1180, height: 760 }, prefix: 'vistaroam-notice-' });
    ({ page } = studio);
    // The home is new, so no save of this user has a record there. The copied project lies in the
    // projects folder, which the hub lists; the clean one in a folder of its own.
    copied = writeProject(path.join(studio.home, 'Documents', 'Vistaroam', 'Projects'), 'Copied Flight', { leftover: true });
    clean = writeProject(path.join(studio.home, 'Elsewhere'), 'Clean Flight');
    statuses = await startStatusLog(page);
  });

  after(async () => {
    await studio?.stop();
    picker?.remove();
    assert.deepEqual(studio?.guarded.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(studio?.guarded.consoleErrors ?? [], [], 'the page logged errors');
  });

  const project = () => page.evaluate(() => window.__vistaroamTestHooks.studio.getState().project);
  const noticeShown = () => page.locator('#projectNoticeModal.open #projectNoticeText');

  /** The notice stands over the studio in the back end's words, and it is what a click reaches. */
  async function assertNoticeShown() {
    await noticeShown().waitFor({ state: 'visible' });
    assert.equal(await noticeShown().textContent(), NOTICE);
    const onTop = await page.evaluate(() => {
      const box = document.getElementById('dismissProjectNotice').getBoundingClientRect();
      return document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2)?.id;
    });
    assert.equal(onTop, 'dismissProjectNotice');
  }

  it('opens a copied project from its recent card and shows the notice until it is dismissed', async () => {
    // The hub scans the projects folder each time it opens: open it again to list the projects written after it first showed.
    await page.click('#projectHubModal .modal-close');
    await page.waitForSelector('#projectHubModal:not(.open)', { state: 'attached' });
    await page.evaluate(() => window.__vistaroamTestHooks.studio.actions.setPanelOpen('projectHubModal', true));
    const card = `#projectHubModal.open .project-card[title="${copied}"]`;
    await page.waitForSelector(card);
    await statuses.clear();
    await page.click(card);
    await statuses.waitFor('Project opened');
    assert.deepEqual(await project().then(({ path: file, name }) => [file, name]), [copied, 'Copied Flight']);
    await assertNoticeShown();
    // The hidden file stays as it was; the notice tells the user what to do with it.
    assert.equal(readFileSync(path.join(path.dirname(copied), LEFTOVER), 'utf8'), LEFTOVER_TEXT);

    await page.click('#projectNoticeModal .drawer-close');
    await page.waitForSelector('#projectNoticeModal:not(.open)[aria-hidden="true"]', { state: 'attached' });
    assert.equal((await project()).path, copied);
  });

  // The dismissed notice takes no clicks: the project menu behind it answers.
  it('opens a project from a clean folder through the Open dialog without a notice', async () => {
    assert.equal(existsSync(path.join(path.dirname(clean), LEFTOVER)), false);
    picker.answer(clean);
    await statuses.clear();
    await chooseInProjectMenu(page, '#openProject');
    await statuses.waitFor('Project opened');
    assert.equal((await project()).path, clean);
    assert.equal(await page.locator('#projectNoticeModal.open').count(), 0);
  });

  it('shows the notice again when the copied project is chosen in the Open dialog', async () => {
    picker.answer(copied);
    await statuses.clear();
    await chooseInProjectMenu(page, '#openProject');
    await statuses.waitFor('Project opened');
    assert.equal((await project()).path, copied);
    await assertNoticeShown();
    await page.click('#dismissProjectNotice');
    await page.waitForSelector('#projectNoticeModal:not(.open)', { state: 'attached' });
  });
});
