// Document-level delegation: most controls carry no handler of their own; this
// controller recognises them by id, class or data attribute and calls the
// controller that owns them. It also binds the globe's clicks and the shortcuts.
import type * as CesiumTypes from 'cesium';
import { getInspectorHost } from '../../kit/right-dock';
import type { AuthTab } from '../../media/account/authController';
import type { DrawMode } from '../../scene/drawing/drawingGeoJson';
import { routeShortcut, type ShortcutOperations } from './shortcuts';

export interface GlobalInputDeps {
  appMenuController: { wireAppMenuEvents(): void };
  previewCanvasController: {
    toggleAspectMenu(event: Event): void;
    selectCanvasAspect(event: Event): void;
    toggleFullscreenPreview(): unknown;
    closeAspectMenuOnOutsideClick(event: Event): void;
    exitFullscreenPreviewIfOpen(): boolean;
  };
  assetLibraryController: {
    toggleImportMenu(event: Event): void;
    handleImportMenuClick(event: Event): void;
    setAssetQuery(query: string): void;
    closeImportMenuOnOutsideClick(event: Event): void;
  };
  authController: {
    setAuthTab(tab: AuthTab): unknown;
    handleAuthButtonClick(): unknown;
    logoutAccount(): unknown;
    refreshAuthCaptcha(tab: AuthTab): unknown;
    submitFeedback(): unknown;
    submitLogin(): unknown;
    submitRegister(): unknown;
  };
  cloudAssetController: { handleTreeClick(event: Event): unknown };
  labelPackController: {
    importLocal(): unknown;
    syncManager(): void;
    handleClick(event: Event): void;
    handleChange(event: Event): void;
  };
  sceneDrawingController: { getPendingAsset(): unknown; getActiveMode(): unknown };
  sceneToolsController: {
    confirmPendingDrawAsset(): unknown;
    discardPendingDrawAsset(): void;
    openPlaceSearchDialog(): void;
    startDrawing(mode: DrawMode): unknown;
    handlePlaceSearchResultClick(event: Event): void;
    handlePlaceSearchResultKeydown(event: KeyboardEvent): void;
    searchPlace(event?: Event): unknown;
    cancelDrawing(): unknown;
    addDrawingVertex(position: CesiumTypes.Cartesian2): unknown;
    completeDrawing(): unknown;
  };
  timelineTrackController: { createOverlayTrack(): unknown; addSceneEffectClip(): void };
  timelineViewController: { beginTimelineResize(event: MouseEvent): void };
  viewer: { scene: { canvas: HTMLCanvasElement } } | null;
  captureCurrentCamera(): void;
  toggleCameraPathPreview(): void;
  smoothCameraPathTiming(): void;
  deleteSelectedKeyframe(): void;
  toggleCameraKeyframeAtPlayhead(event: KeyboardEvent): void;
  previewCameraPath(): void;
  setCameraAtTime(seconds: number): void;
  getTimelineDuration(): number;
  resetToGlobalView(): void;
  selectOverlayClipFromScene(position: CesiumTypes.Cartesian2): void;
  handlePropertyStepperClick(event: Event): void;
  updateSelectedProperty(event: Event): void;
  deleteSelectedTimelineItem(event: KeyboardEvent): void;
  duplicateSelectedTimelineClip(): void;
  splitSelectedTimelineClip(): void;
  undoTimelineEdit(): void;
  redoTimelineEdit(): void;
  importAssetFilesFromInput(event: Event): void;
  recordAudio(): void;
  openExport(): void;
  requestExport(): void;
  cancelExport(): void;
  revealExportPath(): void;
  syncProjectControls(): void;
  setPanelOpen(name: string, open: boolean): void;
  setStatus(text: string): void;
  doc?: Document;
}

type ClickRow = [selector: string, act: (event: Event, element: Element) => void];

