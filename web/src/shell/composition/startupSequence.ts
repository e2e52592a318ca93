// The boot steps that run once the controllers exist, ending with the project
// hub open. Steps that load from the network are started and not awaited; they
// report through the status text or their own surfaces.

import type { CameraKeyframe } from '../../model/keyframes';

type Step = () => unknown;

export interface StartupDeps {
  viewer: {
    clock: { onTick: { addEventListener(listener: () => void): void } };
    scene: { globe: { tileLoadProgressEvent: { addEventListener(listener: (pending: number) => void): void } } };
  };
  restoreTimelinePanelHeight: Step;
  restoreLabelPacks: Step;
  renderAssetLibrary: Step;
  renderAspectMenu: Step;
  applyTheme: Step;
  mountReactSurfaces: Step;
  resizeSceneCanvas: Step;
  updateProjectHeaderReady: Step;
  renderTimeline: Step;
  renderInspector: Step;
  syncProjectControls: Step;
  applyAtmosphere: Step;
  applyImagerySaturation: Step;
  applyTerrainExaggeration: Step;
  refreshAssetSourceStatus: Step;
  getFirstKeyframe(): CameraKeyframe | undefined;
  applyCameraKeyframe(keyframe: CameraKeyframe, seconds: number): void;
  resetToGlobalView: Step;
  wireEvents: Step;
  updateCameraReadout: Step;
  updateVectorPlaceLabels: Step;
  setPendingGlobeTileLoads(pending: number): void;
  updateSceneEffectRenderLoop: Step;
  initializeSceneSources: Step;
  syncAuthUi: Step;
  validateStoredSession: Step;
  seedScienceAnnotations: Step;
  setPanelOpen(name: string, open: boolean): void;
  win?: Window;
}

/** Starts an operation that reports its own outcome; its failure is only logged. */
function startDetached(step: Step, label: string): void {
  Promise.resolve()
    .then(step)
    .catch((error) => console.warn(`${label} did not finish`, error));
}

export function startupSequence(deps: StartupDeps) {
  const win = deps.win ?? window;
  let frameLoopStarted = false;

  function addSceneListeners(): void {
    deps.viewer.clock.onTick.addEventListener(() => {
      deps.updateCameraReadout();
      deps.updateVectorPlaceLabels();
    });
    deps.viewer.scene.globe.tileLoadProgressEvent.addEventListener((pending) => deps.setPendingGlobeTileLoads(pending));
    win.addEventListener('resize', () => deps.resizeSceneCanvas());
    win.document.addEventListener('fullscreenchange', () => deps.resizeSceneCanvas());
    if (frameLoopStarted) return;
    frameLoopStarted = true;
    const frame = () => {
      deps.updateSceneEffectRenderLoop();
      win.requestAnimationFrame(frame);
    };
    win.requestAnimationFrame(frame);
  }

  return {
    async boot(): Promise<void> {
      deps.restoreTimelinePanelHeight();
      deps.restoreLabelPacks();
      deps.renderAssetLibrary();
      deps.renderAspectMenu();
      deps.applyTheme();
      deps.mountReactSurfaces();
      deps.resizeSceneCanvas();
      deps.updateProjectHeaderReady();
      deps.renderTimeline();
      deps.renderInspector();
      deps.syncProjectControls();
      deps.applyAtmosphere();
      deps.applyImagerySaturation();
      deps.applyTerrainExaggeration();
      startDetached(deps.refreshAssetSourceStatus, 'Checking asset files');
      const first = deps.getFirstKeyframe();
      if (first) deps.applyCameraKeyframe(first, 0);
      else deps.resetToGlobalView();
      deps.wireEvents();
      addSceneListeners();
      startDetached(deps.initializeSceneSources, 'Loading scene sources');
      deps.syncAuthUi();
      startDetached(deps.validateStoredSession, 'Checking the stored login');
      startDetached(deps.seedScienceAnnotations, 'Creating overlays');
      deps.setPanelOpen('projectHubModal', true);
    },
  };
}
