import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { registerSurfaceSlot } from '../../kit/surface-slots';
import { previewCanvasController, type PreviewCanvasDeps, type Scheduler } from './previewCanvasController';

// A stage laid out like the studio's: jsdom has no layout, so the workspace
// and the toolbar report the sizes a real page would.
function buildStage(workspace: { width: number; height: number }, toolbarHeight: number | null) {
  document.body.innerHTML = `
    <section class="stage"><div class="viewer-workspace">
      <div class="scene-toolbar"></div>
      <div id="sceneCanvas"><div id="cesiumContainer"></div></div>
    </div></section>
    <div class="aspect-menu" id="menu" aria-hidden="true"></div>`;
  const rect = (width: number, height: number) => ({ width, height, top: 0, left: 0, right: width, bottom: height, x: 0, y: 0, toJSON() {} }) as DOMRect;
  vi.spyOn(document.querySelector('.viewer-workspace')!, 'getBoundingClientRect').mockReturnValue(rect(workspace.width, workspace.height));
  const toolbar = document.querySelector<HTMLElement>('.scene-toolbar')!;
  Object.defineProperty(toolbar, 'offsetParent', { value: toolbarHeight === null ? null : document.body });
  vi.spyOn(toolbar, 'getBoundingClientRect').mockReturnValue(rect(200, toolbarHeight ?? 0));
  registerSurfaceSlot('aspectMenu', document.getElementById('menu'));
}

function fakeViewer(canvasHeight: number) {
  const canvas = document.createElement('canvas');
  Object.defineProperty(canvas, 'clientHeight', { value: canvasHeight });
  return {
    canvas,
    resize: vi.fn(),
    forceResize: vi.fn(),
    scene: { requestRender: vi.fn(), screenSpaceCameraController: { zoomFactor: 5 } },
  };
}

const immediate: Scheduler = { nextFrame: () => Promise.resolve(), after: () => {} };

function setup(overrides: Partial<PreviewCanvasDeps> = {}) {
  let aspect = '16:9';
  const ops: Array<[string, unknown]> = [];
  const log = (op: string) => (value?: unknown) => {
    ops.push([op, value]);
    return Promise.resolve();
  };
  const deps = {
    viewer: fakeViewer(360),
    getActiveAspectId: () => aspect,
    setActiveAspectId: vi.fn((id: string) => void (aspect = id)),
    setExportSettings: vi.fn(),
    setStatus: vi.fn(),
    markProjectChanged: vi.fn(),
    blurActiveElement: vi.fn(),
    windowOps: {
      setWindowFullscreen: log('setFullscreen'),
      setWindowResizable: log('setResizable'),
      setWindowShadow: log('setShadow'),
      isWindowResizable: vi.fn(async () => {
        ops.push(['isResizable', undefined]);
        return false;
      }),
    },
    schedule: immediate,
    ...overrides,
  };
  return { controller: previewCanvasController(deps), deps, ops };
}

const classesOf = () => ({
  html: [...document.documentElement.classList].sort(),
  body: [...document.body.classList].sort(),
});
const key = (name: string) => new KeyboardEvent('keydown', { key: name, cancelable: true });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  document.documentElement.className = '';
  document.body.className = '';
});
afterEach(() => {
  document.body.innerHTML = '';
});

describe('fitting the canvas box', () => {
  it.each([
    ['9:16', '332px', '590px', '1440x2560', '9:16 Vertical'],
    ['16:9', '952px', '536px', '2560x1440', '16:9 Landscape'],
    ['bogus', '952px', '536px', '2560x1440', '16:9 Landscape'],
  ])('%s in a 1000 x 700 workspace with a 30 px toolbar', (id, width, height, resolution, label) => {
    buildStage({ width: 1000, height: 700 }, 30);
    const { controller, deps } = setup();
    controller.applyCanvasAspect(id);
    const box = document.getElementById('sceneCanvas')!;
    expect([box.style.width, box.style.height]).toEqual([width, height]);
    expect(deps.setExportSettings).toHaveBeenLastCalledWith({ resolution });
    expect(deps.setStatus).toHaveBeenLastCalledWith(`Canvas aspect: ${label}`);
    expect(deps.markProjectChanged).toHaveBeenCalledExactlyOnceWith('Canvas aspect changed');
    expect(deps.viewer!.scene.screenSpaceCameraController.zoomFactor).toBeCloseTo(2.5);
  });

  it('applies an aspect silently when not announcing, and ignores a missing stage or a zero-height canvas', () => {
    buildStage({ width: 1000, height: 700 }, null);
    const { controller, deps } = setup({ viewer: fakeViewer(0) });
    controller.applyCanvasAspect('1:1', false);
    expect(document.getElementById('sceneCanvas')!.style.width).toBe('628px');
    expect(deps.markProjectChanged).not.toHaveBeenCalled();
    expect(deps.setStatus).not.toHaveBeenCalled();
    expect(deps.viewer!.scene.screenSpaceCameraController.zoomFactor).toBe(5);
    document.body.innerHTML = '';
    expect(() => controller.resizeSceneCanvas()).not.toThrow();
  });

  it('opens the menu from its button, picks from it, and closes on a click elsewhere', async () => {
    buildStage({ width: 1000, height: 700 }, 30);
    const { controller } = setup();
    controller.renderAspectMenu();
    const menu = document.getElementById('menu')!;
    controller.toggleAspectMenu(new Event('click'));
    expect([menu.classList.contains('open'), menu.getAttribute('aria-hidden')]).toEqual([true, 'false']);
    controller.closeAspectMenuOnOutsideClick({ target: menu } as unknown as Event);
    expect(menu.classList.contains('open')).toBe(true);
    controller.closeAspectMenuOnOutsideClick({ target: document.body } as unknown as Event);
    expect([menu.classList.contains('open'), menu.getAttribute('aria-hidden')]).toEqual([false, 'true']);
  });
});

