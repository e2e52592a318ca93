// Vector place labels and label packs in the assembled studio: the settings
// switch stays on, the built-in labels are placed for a fixed camera, a small
// GeoNames pack imported through the file dialog (answered by a picker
// script) is listed in the manager and its labels are placed, the set follows
// the camera height, the level switches and the pack's own switch, and the
// pack is back after a reload. A project written with the older label keys
// keeps the switch as one undo step, in its file and after reopening, and its
// next save leaves those keys out.
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, savedProjectHolding, startStudio } from './harness.mjs';

const skip = missingPrerequisite();
const PACK = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../fixtures/labels/north-atlantic-places.txt');
const PACK_CITIES = ['Fjordhaven', 'Glacierby', 'Skerrytown'];

describe('place labels in the studio', { skip: skip ?? false }, () => {
  let studio;
  let page;
  let pickerDir;

  before(async () => {
    pickerDir = mkdtempSync(path.join(tmpdir(), 'vistaroam-label-picker-'));
    const picker = path.join(pickerDir, 'picker.sh');
    writeFileSync(picker, `#!/bin/sh\nprintf '%s\\n' '${PACK}'\n`);
    chmodSync(picker, 0o755);
    studio = await startStudio({ hostEnv: { VISTAROAM_PICKER: picker }, viewport: { width: 900, height: 600 }, prefix: 'vistaroam-labels-' });
    ({ page } = studio);
  });

  after(async () => {
    await studio?.stop();
    if (pickerDir) rmSync(pickerDir, { recursive: true, force: true });
    assert.deepEqual(studio?.guarded.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(studio?.guarded.consoleErrors ?? [], [], 'the page logged errors');
  });

  const inPage = (fn, arg) => page.evaluate(fn, arg);
  /** Sets the camera straight down over a point and returns the labels placed there by a forced refresh. */
  const placedAt = (view) =>
    inPage(({ lon, lat, height }) => {
      const { controllers } = window.__vistaroamTestHooks.studio;
      controllers.cameraView.setCameraView({ lon, lat, height, heading: 0, pitch: -90, roll: 0 });
      controllers.vectorPlaceLabelController.refreshVectorPlaceLabelsIfEnabled();
      return controllers.vectorPlaceLabelRuntime.getPlacedLabels();
    }, view);
  const names = async (view) => (await placedAt(view)).map((label) => label.name).sort();
  const clickIn = (selector) => inPage((target) => document.querySelector(target).click(), selector);

  async function switchLabelsOn() {
    await inPage(() => window.__vistaroamTestHooks.studio.actions.setPanelOpen('projectHubModal', false));
    await inPage(() => window.__vistaroamTestHooks.studio.actions.setPanelOpen('settingsDrawer', true));
    await page.waitForSelector('#vectorPlaceLabelsToggle', { state: 'attached' });
    await clickIn('#vectorPlaceLabelsToggle');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().preferences.vectorPlaceLabelsEnabled === true);
  }

  it('keeps the switch on and places the built-in labels apart for a fixed camera', async () => {
    await switchLabelsOn();
    const placed = await placedAt({ lon: 104, lat: 35, height: 3_000_000 });
    const placedNames = placed.map((label) => label.name);
    assert.ok(placedNames.includes('中国'), placedNames.join(', '));
    assert.ok(placedNames.includes('北京'), placedNames.join(', '));
    // Shanghai is a landmark: above its ceiling of 620 km it is not shown.
    assert.ok(!placedNames.includes('上海'), placedNames.join(', '));
    assert.equal(await inPage(() => document.querySelector('#vectorPlaceLabelsToggle').checked), true);
    // Lower down, over Shanghai, the landmark appears with its icon.
    const low = await placedAt({ lon: 121.47, lat: 31.23, height: 400_000 });
    assert.deepEqual(low.filter((label) => label.landmark).map((label) => label.name), ['上海']);
  });

  it('opens the manager over the drawer from its Manage button, imports a pack through the file dialog, lists it and places its labels', async () => {
    // The Manage button stays inside its row of the drawer.
    const [row, manage] = await Promise.all([page.locator('.label-pack-setting-row').boundingBox(), page.locator('#openLabelPackManager').boundingBox()]);
    assert.ok(manage.y >= row.y && manage.y + manage.height <= row.y + row.height, `Manage ${JSON.stringify(manage)} lies in its row ${JSON.stringify(row)}`);
    // Real clicks: the manager lies above the still open drawer and takes them.
    await page.click('#openLabelPackManager');
    await page.waitForSelector('#labelPackModal.open');
    assert.equal(await inPage(() => document.getElementById('settingsDrawer').classList.contains('open')), true);
    assert.equal(await inPage(() => document.querySelectorAll('.label-source-card').length), 5);
    await page.click('#importLabelPack');
    await page.waitForSelector('.label-pack-item');
    const meta = await inPage(() => document.querySelector('.label-pack-item .label-pack-meta').innerText);
    assert.match(meta, /north-atlantic-places\.txt/);
    assert.match(meta, /GeoNames \/ CC BY 4\.0 \/ 5 \//);
    assert.equal(await inPage(() => document.getElementById('labelPackModalSummary').textContent), '1 / 5');

    assert.deepEqual(await names({ lon: -19.5, lat: 64.7, height: 1_000_000 }), PACK_CITIES);
    // Under the landmark ceiling the peak joins them with its icon.
    const low = await placedAt({ lon: -19.4, lat: 64.6, height: 500_000 });
    assert.ok(low.some((label) => label.name === 'Hraunfell Peak' && label.landmark), JSON.stringify(low));
  });

  it('follows the level switches and the pack switch', async () => {
    const view = { lon: -21.5, lat: 64.5, height: 300_000 };
    assert.ok(!(await names(view)).includes('Tinyhamlet'));
    await clickIn('#labelLevelFilter [data-label-level="district"]');
    assert.ok((await names(view)).includes('Tinyhamlet'));
    await clickIn('#labelLevelFilter [data-label-level="district"]');
    assert.ok(!(await names(view)).includes('Tinyhamlet'));

    await clickIn('[data-label-pack-enabled]');
    assert.deepEqual(await names({ lon: -19.5, lat: 64.7, height: 1_000_000 }), []);
    await clickIn('[data-label-pack-enabled]');
    assert.deepEqual(await names({ lon: -19.5, lat: 64.7, height: 1_000_000 }), PACK_CITIES);
  });

  it('has the pack back after a reload', async () => {
    await page.reload();
    await page.waitForSelector('#projectHubModal.open');
    await page.waitForFunction(() => document.querySelectorAll('.label-pack-item').length === 1);
    await switchLabelsOn();
    await page.waitForFunction(() =>
      window.__vistaroamTestHooks.studio.controllers.labelPackController.getEnabledFeatures().length === 5,
    );
    assert.deepEqual(await names({ lon: -19.5, lat: 64.7, height: 1_000_000 }), PACK_CITIES);
  });

  it('keeps the switch in the project as one undo step and saves without the older label keys', async () => {
    const folder = path.join(studio.home, 'Documents', 'Vistaroam', 'Projects');
    mkdirSync(folder, { recursive: true });
    const projectPath = path.join(folder, 'Label Flight.skyloom');
    writeFileSync(
      projectPath,
      JSON.stringify({
        format: 'skyloom.project',
        version: 2,
        name: 'Label Flight',
        settings: { vectorPlaceLabelsEnabled: false, vectorPlaceLabelLevels: { district: true } },
        vectorPlaceLabelPacks: [{ id: 'label-pack-7', name: 'old.txt', path: path.join(folder, 'old.txt'), sizeLabel: '1 KB', count: 0, enabled: false, source: 'Custom', license: '' }],
      }),
    );
    const open = async () =>
      assert.equal(await inPage((file) => window.__vistaroamTestHooks.studio.controllers.projectController.openProject(file), projectPath), true);
    const waitForEnabled = (flag) =>
      page.waitForFunction((expected) => window.__vistaroamTestHooks.studio.getState().preferences.vectorPlaceLabelsEnabled === expected, flag);
    const undoLabels = () => inPage(() => window.__vistaroamTestHooks.studio.controllers.editHistory.describe().undo);
    const press = async (id) => {
      await page.waitForSelector(`#${id}:not([disabled])`, { state: 'attached' });
      await clickIn(`#${id}`);
    };
    await open();
    await waitForEnabled(false);
    const before = await undoLabels();

    await switchLabelsOn();
    assert.deepEqual(await undoLabels(), [...before, 'Vector labels enabled']);
    await press('undoTimelineEdit');
    await waitForEnabled(false);
    assert.deepEqual(await undoLabels(), before);
    await press('redoTimelineEdit');
    await waitForEnabled(true);

    // The autosave writes the switch; the file is read until it holds it.
    const saved = await savedProjectHolding(projectPath, (project) => project.settings.vectorPlaceLabelsEnabled, true);
    assert.equal(saved.settings.vectorPlaceLabelsEnabled, true);
    assert.ok(!('vectorPlaceLabelPacks' in saved), Object.keys(saved).join(', '));
    assert.ok(!('vectorPlaceLabelLevels' in saved.settings), Object.keys(saved.settings).join(', '));

    await open();
    await waitForEnabled(true);
    await page.waitForFunction(() => document.querySelector('#vectorPlaceLabelsToggle').checked);
    assert.ok((await placedAt({ lon: 104, lat: 35, height: 3_000_000 })).length > 0);
  });
});
