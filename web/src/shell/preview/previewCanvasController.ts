// The preview canvas: keeps the globe's box in the project's aspect, owns the
// aspect menu, and runs the window's two presentation modes (focus mode: the
// whole studio full screen; fullscreen preview: only the canvas, letterboxed).
import type { WindowOperations } from '../../bridge/window-ops';
import { clearElementSize, setElementPixelSize } from '../../kit/dom-helpers';
import { mountAspectMenu } from '../../kit/islands';
import { getSurfaceSlot } from '../../kit/surface-slots';
import { canvasAspects, exportResolutionForAspect, fitCanvasBox, fitFullscreenBox, resolveCanvasAspect, zoomFactorForHeight } from '../../kit/canvasAspects';

export const FOCUS_MODE_CHANGED_EVENT = 'vistaroam:focus-mode-changed';
export const FOCUS_MODE_CLASS = 'is-focus-mode';
export const PREVIEW_FULLSCREEN_CLASS = 'is-preview-fullscreen';

/** What the controller touches of the globe viewer. */
export interface PreviewViewer {
  canvas: HTMLCanvasElement;
  resize(): void;
  forceResize?(): void;
  scene: { requestRender(): void; screenSpaceCameraController: { zoomFactor: number } };
}

type PreviewWindowOps = Pick<WindowOperations, 'setWindowFullscreen' | 'isWindowResizable' | 'setWindowResizable' | 'setWindowShadow'>;

export interface PreviewCanvasDeps {
  viewer: PreviewViewer | null;
  getActiveAspectId(): string;
  setActiveAspectId(id: string): void;
  setExportSettings(patch: { resolution: string }): void;
  setStatus(text: string): void;
  markProjectChanged(label: string): void;
  blurActiveElement(): void;
  windowOps: PreviewWindowOps;
  /** The page's timers and frames; the window's by default (tests pass their own). */
  schedule?: Scheduler;
  doc?: Document;
}

export interface Scheduler {
  nextFrame(): Promise<void>;
  after(ms: number, run: () => void): void;
}

const pageScheduler: Scheduler = {
  nextFrame: () => new Promise((resolve) => requestAnimationFrame(() => resolve())),
  after: (ms, run) => void setTimeout(run, ms),
};

const SIZED_SELECTORS = ['#cesiumContainer', '.cesium-viewer', '.cesium-viewer-cesiumWidgetContainer', '.cesium-widget'];

