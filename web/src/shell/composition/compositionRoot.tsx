// The one operation that assembles the interface: renders the shell, creates
// the globe viewer, calls each subsystem's assembler step in the fixed order
// (the subsystems wire their own controllers), listens to the project window
// events, fills the studio command table and boots.
import type * as CesiumTypes from 'cesium';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import * as bridge from '../../bridge';
import type { WindowOperations } from '../../bridge/window-ops';
import { assistantSteps } from '../../assistant/assembly/assistantAssembly';
import { mediaSteps } from '../../media/assembly/mediaAssembly';
import { AssetPanel } from '../../media/assets/AssetPanel';
import { ExportDialog } from '../../media/export/ExportDialog';
import { RenderMask } from '../../media/export/RenderMask';
import { ScreenLayer } from '../../media/screen/ScreenLayer';
import { screenClipCommands } from '../../media/screen/screenClipCommands';
import { parseSubtitleFile } from '../../model/screen/subtitleCues';
import { LabelPackModal } from '../../scene/labels/LabelPackModal';
import { sceneSteps } from '../../scene/assembly/sceneAssembly';
import { createAnimationClock, installOverlayAnimationEnvironment } from '../../scene/camera/animationClock';
import { installTileRequestCache } from '../../scene/globe/tileRequestCache';
import { ModalHost } from '../project/ModalHost';
import { ProfileDialog } from '../../media/account/AuthDialogs';
import { OnlineAssetDialog } from '../../media/online/OnlineAssetDialog';
import { PlaceSearchDialog } from '../../scene/search/PlaceSearchDialog';
import { createRouteSelectionCheck } from '../../scene/camera/followPathCamera';
import { projectSteps } from '../project/projectAssembly';
import { registerProjectWindowEvents } from '../project/projectWindowEvents';
import type { KeyValueStorage } from '../../model/project/projectTypes';
import type { CredentialStore } from '../../kit/settings/credentialStore';
import { SettingsDrawer } from '../settings/SettingsDrawer';
import { settingsSteps } from '../settings/settingsAssembly';
import { settingsDrawerSetup } from '../../kit/settings/settingsDrawerSetup';
import { studioActions, subscribeStudioState, getStudioState, type StudioState } from '../../kit/store';
import { registerStudioCommands } from '../../kit/studio-commands';
import { StudioApp } from '../studio-layout';
import { drawBodyClasses } from './bodyClasses';
import { CONTROLLER_ORDER } from './controllerOrder';
import { CONTROLLER_FACTORIES, controllerRecord, type ControllerFactories, type ControllerName, type Controllers } from './controllerRecord';
import { createGlobe, showGlobeFailure } from './globe';
import { rootOperations, type RootWiring, type StudioInvoke } from './rootOperations';
import { createRootState } from './rootState';
import { startupSequence } from './startupSequence';
import { buildStudioCommands, sceneSettingSetters, userCommandRunner } from './studioCommandTable';

export interface CompositionOptions {
  doc?: Document;
  /** Stand-ins for some controllers' factories (tests); each has the real factory's type. */
  factories?: Partial<ControllerFactories>;
  createViewer?(container: HTMLElement): CesiumTypes.Viewer;
  storage?: KeyValueStorage;
  /** Where the map services' tokens are kept; the settings drawer's store by default. */
  credentials?: CredentialStore;
  /** How long the scene sources wait for a slow keyring (an unlock prompt) before loading without its tokens. */
  tokenWaitMs?: number;
  invoke?: StudioInvoke;
  windowOps?: WindowOperations;
  /** False leaves the boot sequence out (construction tests). */
  boot?: boolean;
}

export interface Composition {
  order: readonly ControllerName[];
  controllers: Controllers;
}

const pageWindowOps = (): WindowOperations => ({
  minimizeWindow: bridge.minimizeWindow,
  toggleMaximizeWindow: bridge.toggleMaximizeWindow,
  closeWindow: bridge.closeWindow,
  startDraggingWindow: bridge.startDraggingWindow,
  isWindowResizable: bridge.isWindowResizable,
  setWindowResizable: bridge.setWindowResizable,
  setWindowShadow: bridge.setWindowShadow,
  setWindowFullscreen: bridge.setWindowFullscreen,
});

