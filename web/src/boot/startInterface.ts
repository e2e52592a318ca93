// What the module does when it is evaluated: hand the end-to-end tests their
// hook (when a test put one on the page), connect the settings to the back
// end's keyring, take the service addresses of the environment and run the
// composition root once. CesiumJS is already there: the entry page runs it as
// a classic script before this module.
import { invokeCommand } from '../bridge';
import { composeStudio } from '../shell/composition/compositionRoot';
import { connectCredentialStore } from '../kit/settings/credentialStore';
import { applyEnvironmentEndpoints } from './environmentEndpoints';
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

export async function startInterface(): Promise<void> {
  // Start-up marks for the cold-start benchmarks (performance.getEntriesByType('mark')).
  performance.mark('vistaroam:boot');
  // A normal page has no hook object and exposes nothing.
  const hooks = (globalThis as { __vistaroamTestHooks?: TestHooks }).__vistaroamTestHooks;
  const testing = hooks && typeof hooks === 'object';
  if (testing) hooks.studio = { actions: studioActions, getState: getStudioState, getCommands: getStudioCommands, subscribe: subscribeStudioState };
  // Before the drawer first renders, so that it keeps every secret in the
  // keyring (or, without one, in memory for this session); and before the globe
  // exists, so that its services use the addresses the environment names.
  const [credentials] = await Promise.all([connectCredentialStore(invokeCommand), applyEnvironmentEndpoints(invokeCommand)]);
  performance.mark('vistaroam:back-end-answered');
  configureSettingsDrawer({ credentials });
  const composition = composeStudio();
  performance.mark('vistaroam:composed');
  if (testing && hooks.studio && composition) hooks.studio.controllers = composition.controllers;
}