export function globalInputController(deps: GlobalInputDeps) {
  const doc = deps.doc ?? document;
  const win = doc.defaultView ?? window;
  let wired = false;

  const within = (event: Event, selector: string): Element | null =>
    event.target instanceof Element ? event.target.closest(selector) : null;
  const isInspectorTarget = (event: Event) => {
    const host = getInspectorHost();
    return Boolean(host && event.target instanceof Node && host.contains(event.target));
  };

  const { sceneToolsController: tools, authController: auth, labelPackController: packs } = deps;
  const CLICK_ROWS: readonly ClickRow[] = [
    ['#revealExportPath', () => deps.revealExportPath()],
    ['[data-auth-tab]', (_, el) => auth.setAuthTab(el.getAttribute('data-auth-tab') === 'register' ? 'register' : 'login')],
    ['#authButton', () => auth.handleAuthButtonClick()],
    ['#logoutAccount', () => auth.logoutAccount()],
    ['#loginCaptchaChallenge', () => auth.refreshAuthCaptcha('login')],
    ['#registerCaptchaChallenge', () => auth.refreshAuthCaptcha('register')],
    [
      '#openSettings',
      () => {
        deps.syncProjectControls();
        deps.setPanelOpen('settingsDrawer', true);
      },
    ],
    ['#confirmDrawAsset', () => tools.confirmPendingDrawAsset()],
    ['#cancelDrawAsset, #cancelDrawAssetIcon', () => tools.discardPendingDrawAsset()],
    ['#openExport', () => deps.openExport()],
    ['#exportVideo', () => deps.requestExport()],
    ['#cancelExport', () => deps.cancelExport()],
    ['#importLabelPack', () => packs.importLocal()],
    [
      '#openLabelPackManager',
      () => {
        packs.syncManager();
        deps.setPanelOpen('labelPackModal', true);
      },
    ],
    ['.label-pack-list, .label-source-list', (event) => packs.handleClick(event)],
    ['#captureKeyframe', () => deps.captureCurrentCamera()],
    ['#toggleCameraPath', () => deps.toggleCameraPathPreview()],
    ['#smoothCameraPath', () => deps.smoothCameraPathTiming()],
    ['#deleteKeyframe', () => deps.deleteSelectedKeyframe()],
    ['#previewPath', () => deps.previewCameraPath()],
    ['#jumpStart', () => deps.setCameraAtTime(0)],
    ['#jumpEnd', () => deps.setCameraAtTime(deps.getTimelineDuration())],
    ['#recordAudio', () => deps.recordAudio()],
    ['#resetGlobalView', () => deps.resetToGlobalView()],
    ['#openPlaceSearch', () => tools.openPlaceSearchDialog()],
    ['#drawPoint', () => tools.startDrawing('point')],
    ['#drawLine', () => tools.startDrawing('line')],
    ['#drawArea', () => tools.startDrawing('area')],
    ['.place-result-list', (event) => tools.handlePlaceSearchResultClick(event)],
  ];
  const LATE_CLICK_ROWS: readonly ClickRow[] = [
    ['#importAsset', (event) => deps.assetLibraryController.toggleImportMenu(event)],
    ['#assetImportMenu', (event) => deps.assetLibraryController.handleImportMenuClick(event)],
    ['.cloud-resource-tree', (event) => deps.cloudAssetController.handleTreeClick(event)],
    ['#addOverlayTrack', () => deps.timelineTrackController.createOverlayTrack()],
    ['#addSceneEffect', () => deps.timelineTrackController.addSceneEffectClip()],
    ['#aspectButton', (event) => deps.previewCanvasController.toggleAspectMenu(event)],
    ['.aspect-menu', (event) => deps.previewCanvasController.selectCanvasAspect(event)],
    ['#fullscreenPreview', () => void deps.previewCanvasController.toggleFullscreenPreview()],
  ];

  function closePanelOfClick(event: Event): void {
    if (!within(event, '[data-close-panel]')) return;
    const backdrop = within(event, '.modal-backdrop, .settings-backdrop');
    if (backdrop?.id) deps.setPanelOpen(backdrop.id, false);
  }

  function runFirstRow(rows: readonly ClickRow[], event: Event): boolean {
    for (const [selector, act] of rows) {
      const element = within(event, selector);
      if (!element) continue;
      act(event, element);
      return true;
    }
    return false;
  }

  function onClick(event: Event): void {
    closePanelOfClick(event);
    if (runFirstRow(CLICK_ROWS, event)) return;
    if (isInspectorTarget(event)) {
      deps.handlePropertyStepperClick(event);
      deps.updateSelectedProperty(event);
      return;
    }
    runFirstRow(LATE_CLICK_ROWS, event);
  }

  const SUBMITS: Record<string, (event: Event) => void> = {
    feedbackForm: () => auth.submitFeedback(),
    loginForm: () => auth.submitLogin(),
    registerForm: () => auth.submitRegister(),
  };

  function onSubmit(event: Event): void {
    const id = event.target instanceof Element ? event.target.id : '';
    if (id === 'placeSearchForm') {
      void tools.searchPlace(event);
      return;
    }
    const action = SUBMITS[id];
    if (!action) return;
    event.preventDefault();
    action(event);
  }

  function onChange(event: Event): void {
    const target = event.target instanceof Element ? event.target : null;
    if (within(event, '#labelLevelFilter') || within(event, '.label-pack-list')) packs.handleChange(event);
    else if (target?.id === 'assetInput') deps.importAssetFilesFromInput(event);
    else if (isInspectorTarget(event)) deps.updateSelectedProperty(event);
  }

  function onInput(event: Event): void {
    const target = event.target as HTMLInputElement | null;
    if (target?.id === 'assetSearch') deps.assetLibraryController.setAssetQuery(target.value);
    else if (isInspectorTarget(event)) deps.updateSelectedProperty(event);
  }

  function onPointerDown(event: Event): void {
    if (within(event, '#timelineResizer') && event instanceof MouseEvent) deps.timelineViewController.beginTimelineResize(event);
  }

  function onDocumentKeyDown(event: Event): void {
    if (within(event, '.place-result-list') && event instanceof KeyboardEvent) tools.handlePlaceSearchResultKeydown(event);
  }

  const shortcutOps: ShortcutOperations = {
    duplicateSelectedTimelineClip: () => deps.duplicateSelectedTimelineClip(),
    splitSelectedTimelineClip: () => deps.splitSelectedTimelineClip(),
    undoTimelineEdit: () => deps.undoTimelineEdit(),
    redoTimelineEdit: () => deps.redoTimelineEdit(),
    hasPendingDrawAsset: () => Boolean(deps.sceneDrawingController.getPendingAsset()),
    discardPendingDrawAsset: () => tools.discardPendingDrawAsset(),
    isDrawing: () => Boolean(deps.sceneDrawingController.getActiveMode()),
    cancelDrawing: () => tools.cancelDrawing(),
    setStatus: deps.setStatus,
    exitFullscreenPreviewIfOpen: () => deps.previewCanvasController.exitFullscreenPreviewIfOpen(),
    toggleCameraKeyframeAtPlayhead: (event) => deps.toggleCameraKeyframeAtPlayhead(event),
    deleteSelectedTimelineItem: (event) => deps.deleteSelectedTimelineItem(event),
  };

  function wireGlobeInput(): void {
    const canvas = deps.viewer?.scene.canvas;
    if (!canvas || typeof Cesium === 'undefined') return;
    const handler = new Cesium.ScreenSpaceEventHandler(canvas);
    handler.setInputAction((click: { position: CesiumTypes.Cartesian2 }) => {
      if (deps.sceneDrawingController.getActiveMode()) tools.addDrawingVertex(click.position);
      else deps.selectOverlayClipFromScene(click.position);
    }, Cesium.ScreenSpaceEventType.LEFT_CLICK);
    handler.setInputAction(() => {
      if (deps.sceneDrawingController.getActiveMode()) tools.completeDrawing();
      // The double click that finished a shape is not also a keyframe capture.
      else if (!deps.sceneDrawingController.getPendingAsset()) deps.captureCurrentCamera();
    }, Cesium.ScreenSpaceEventType.LEFT_DOUBLE_CLICK);
  }

  return {
    /** Installs every listener once; later calls change nothing. */
    wireEvents(): void {
      if (wired) return;
      wired = true;
      doc.addEventListener('click', onClick);
      doc.addEventListener('submit', onSubmit);
      doc.addEventListener('change', onChange);
      doc.addEventListener('input', onInput);
      doc.addEventListener('pointerdown', onPointerDown);
      doc.addEventListener('keydown', onDocumentKeyDown);
      wireGlobeInput();
      deps.appMenuController.wireAppMenuEvents();
      win.addEventListener('keydown', (event) => void routeShortcut(event, shortcutOps, doc.activeElement));
      win.addEventListener('click', (event) => deps.previewCanvasController.closeAspectMenuOnOutsideClick(event));
      win.addEventListener('click', (event) => deps.assetLibraryController.closeImportMenuOnOutsideClick(event));
    },
  };
}

export type GlobalInputController = ReturnType<typeof globalInputController>;