export function composeStudio(options: CompositionOptions = {}): Composition | null {
  const doc = options.doc ?? document;
  const win: Window & typeof globalThis = doc.defaultView ?? window;
  const storage = options.storage ?? win.localStorage;
  const factories: ControllerFactories = { ...CONTROLLER_FACTORIES, ...options.factories };
  const actions = studioActions;

  const root = createRootState(actions, storage, options.credentials ?? settingsDrawerSetup().credentials);
  const { vars, lists, runtime } = root;
  // The keyring answers while the shell renders; the scene sources wait for it
  // before asking a service that may need a token, but not for an unlock
  // prompt nobody answers: after a while they load with the tokens known so far.
  const tokensLoaded = Promise.race([
    root.terrainService.loadStoredTokens().catch((error: unknown) => {
      console.warn('Stored map-service tokens could not be read', error instanceof Error ? error.name : typeof error);
    }),
    new Promise<void>((resolve) => win.setTimeout(resolve, options.tokenWaitMs ?? 4000)),
  ]);

  const routeCheck = createRouteSelectionCheck();
  const hasFollowableRoute = ({ project, timeline, library }: StudioState) =>
    routeCheck({ selectedItem: project.selectedItem, overlayTracks: timeline.overlayTracks, assets: library.assets });

  const appElement = doc.getElementById('app');
  if (!appElement) throw new Error('Missing #app root');
  const reactRoot = createRoot(appElement);
  flushSync(() =>
    reactRoot.render(
      <StudioApp
        surfaces={{
          assetPanel: <AssetPanel />,
          settingsDrawer: <SettingsDrawer />,
          labelPackModal: <LabelPackModal />,
          modalHost: <ModalHost ExportDialog={ExportDialog} ProfileDialog={ProfileDialog} OnlineAssetDialog={OnlineAssetDialog} PlaceSearchDialog={PlaceSearchDialog} />,
          renderMask: <RenderMask />,
          screenLayer: <ScreenLayer />,
          transportServices: { parseSubtitleFile, hasFollowableRoute },
        }}
      />,
    ),
  );
  performance.mark('vistaroam:shell-rendered');
  // The page's classes follow the studio's flags.
  drawBodyClasses(doc.body, getStudioState, subscribeStudioState);

  installTileRequestCache(win);
  const container = doc.getElementById('cesiumContainer');
  let viewer: CesiumTypes.Viewer;
  try {
    viewer = options.createViewer
      ? options.createViewer(container as HTMLElement)
      : createGlobe(container as HTMLElement, root.terrainService.applyStoredDefaultAccessToken);
  } catch (error) {
    // The start-up ends here: the shell stays with the cause in the canvas
    // box, and nothing behind it (controllers, command table, hub) exists.
    showGlobeFailure(container, error, actions.setStatusText);
    return null;
  }
  performance.mark('vistaroam:viewer-created');

  // Overlay materials and labels animate on the playhead during preview and
  // export, and on the wall clock otherwise.
  installOverlayAnimationEnvironment({
    getAnimationClockSeconds: createAnimationClock({
      isPreviewing: () => runtime.previewing,
      isExporting: () => runtime.exporting,
      getCurrentTimelineTime: () => vars.currentTimelineTime,
    }),
  });

  const record = controllerRecord();
  const c = record.controllers;
  const ops = rootOperations({ root, viewer, actions, controllers: c, doc, win, tokensLoaded, ...(options.invoke ? { invoke: options.invoke } : {}) });
  const windowOps = options.windowOps ?? pageWindowOps();

  // Seed the store from the root's values.
  actions.setBaseDuration(vars.baseProjectDuration);
  actions.setAssets([...lists.assets]);
  actions.setPreferences({
    theme: vars.activeTheme,
    language: vars.activeLanguage,
    imagerySource: vars.activeImagerySource,
    imagerySaturation: vars.imagerySaturation,
    mapStyle: vars.mapStyle,
    terrainEnabled: vars.terrainEnabled,
    terrainExaggeration: vars.terrainExaggeration,
    atmosphereEnabled: vars.atmosphereEnabled,
    placeLabelsEnabled: vars.placeLabelsEnabled,
    placeLabelsSource: vars.placeLabelsSource,
    vectorPlaceLabelsEnabled: vars.vectorPlaceLabelsEnabled,
    vectorPlaceLabelSize: vars.vectorPlaceLabelSize,
    ...root.terrainService.preferences(),
  });

  // Every subsystem's steps, then the controllers in the fixed order.
  const wiring: RootWiring = { root, ops, viewer, actions, controllers: c, storage, windowOps, doc, win, ...(options.invoke ? { invoke: options.invoke } : {}) };
  const shared = { viewer, lists, vars, runtime, ops, controllers: c };
  const steps: { [K in ControllerName]: () => Controllers[K] } = {
    ...projectSteps(wiring, factories),
    ...sceneSteps({ ...shared, terrainService: root.terrainService, invoke: options.invoke ?? bridge.invokeCommand, storage, doc }, factories),
    ...mediaSteps({ ...shared, events: win }, factories),
    ...settingsSteps(wiring, factories),
    ...assistantSteps(
      { ...shared, sceneSetters: sceneSettingSetters({ c, root, ops }), getTerrainSource: () => root.terrainService.preferences().terrainSource, setBaseProjectDuration: root.setBaseProjectDuration },
      factories,
    ),
  };
  const build = <K extends ControllerName>(name: K) => record.add(name, steps[name]());
  for (const name of CONTROLLER_ORDER) build(name);

  registerProjectWindowEvents({ controller: c.projectController, setPanelOpen: ops.setPanelOpen, target: win });
  win.addEventListener('vistaroam:sync-ai-assistant', () => c.aiAssistantController.syncAiAssistantDialog());

  const screenClips = screenClipCommands({
    screenTracks: lists.screenTracks,
    setSelectedItem: root.setSelectedItem,
    renderTimeline: ops.renderTimeline,
    renderInspector: ops.renderInspector,
    syncScreenTracks: ops.syncTimelineToStore,
    markProjectChanged: ops.markProjectChanged,
    getBaseDuration: () => vars.baseProjectDuration,
    applyProjectDurationSeconds: (seconds) => c.projectSettingsController.applyProjectDurationSeconds(seconds),
    // Cue lengths below the commands' 0.1 s floor are lifted to it rather than refusing the whole file.
    addSubtitleClips: (cues) =>
      userCommandRunner(c, ops.setStatus)('subtitle_add_clips', {
        cues: cues.map(({ start, duration, text }) => ({ start: Math.max(0, start), duration: Math.max(0.1, duration), text })),
      }),
  });
  registerStudioCommands(buildStudioCommands({ c, root, ops, screenClips }));

  if (options.boot !== false) {
    void startupSequence({
      viewer,
      restoreTimelinePanelHeight: () => c.timelineViewController.restoreTimelinePanelHeight(),
      restoreLabelPacks: () => c.labelPackController.restore(),
      renderAssetLibrary: ops.renderAssetLibrary,
      renderAspectMenu: () => c.previewCanvasController.renderAspectMenu(),
      applyTheme: () => ops.applyTheme(),
      mountReactSurfaces: ops.mountReactSurfaces,
      resizeSceneCanvas: ops.resizeSceneCanvas,
      updateProjectHeaderReady: () => c.projectHeaderController.updateProjectHeader('ready'),
      renderTimeline: ops.renderTimeline,
      renderInspector: ops.renderInspector,
      syncProjectControls: ops.syncProjectControls,
      applyAtmosphere: ops.applyAtmosphere,
      applyImagerySaturation: ops.applyImagerySaturation,
      applyTerrainExaggeration: ops.applyTerrainExaggeration,
      refreshAssetSourceStatus: () => c.assetMediaController.refreshAssetSourceStatus(),
      getFirstKeyframe: () => lists.keyframes[0],
      applyCameraKeyframe: ops.applyCameraKeyframe,
      resetToGlobalView: () => c.cameraView.resetToGlobalView(),
      wireEvents: () => c.globalInputController.wireEvents(),
      updateCameraReadout: () => {
        if (!runtime.exporting) c.cameraView.updateCameraReadout();
      },
      updateVectorPlaceLabels: () => c.vectorPlaceLabelController.updateVectorPlaceLabels(),
      setPendingGlobeTileLoads: (pending) => void (runtime.pendingGlobeTileLoads = pending),
      updateSceneEffectRenderLoop: () => {
        if (!runtime.exporting) c.sceneRuntime.updateSceneEffectRenderLoop();
      },
      initializeSceneSources: async () => {
        await ops.sources.initializeSceneSources();
        ops.applyTerrainExaggeration();
        ops.resizeSceneCanvas();
      },
      syncAuthUi: () => c.authController.syncAuthUi(),
      validateStoredSession: () => c.authController.validateStoredSession(),
      seedScienceAnnotations: ops.seedScienceAnnotations,
      setPanelOpen: ops.setPanelOpen,
      win,
    }).boot();
  }
  return { order: record.order, controllers: c };
}
