// What the module does when it is evaluated: hand the end-to-end tests their
// hook (when a test put one on the page), connect the settings to the back
// end's keyring and run the composition root once.
import { invokeCommand } from '../bridge';
import { composeStudio } from '../shell/composition/compositionRoot';
import { connectCredentialStore } from '../shell/settings/credentialStore';
import { configureSettingsDrawer } from '../shell/settings/settingsDrawerSetup';
import { getStudioState, studioActions } from '../shell/store';
import { getStudioCommands } from '../shell/studio-commands';

interface TestHooks {
  studio?: {
    actions: typeof studioActions;
    getState: typeof getStudioState;
    getCommands: typeof getStudioCommands;
    controllers?: Record<string, unknown>;
  };
}

export async function startInterface(): Promise<void> {
  // A normal page has no hook object and exposes nothing.
  const hooks = (globalThis as { __vistaroamTestHooks?: TestHooks }).__vistaroamTestHooks;
  const testing = hooks && typeof hooks === 'object';
  if (testing) hooks.studio = { actions: studioActions, getState: getStudioState, getCommands: getStudioCommands };
  // Before the drawer first renders, so that it keeps speech keys and library
  // secrets in the keyring (or, without one, in memory for this session).
  configureSettingsDrawer({ credentials: await connectCredentialStore(invokeCommand) });
  const composition = composeStudio();
  if (testing && hooks.studio && composition) hooks.studio.controllers = composition.controllers;
}
