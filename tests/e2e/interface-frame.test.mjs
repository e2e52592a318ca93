// The studio frame in headless Chromium against the test host: themes,
// languages, side-panel widths and the title bar's window operations.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, missingPrerequisite, openApp, openGuardedPage, startTestHost } from './harness.mjs';

const skip = missingPrerequisite();

// The smallest window the desktop shell allows.
const VIEWPORT = { width: 1180, height: 760 };

describe('studio frame', { skip: skip ?? false }, () => {
  let host;
  let browser;
  let guarded;
  let page;

  before(async () => {
    host = await startTestHost();
    browser = await launchBrowser();
    guarded = await openGuardedPage(browser, { viewport: VIEWPORT });
    page = guarded.page;
    // A busy machine takes a while to parse the globe library.
    page.setDefaultTimeout(120000);
    page.setDefaultNavigationTimeout(120000);
    await page.addInitScript(() => {
      window.__vistaroamWindowOps = [];
      window.__vistaroamTestHooks = {};
      // Stored widths from an earlier run: one too wide, one not a number.
      localStorage.setItem('vistaroam.leftPanelWidth', '1000');
      localStorage.setItem('vistaroam.rightPanelWidth', 'wide');
    });
    await openApp(page, host.url);
    await page.waitForSelector('main.studio #sceneCanvas #cesiumContainer');
    // The project hub opens at start-up and covers the frame: close it.
    await page.waitForSelector('#projectHubModal.open');
    await page.evaluate(() => window.__vistaroamTestHooks.studio.actions.setPanelOpen('projectHubModal', false));
    await page.waitForSelector('#projectHubModal.open', { state: 'detached' });
  });

  after(async () => {
    await browser?.close();
    await host?.stop();
    assert.deepEqual(guarded?.outsideRequests ?? [], [], 'no request may leave the machine');
    assert.deepEqual(guarded?.consoleErrors ?? [], [], 'the page logged errors');
  });

  const studio = (fn, arg) => page.evaluate(fn, arg);
  const takeWindowOps = () => studio(() => window.__vistaroamWindowOps.splice(0).map((entry) => entry.op));
  const panelWidths = () =>
    studio(() => {
      const style = document.querySelector('main.studio').style;
      return {
        left: style.getPropertyValue('--left-panel-width'),
        right: style.getPropertyValue('--right-panel-width'),
        storedLeft: localStorage.getItem('vistaroam.leftPanelWidth'),
        storedRight: localStorage.getItem('vistaroam.rightPanelWidth'),
      };
    });

  it('recolours the interface by the data-theme attribute alone', async () => {
    const read = (theme) =>
      studio((id) => {
        const root = document.documentElement;
        if (id === null) root.removeAttribute('data-theme');
        else root.setAttribute('data-theme', id);
        const vars = getComputedStyle(root);
        const value = (name) => vars.getPropertyValue(name).trim();
        return {
          accent: value('--accent'),
          cyan: value('--cyan'),
          danger: value('--danger'),
          base: value('--base'),
          bodyBackground: getComputedStyle(document.body).backgroundColor,
        };
      }, theme);
    const table = [
      ['carbon', '#58d6c0', '#ff7169', '#101516', 'rgb(16, 21, 22)'],
      ['obsidian', '#d6c28a', '#ff7169', '#111213', 'rgb(17, 18, 19)'],
      ['deep-ocean', '#58c7ff', '#ff7169', '#10171b', 'rgb(16, 23, 27)'],
      ['forest', '#76d978', '#ff7169', '#111813', 'rgb(17, 24, 19)'],
      ['graphite', '#a9b4b2', '#ff7169', '#121416', 'rgb(18, 20, 22)'],
      ['volcanic', '#ff8f70', '#ff786f', '#181313', 'rgb(24, 19, 19)'],
    ];
    for (const [theme, accent, danger, base, bodyBackground] of table) {
      const seen = await read(theme);
      assert.deepEqual(seen, { accent, cyan: accent, danger, base, bodyBackground }, theme);
    }
    assert.deepEqual(await read(null), await read('carbon'), 'no attribute reads as carbon');
  });

  it('shows every label in the chosen language, Simplified Chinese by default', async () => {
    const labels = () =>
      studio(() => ({
        menu: document.querySelector('#openProjectMenu').getAttribute('aria-label'),
        state: document.querySelector('.project-save-state span').textContent,
        exportButton: document.querySelector('#openExport').textContent,
        close: document.querySelector('.window-control.close').getAttribute('title'),
        timelineTools: document.querySelector('.transport-bar').getAttribute('aria-label'),
        inspectorTab: document.querySelector('.property-tab').textContent,
      }));
    const setLanguage = (language) =>
      studio((id) => window.__vistaroamTestHooks.studio.actions.setPreferences({ language: id }), language);

    assert.deepEqual(await labels(), {
      menu: '菜单',
      state: '就绪',
      exportButton: '导出',
      close: '关闭',
      timelineTools: '时间轴工具',
      inspectorTab: '属性面板',
    });
    await setLanguage('zh-TW');
    await page.waitForFunction(() => document.querySelector('#openProjectMenu').getAttribute('aria-label') === '選單');
    assert.deepEqual(await labels(), {
      menu: '選單',
      state: '就緒',
      exportButton: '匯出',
      close: '關閉',
      timelineTools: '時間軸工具',
      inspectorTab: '屬性面板',
    });
    await setLanguage('en');
    await page.waitForFunction(() => document.querySelector('#openProjectMenu').getAttribute('aria-label') === 'Menu');
    assert.deepEqual(await labels(), {
      menu: 'Menu',
      state: 'Ready',
      exportButton: 'Export',
      close: 'Close',
      timelineTools: 'Timeline tools',
      inspectorTab: 'Inspector',
    });
    await setLanguage('zh-CN');
  });

  it('lays out the smallest window: hidden brand, login label and state text, side panels within 23vw and 27vw', async () => {
    const layout = await studio(() => {
      const shown = (selector) => getComputedStyle(document.querySelector(selector)).display !== 'none';
      const width = (selector) => Math.round(document.querySelector(selector).getBoundingClientRect().width);
      return {
        brand: shown('.brand-lockup strong'),
        loginLabel: shown('#authButton span'),
        stateText: shown('.project-save-state span'),
        assetPanel: width('.asset-panel'),
        rightDock: width('.right-dock'),
        exportButtonHeight: getComputedStyle(document.querySelector('#openExport')).minHeight,
      };
    });
    // The stored 520 px asset panel is held to 23vw (271 px); the dock is 240 px.
    assert.deepEqual(layout, {
      brand: false,
      loginLabel: false,
      stateText: false,
      assetPanel: 271,
      rightDock: 240,
      exportButtonHeight: '28px',
    });
  });

  it('shows a failure set as the status text in the status line', async () => {
    await studio(() => window.__vistaroamTestHooks.studio.actions.setStatusText('Save failed: disk full'));
    await page.waitForFunction(() => document.querySelector('#statusLine').textContent === 'Save failed: disk full');
  });

  it('fits stored widths into the window, stores every change and restores defaults on double click', async () => {
    // 1000 is clamped to 520; "wide" gives the default 344, which then gives
    // way to the 628 px budget of a 1180 px window.
    assert.deepEqual(await panelWidths(), { left: '520px', right: '240px', storedLeft: '520', storedRight: '240' });

    await page.dblclick('.left-panel-resizer');
    await page.waitForFunction(() => localStorage.getItem('vistaroam.leftPanelWidth') === '304');
    assert.deepEqual(await panelWidths(), { left: '304px', right: '240px', storedLeft: '304', storedRight: '240' });

    // Dragging the right resizer 100 px to the left widens the dock up to the budget.
    const box = await page.locator('.right-panel-resizer').boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x - 60, y, { steps: 3 });
    assert.equal(await studio(() => document.querySelector('main.studio').classList.contains('is-resizing-side-panel')), true);
    await page.mouse.move(x - 100, y, { steps: 3 });
    await page.mouse.up();
    await page.waitForFunction(() => localStorage.getItem('vistaroam.rightPanelWidth') === '324');
    assert.deepEqual(await panelWidths(), { left: '304px', right: '324px', storedLeft: '304', storedRight: '324' });
    assert.equal(await studio(() => document.querySelector('main.studio').classList.contains('is-resizing-side-panel')), false);
  });

  it('drags the window only past 4 px and toggles maximize once per double click on free header area', async () => {
    await takeWindowOps();
    const identity = await page.locator('.project-identity strong').boundingBox();
    const x = identity.x + 4;
    const y = identity.y + identity.height / 2;

    // A press that moves 3 px is a plain click.
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 3, y);
    await page.mouse.up();
    assert.deepEqual(await takeWindowOps(), []);

    // Past 4 px one drag starts, and the same press starts no other.
    await page.mouse.down();
    await page.mouse.move(x + 3, y + 3);
    await page.mouse.move(x + 20, y + 3);
    await page.mouse.move(x + 40, y);
    await page.mouse.up();
    assert.deepEqual(await takeWindowOps(), ['window.startDragging']);

    // The secondary button neither drags nor maximizes.
    await page.mouse.move(x, y);
    await page.mouse.down({ button: 'right' });
    await page.mouse.move(x + 30, y);
    await page.mouse.up({ button: 'right' });
    assert.deepEqual(await takeWindowOps(), []);

    await page.mouse.dblclick(x, y);
    assert.deepEqual(await takeWindowOps(), ['window.toggleMaximize']);

    await page.dblclick('#openExport');
    // The export button opens its dialog: close it again before the next control.
    await studio(() => window.__vistaroamTestHooks.studio.actions.setPanelOpen('exportModal', false));
    await page.waitForSelector('#exportModal.open', { state: 'detached' });
    await page.dblclick('#openProjectMenu');
    assert.deepEqual(await takeWindowOps(), []);
    // The menu opened and closed again by the two clicks of that double click.
    assert.equal(await studio(() => document.querySelector('#projectMenu').classList.contains('open')), false);
  });

  it('sends the window-control buttons to the window operations', async () => {
    await takeWindowOps();
    await page.click('.window-control[aria-label="Minimize"]');
    await page.click('.window-control[aria-label="Maximize"]');
    await page.click('.window-control.close');
    assert.deepEqual(await takeWindowOps(), ['window.minimize', 'window.toggleMaximize', 'window.close']);
  });

  it('raises one window event per project-menu item and closes the menu', async () => {
    const events = await studio(async () => {
      const seen = [];
      for (const name of ['vistaroam:save-project-as', 'vistaroam:open-info-panel']) {
        window.addEventListener(name, (event) => seen.push([name, event.detail ?? null]));
      }
      const menu = document.querySelector('#projectMenu');
      const openMenu = async () => {
        document.querySelector('#openProjectMenu').click();
        await new Promise((resolve) => requestAnimationFrame(resolve));
        return menu.classList.contains('open');
      };
      const opened = [await openMenu()];
      document.querySelector('#saveProject').click();
      await new Promise((resolve) => requestAnimationFrame(resolve));
      opened.push(menu.classList.contains('open'));
      opened.push(await openMenu());
      [...menu.querySelectorAll('button')].find((button) => button.querySelector('use[href="#icon-shield"]')).click();
      await new Promise((resolve) => requestAnimationFrame(resolve));
      opened.push(menu.classList.contains('open'));
      return { seen, opened };
    });
    assert.deepEqual(events, {
      seen: [
        ['vistaroam:save-project-as', null],
        ['vistaroam:open-info-panel', { panel: 'terms' }],
      ],
      opened: [true, false, true, false],
    });
  });
});
