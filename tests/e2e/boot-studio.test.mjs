// The interface's start-up in headless Chromium against the test host: the
// studio boots to the project hub with no console error and no outside
// request; the canvas box keeps the chosen aspect in every window size; focus
// mode and fullscreen preview set their classes and ask the window for the
// right operations; the export dialog writes a real video; a secret typed in
// the settings reaches the back end's keyring; the application menu opens the
// info panel.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { missingPrerequisite, startStudio } from './harness.mjs';

const skip = missingPrerequisite();
const VIEWPORT = { width: 1180, height: 760 };

describe('studio start-up', { skip: skip ?? false }, () => {
  let studio;
  let guarded;
  let page;
  let home;

  before(async () => {
    studio = await startStudio({ hostArgs: ['--memory-keyring'], viewport: VIEWPORT, prefix: 'vistaroam-boot-' });
    ({ home, guarded, page } = studio);
  });

  after(async () => {
    await studio?.stop();
    assert.deepEqual(guarded?.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(guarded?.consoleErrors ?? [], [], 'the page logged errors');
  });

  const inPage = (fn, arg) => page.evaluate(fn, arg);
  const ui = () => inPage(() => window.__vistaroamTestHooks.studio.getState().ui);
  const takeWindowOps = () =>
    inPage(() => window.__vistaroamWindowOps.splice(0).map(({ op, args }) => (args && 'value' in args ? `${op}(${args.value})` : op)));
  const modeClasses = () =>
    inPage(() =>
      [document.documentElement, document.body].map((el) =>
        [...el.classList].filter((name) => name === 'is-focus-mode' || name === 'is-preview-fullscreen').join(' '),
      ),
    );
  const boxSize = () =>
    inPage(() => {
      const rect = document.getElementById('sceneCanvas').getBoundingClientRect();
      return { width: Math.round(rect.width), height: Math.round(rect.height) };
    });
  // The hub covers the studio; controls are clicked the way the delegation sees them.
  const click = (selector) => inPage((sel) => document.querySelector(sel).click(), selector);

  it('boots to the open project hub with the header ready and the globe in the canvas box', async () => {
    const state = await ui();
    assert.equal(state.openPanels.projectHubModal, true);
    assert.equal(state.projectHeaderState, 'ready');
    assert.equal(state.authenticated, false, 'no cloud service configured: logged out, nothing sent');
    assert.equal(await inPage(() => document.querySelectorAll('#cesiumContainer canvas').length), 1);
    assert.equal(await inPage(() => document.documentElement.dataset.theme), 'carbon');
    assert.equal(await inPage(() => document.querySelector('link[href="/cesium/Widgets/widgets.css"]') !== null), true);
  });

  it('fits the canvas box to each aspect and to the window, and sets the export resolution', async () => {
    await inPage(() => window.__vistaroamTestHooks.studio.actions.setPanelOpen('projectHubModal', false));
    const cases = [
      ['9:16', 9 / 16, '1440x2560'],
      ['1:1', 1, '2560x2560'],
      ['2.35:1', 2.35, '2560x1090'],
      ['16:9', 16 / 9, '2560x1440'],
    ];
    for (const viewport of [VIEWPORT, { width: 1600, height: 900 }]) {
      await page.setViewportSize(viewport);
      for (const [id, ratio, resolution] of cases) {
        await click('#aspectButton');
        assert.equal(await inPage(() => document.querySelector('.aspect-menu').classList.contains('open')), true);
        await click(`.aspect-option[data-aspect-id="${id}"]`);
        const box = await boxSize();
        const workspace = await inPage(() => {
          const rect = document.querySelector('.viewer-workspace').getBoundingClientRect();
          return { width: rect.width, height: rect.height };
        });
        assert.ok(Math.abs(box.width / box.height - ratio) < 0.01, `${id} in ${viewport.width}x${viewport.height}: ${box.width}x${box.height}`);
        assert.ok(box.width <= workspace.width && box.height <= workspace.height, `${id} fits its workspace`);
        const state = await ui();
        assert.equal(state.activeCanvasAspectId, id);
        assert.equal(state.exportSettings.resolution, resolution);
        assert.equal(state.projectHeaderState, 'dirty', 'choosing an aspect is an edit');
        assert.equal(await inPage(() => document.querySelector('.aspect-menu').classList.contains('open')), false);
      }
    }
    await page.setViewportSize(VIEWPORT);
  });

  it('enters and leaves focus mode with F11 and Escape', async () => {
    await takeWindowOps();
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.body.classList.contains('is-focus-mode'));
    assert.deepEqual(await modeClasses(), ['is-focus-mode', 'is-focus-mode']);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.body.classList.contains('is-focus-mode'));
    assert.deepEqual(await takeWindowOps(), ['window.setFullscreen(true)', 'window.setFullscreen(false)']);
  });

  it('letterboxes the canvas in fullscreen preview and restores the window after Escape', async () => {
    await click('#aspectButton');
    await click('.aspect-option[data-aspect-id="9:16"]');
    await takeWindowOps();
    await click('#fullscreenPreview');
    await page.waitForFunction(() => document.body.classList.contains('is-preview-fullscreen'));
    assert.deepEqual(await modeClasses(), ['is-preview-fullscreen', 'is-preview-fullscreen']);
    // The letterbox: the whole window height, in 9:16.
    assert.deepEqual(await boxSize(), { width: Math.floor((VIEWPORT.height * 9) / 16), height: VIEWPORT.height });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.body.classList.contains('is-preview-fullscreen'));
    await page.waitForFunction(() => window.__vistaroamWindowOps.length >= 7);
    assert.deepEqual(await takeWindowOps(), [
      'window.isResizable',
      'window.setResizable(false)',
      'window.setShadow(false)',
      'window.setFullscreen(true)',
      'window.setFullscreen(false)',
      'window.setShadow(true)',
      'window.setResizable(true)',
    ]);
    assert.deepEqual(await modeClasses(), ['', '']);
  });

  it('adds a camera keyframe at the playhead from the transport bar', async () => {
    await click('#captureKeyframe');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.cameraKeyframes.length === 1);
    const { timeline, project } = await inPage(() => window.__vistaroamTestHooks.studio.getState());
    assert.equal(timeline.cameraKeyframes[0].time, 0);
    assert.equal(project.selectedItem?.type, 'camera-keyframe');
  });

  it('lets the selected keyframe follow a wheel zoom on the globe', async () => {
    const heightOfKey = () => inPage(() => window.__vistaroamTestHooks.studio.getState().timeline.cameraKeyframes[0].height);
    const before = await heightOfKey();
    await inPage(() => window.__vistaroamTestHooks.studio.actions.setPanelOpen('projectHubModal', false));
    await page.waitForSelector('#projectHubModal:not(.open)', { state: 'attached' });
    await page.locator('#cesiumContainer canvas').hover();
    await page.mouse.wheel(0, -400);
    await page.waitForFunction(
      (height) => window.__vistaroamTestHooks.studio.getState().timeline.cameraKeyframes[0].height < height,
      before,
      { timeout: 60_000 },
    );
    assert.ok((await heightOfKey()) < before);
    await inPage(() => window.__vistaroamTestHooks.studio.actions.setPanelOpen('projectHubModal', true));
  });

  it('exports a two-keyframe flight from the export dialog to a video file ffprobe reads', async () => {
    await click('#aspectButton');
    await click('.aspect-option[data-aspect-id="16:9"]');
    // A second keyframe one second in, on a one-second project.
    await inPage(() => {
      const { getCommands, controllers } = window.__vistaroamTestHooks.studio;
      getCommands().setProjectDurationSeconds(1);
      controllers.cameraView.updateTimelinePlayhead(1);
    });
    await click('#captureKeyframe');
    await page.waitForFunction(() => window.__vistaroamTestHooks.studio.getState().timeline.cameraKeyframes.length === 2);
    await click('#openExport');
    await page.waitForSelector('#exportModal.open');
    const output = path.join(home, 'flight.mp4');
    await inPage(
      (outputPath) => window.__vistaroamTestHooks.studio.actions.setExportSettings({ resolution: '160x90', fps: 10, format: 'mp4-h264', frameFormat: 'jpeg', outputPath }),
      output,
    );
    await click('#exportVideo');
    await page.waitForFunction(
      (expected) => {
        const status = window.__vistaroamTestHooks.studio.getState().ui.statusText;
        return status === expected || status.startsWith('Export failed');
      },
      `Exported ${output}`,
      { timeout: 120_000 },
    );
    assert.equal((await ui()).statusText, `Exported ${output}`);
    assert.equal((await ui()).openPanels.exportModal, false);
    const probe = JSON.parse(
      execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_name,width,height:format=duration', '-of', 'json', output]).toString(),
    );
    assert.deepEqual([probe.streams[0].codec_name, probe.streams[0].width, probe.streams[0].height], ['h264', 160, 90]);
    assert.ok(Math.abs(Number(probe.format.duration) - 1) < 0.15, `duration ${probe.format.duration}`);
  });

  it('keeps a secret typed in the settings drawer in the back end keyring, not in local storage', async () => {
    const secret = 'ov-secret-Ω-"quoted"';
    await inPage(() => window.__vistaroamTestHooks.studio.actions.setPanelOpen('settingsDrawer', true));
    await page.getByLabel('Client Secret').fill(secret);
    const kept = await inPage(async () => {
      for (let tries = 0; tries < 50; tries += 1) {
        const response = await fetch('/ipc/credentials.get', {
          method: 'POST',
          headers: { 'content-type': 'application/json' },
          body: JSON.stringify({ name: 'openverse.clientSecret' }),
        });
        const value = await response.json();
        if (value) return value;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      return '';
    });
    assert.equal(kept, secret);
    const stored = await inPage(() => Object.keys(localStorage).map((key) => localStorage.getItem(key)).join('\n'));
    assert.ok(!stored.includes(secret), 'local storage holds no secret');
    await inPage(() => window.__vistaroamTestHooks.studio.actions.setPanelOpen('settingsDrawer', false));
  });

  it('keeps the render mask out of sight and out of the way until an export runs', async () => {
    const mask = () =>
      inPage(() => {
        const style = getComputedStyle(document.getElementById('renderMask'));
        return { position: style.position, pointerEvents: style.pointerEvents };
      });
    // The fade of an earlier export may still be running: it must end hidden.
    await page.waitForFunction(() => getComputedStyle(document.getElementById('renderMask')).opacity === '0', undefined, { timeout: 5000 });
    assert.deepEqual(await mask(), { position: 'fixed', pointerEvents: 'none' });
    // The body's class is drawn from the studio's export flag on every change:
    // the flag is set as an export sets it, never the class by hand.
    const setExporting = (flag) => inPage((on) => window.__vistaroamTestHooks.studio.actions.setExporting(on), flag);
    await setExporting(true);
    assert.equal((await mask()).pointerEvents, 'auto');
    await setExporting(false);
    assert.equal((await mask()).pointerEvents, 'none');
  });

  it('opens About from the application menu and closes it with its close button', async () => {
    await inPage(() => window.dispatchEvent(new CustomEvent('vistaroam:open-info-panel', { detail: { panel: 'about' } })));
    await page.waitForSelector('#infoModal.open .about-product-card');
    await click('#infoModal [data-close-panel]');
    await page.waitForSelector('#infoModal:not(.open)', { state: 'attached' });
    assert.equal((await ui()).openPanels.infoModal, false);
  });
});
