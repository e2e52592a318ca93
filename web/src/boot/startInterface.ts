// What the module does when it is evaluated: hand the end-to-end tests their
// hook (when a test put one on the page) and run the composition root once.
import { composeStudio } from '../shell/composition/compositionRoot';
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

export function startInterface(): void {
  // A normal page has no hook object and exposes nothing.
  const hooks = (globalThis as { __vistaroamTestHooks?: TestHooks }).__vistaroamTestHooks;
  const testing = hooks && typeof hooks === 'object';
  if (testing) hooks.studio = { actions: studioActions, getState: getStudioState, getCommands: getStudioCommands };
  const composition = composeStudio();
  if (testing && hooks.studio && composition) hooks.studio.controllers = composition.controllers;
}
