// What the module does when it is evaluated: hand the end-to-end tests their
// hook (when a test put one on the page) and run the composition root once.
import { composeStudio } from '../shell/composition/compositionRoot';
import { getStudioState, studioActions } from '../shell/store';

interface TestHooks {
  studio?: { actions: typeof studioActions; getState: typeof getStudioState };
}

export function startInterface(): void {
  // A normal page has no hook object and exposes nothing.
  const hooks = (globalThis as { __vistaroamTestHooks?: TestHooks }).__vistaroamTestHooks;
  if (hooks && typeof hooks === 'object') hooks.studio = { actions: studioActions, getState: getStudioState };
  composeStudio();
}