export function previewCanvasController(deps: PreviewCanvasDeps) {
  const doc = deps.doc ?? document;
  const win = doc.defaultView ?? window;
  const schedule = deps.schedule ?? pageScheduler;
  let fullscreenPreview = false;
  let focusMode = false;
  let resizableBeforePreview = true;
  // Escape reaches two listeners; a second request to leave while the first is
  // still running joins it instead of starting over.
  let leavingPreview: Promise<void> | null = null;

  const canvasBox = () => doc.getElementById('sceneCanvas');
  const setModeClass = (name: string, on: boolean) => {
    doc.documentElement.classList.toggle(name, on);
    doc.body.classList.toggle(name, on);
  };

  function applyZoomFactor(): void {
    const viewer = deps.viewer;
    if (!viewer) return;
    const factor = zoomFactorForHeight(viewer.canvas.clientHeight);
    if (factor !== null) viewer.scene.screenSpaceCameraController.zoomFactor = factor;
  }

  function clearInlineSizes(): void {
    clearElementSize(canvasBox());
    for (const selector of SIZED_SELECTORS) clearElementSize(doc.querySelector<HTMLElement>(selector));
    clearElementSize(deps.viewer?.canvas);
  }

  function fitFullscreen(): void {
    if (!fullscreenPreview) return;
    const box = canvasBox();
    if (!box) return;
    const size = fitFullscreenBox({ width: win.innerWidth, height: win.innerHeight }, deps.getActiveAspectId());
    box.style.width = `${size.width}px`;
    box.style.height = `${size.height}px`;
    for (const property of ['minWidth', 'maxWidth', 'minHeight', 'maxHeight'] as const) box.style[property] = '';
    deps.viewer?.resize();
    deps.viewer?.forceResize?.();
    applyZoomFactor();
    deps.viewer?.scene.requestRender();
  }

  function resizeSceneCanvas(): void {
    const stage = doc.querySelector('.stage');
    const box = canvasBox();
    if (!stage || !box) return;
    const area = (doc.querySelector('.viewer-workspace') ?? stage).getBoundingClientRect();
    if (fullscreenPreview) {
      fitFullscreen();
      return;
    }
    clearInlineSizes();
    const toolbar = doc.querySelector<HTMLElement>('.scene-toolbar');
    const toolbarHeight = toolbar && toolbar.offsetParent ? toolbar.getBoundingClientRect().height : null;
    const size = fitCanvasBox(area, toolbarHeight, deps.getActiveAspectId());
    setElementPixelSize(box, Math.round(size.width), Math.round(size.height));
    deps.viewer?.resize();
    applyZoomFactor();
  }

  const menuElement = () => getSurfaceSlot('aspectMenu') as HTMLElement | null;
  function setMenuOpen(open: boolean): void {
    const menu = menuElement();
    if (!menu) return;
    menu.classList.toggle('open', open);
    menu.setAttribute('aria-hidden', open ? 'false' : 'true');
  }

  function renderAspectMenu(): void {
    mountAspectMenu(menuElement(), { activeAspectId: deps.getActiveAspectId(), aspects: canvasAspects });
  }

  function syncResolutionToAspect(): void {
    deps.setExportSettings({ resolution: exportResolutionForAspect(deps.getActiveAspectId()) });
  }

  function applyCanvasAspect(id: string, announce = true): void {
    const aspect = resolveCanvasAspect(id);
    deps.setActiveAspectId(aspect.id);
    renderAspectMenu();
    resizeSceneCanvas();
    syncResolutionToAspect();
    setMenuOpen(false);
    if (announce) {
      deps.setStatus(`Canvas aspect: ${aspect.label}`);
      deps.markProjectChanged('Canvas aspect changed');
    }
  }

  function refitRepeatedly(delays: readonly number[]): void {
    for (const ms of delays) schedule.after(ms, resizeSceneCanvas);
  }

  const announceFocusMode = (open: boolean) =>
    win.dispatchEvent(new CustomEvent(FOCUS_MODE_CHANGED_EVENT, { detail: { open } }));

  function dropPreviewState(): void {
    fullscreenPreview = false;
    setModeClass(PREVIEW_FULLSCREEN_CLASS, false);
  }

  async function restoreWindowAfterPreview(): Promise<void> {
    await deps.windowOps.setWindowShadow(true);
    await deps.windowOps.setWindowResizable(resizableBeforePreview);
  }

  async function enterFullscreenPreview(): Promise<void> {
    try {
      if (focusMode) {
        focusMode = false;
        setModeClass(FOCUS_MODE_CLASS, false);
        announceFocusMode(false);
      }
      resizableBeforePreview = await deps.windowOps.isWindowResizable();
      await deps.windowOps.setWindowResizable(false);
      await deps.windowOps.setWindowShadow(false);
      await deps.windowOps.setWindowFullscreen(true);
      fullscreenPreview = true;
      setModeClass(PREVIEW_FULLSCREEN_CLASS, true);
      deps.blurActiveElement();
      setMenuOpen(false);
      fitFullscreen();
      await schedule.nextFrame();
      fitFullscreen();
      await schedule.nextFrame();
      fitFullscreen();
      resizeSceneCanvas();
      schedule.after(120, resizeSceneCanvas);
      schedule.after(180, fitFullscreen);
      schedule.after(360, fitFullscreen);
    } catch (error) {
      console.error('Preview fullscreen failed', error);
      deps.setStatus('Fullscreen preview failed');
    }
  }

  async function leaveFullscreenPreview(): Promise<void> {
    try {
      await deps.windowOps.setWindowFullscreen(false);
      dropPreviewState();
      deps.blurActiveElement();
      setMenuOpen(false);
      clearInlineSizes();
      await restoreWindowAfterPreview();
      resizeSceneCanvas();
      refitRepeatedly([120]);
    } catch (error) {
      console.error('Preview fullscreen failed', error);
      deps.setStatus('Fullscreen preview failed');
    }
  }

  function requestLeavePreview(): Promise<void> {
    leavingPreview ??= leaveFullscreenPreview().finally(() => {
      leavingPreview = null;
    });
    return leavingPreview;
  }

  async function setFocusMode(open: boolean): Promise<void> {
    if (open === focusMode) return;
    try {
      if (open && fullscreenPreview) {
        dropPreviewState();
        clearInlineSizes();
        await restoreWindowAfterPreview();
      }
      await deps.windowOps.setWindowFullscreen(open);
      focusMode = open;
      setModeClass(FOCUS_MODE_CLASS, open);
      announceFocusMode(open);
      await schedule.nextFrame();
      await schedule.nextFrame();
      const refit = () => {
        win.dispatchEvent(new Event('resize'));
        resizeSceneCanvas();
      };
      refit();
      for (const ms of [100, 260, 520]) schedule.after(ms, refit);
    } catch (error) {
      console.error('Focus mode failed', error);
      deps.setStatus('Focus mode failed');
    }
  }

  return {
    applyCanvasAspect,
    renderAspectMenu,
    resizeSceneCanvas,
    syncResolutionToAspect,
    selectCanvasAspect(event: Event): void {
      const target = event.target instanceof Element ? event.target.closest('[data-aspect-id]') : null;
      const id = target?.getAttribute('data-aspect-id');
      if (id !== null && id !== undefined) applyCanvasAspect(id);
    },
    toggleAspectMenu(event: Event): void {
      event.stopPropagation();
      setMenuOpen(!menuElement()?.classList.contains('open'));
    },
    closeAspectMenuOnOutsideClick(event: Event): void {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest('.aspect-menu, #aspectButton')) return;
      setMenuOpen(false);
    },
    toggleFullscreenPreview(): Promise<void> {
      return fullscreenPreview ? requestLeavePreview() : enterFullscreenPreview();
    },
    exitFullscreenPreviewIfOpen(): boolean {
      if (!fullscreenPreview && !leavingPreview) return false;
      void requestLeavePreview();
      return true;
    },
    toggleFocusMode(): Promise<void> {
      return setFocusMode(!focusMode);
    },
    setFocusMode,
    handleFullscreenShortcut(event: KeyboardEvent): void {
      if (event.key === 'F11') {
        event.preventDefault();
        void setFocusMode(!focusMode);
        return;
      }
      if (event.key === 'Escape' && (focusMode || fullscreenPreview)) {
        event.preventDefault();
        if (fullscreenPreview) void requestLeavePreview();
        else void setFocusMode(false);
      }
    },
    isFocusMode: () => focusMode,
    isFullscreenPreview: () => fullscreenPreview,
  };
}

export type PreviewCanvasController = ReturnType<typeof previewCanvasController>;
