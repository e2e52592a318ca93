// What the module does when it is evaluated: hand the end-to-end tests their
// hook (when a test put one on the page), render the shell with the project
// hub open, then, while the hub is on screen, connect the settings to the back
// end's keyring, take the service addresses of the environment, load CesiumJS
// and create the globe and the controllers.
import { invokeCommand } from '../bridge';
import { assembleStudio, renderStudioShell } from '../shell/composition/compositionRoot';
import { showGlobeFailure } from '../shell/composition/globe';
import { createStudioReadiness } from '../shell/composition/studioReadiness';
import { connectCredentialStore } from '../kit/settings/credentialStore';
import { applyEnvironmentEndpoints } from './environmentEndpoints';
import { loadCesiumRuntime } from './loadCesium';
import { configureSettingsDrawer } from '../kit/settings/settingsDrawerSetup';
import { getStudioState, studioActions, subscribeStudioState } from '../kit/store';
import { getStudioCommands } from '../kit/studio-commands';

interface TestHooks {
  studio?: {
    actions: typeof studioActions;
    getState: typeof getStudioState;
    getCommands: typeof getStudioCommands;
    subscribe: typeof subscribeStudioState;
    controllers?: Record<string, unknown>;
  };
}

/**
 * Renders the shell and the hub synchronously, then returns the promise of
 * the rest of the start-up. Start-up marks for the cold-start benchmarks are
 * in performance.getEntriesByType('mark').
 */
export function startInterface(): Promise<void> {
  performance.mark('vistaroam:boot');
  // A normal page has no hook object and exposes nothing.
  const hooks = (globalThis as { __vistaroamTestHooks?: TestHooks }).__vistaroamTestHooks;
  const testing = hooks && typeof hooks === 'object';
  if (testing) hooks.studio = { actions: studioActions, getState: getStudioState, getCommands: getStudioCommands, subscribe: subscribeStudioState };
  // The keyring is known before the settings drawer first renders (it keeps
  // every secret there, or without one in memory for this session), and the
  // environment's addresses before the globe exists.
  const backEnd = Promise.all([connectCredentialStore(invokeCommand), applyEnvironmentEndpoints(invokeCommand)]).then(([credentials]) => {
    performance.mark('vistaroam:back-end-answered');
    return credentials;
  });
  const studioReadiness = createStudioReadiness();
  let shell;
  try {
    shell = renderStudioShell({ openHub: true, deferSettings: true, readiness: studioReadiness });
  } catch (error) {
    return Promise.reject(error);
  }
  performance.mark('vistaroam:hub-open');
  // Added while the page loads, so the page's load event waits for the runtime.
  const cesium = loadCesiumRuntime(shell.doc).then(() => performance.mark('vistaroam:cesium-loaded'));
  return Promise.all([backEnd, cesium]).then(
    ([credentials]) => {
      configureSettingsDrawer({ credentials });
      // A failure rejects the readiness there and is shown by the caller.
      const composition = assembleStudio(shell, { credentials });
      performance.mark('vistaroam:composed');
      if (testing && hooks.studio && composition) hooks.studio.controllers = composition.controllers;
    },
    (error: unknown) => {
      showGlobeFailure(shell.doc.getElementById('cesiumContainer'), error, studioActions.setStatusText);
      studioReadiness.reject(error);
    },
  );
}