describe('focus mode and fullscreen preview', () => {
  beforeEach(() => buildStage({ width: 1000, height: 700 }, 30));

  it('F11 toggles focus mode (classes, window, announcement); Escape leaves it', async () => {
    const { controller, ops } = setup();
    const announced: boolean[] = [];
    const listener = (event: Event) => announced.push((event as CustomEvent).detail.open);
    window.addEventListener('vistaroam:focus-mode-changed', listener);
    const f11 = key('F11');
    controller.handleFullscreenShortcut(f11);
    await settle();
    expect(f11.defaultPrevented).toBe(true);
    expect(classesOf()).toEqual({ html: ['is-focus-mode'], body: ['is-focus-mode'] });
    controller.handleFullscreenShortcut(key('Escape'));
    await settle();
    window.removeEventListener('vistaroam:focus-mode-changed', listener);
    expect(classesOf()).toEqual({ html: [], body: [] });
    expect(ops).toEqual([['setFullscreen', true], ['setFullscreen', false]]);
    expect(announced).toEqual([true, false]);
  });

  it('Escape outside both modes is left alone', () => {
    const { controller, ops } = setup();
    const escape = key('Escape');
    controller.handleFullscreenShortcut(escape);
    expect([escape.defaultPrevented, ops.length]).toEqual([false, 0]);
    expect(controller.exitFullscreenPreviewIfOpen()).toBe(false);
  });

  it('fullscreen preview letterboxes the canvas and restores shadow and the earlier resizable flag, even when asked to leave twice', async () => {
    const { controller, ops } = setup();
    Object.assign(window, { innerWidth: 1920, innerHeight: 1200 });
    await controller.toggleFullscreenPreview();
    expect(classesOf()).toEqual({ html: ['is-preview-fullscreen'], body: ['is-preview-fullscreen'] });
    const box = document.getElementById('sceneCanvas')!;
    expect([box.style.width, box.style.height]).toEqual(['1920px', '1080px']);
    // Escape reaches both the shortcut handler and the global input's Escape row.
    controller.handleFullscreenShortcut(key('Escape'));
    expect(controller.exitFullscreenPreviewIfOpen()).toBe(true);
    await settle();
    expect(classesOf()).toEqual({ html: [], body: [] });
    expect(ops).toEqual([
      ['isResizable', undefined],
      ['setResizable', false],
      ['setShadow', false],
      ['setFullscreen', true],
      ['setFullscreen', false],
      ['setShadow', true],
      ['setResizable', false],
    ]);
    expect(box.style.width).toBe('952px');
  });

  it('F11 in fullscreen preview switches to focus mode without leaving full screen; entering preview from focus mode ends windowed', async () => {
    const { controller, ops } = setup();
    await controller.toggleFullscreenPreview();
    controller.handleFullscreenShortcut(key('F11'));
    await settle();
    expect(classesOf()).toEqual({ html: ['is-focus-mode'], body: ['is-focus-mode'] });
    expect(ops.filter(([op]) => op === 'setFullscreen').map(([, v]) => v)).toEqual([true, true]);
    await controller.toggleFullscreenPreview();
    expect(classesOf()).toEqual({ html: ['is-preview-fullscreen'], body: ['is-preview-fullscreen'] });
    await controller.toggleFullscreenPreview();
    expect(classesOf()).toEqual({ html: [], body: [] });
    expect([controller.isFocusMode(), controller.isFullscreenPreview()]).toEqual([false, false]);
  });

  it('a failing window operation keeps the classes as they were and says so', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { controller, deps } = setup();
    deps.windowOps.setWindowFullscreen = () => Promise.reject(new Error('no window'));
    await controller.toggleFullscreenPreview();
    await controller.toggleFocusMode();
    expect(classesOf()).toEqual({ html: [], body: [] });
    expect(vi.mocked(deps.setStatus).mock.calls).toEqual([['Fullscreen preview failed'], ['Focus mode failed']]);
    expect(errors.mock.calls.map(([text]) => text)).toEqual(['Preview fullscreen failed', 'Focus mode failed']);
  });
});
