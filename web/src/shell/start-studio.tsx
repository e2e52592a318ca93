// A minimal boot until the composition root exists: render the studio frame
// into #app, then create the offline globe in the preview area's container.
// Controllers of the later subsystems are not created here.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { createOfflineGlobe } from '../boot/globe';
import { getStudioState, studioActions } from './store';
import { StudioApp } from './studio-layout';

interface TestHooks {
  studio?: { actions: typeof studioActions; getState: typeof getStudioState };
}

export function startStudio(doc: Document = document): void {
  // End-to-end tests reach the store through an object they put on the page
  // before it loads; a normal page has none and exposes nothing.
  const hooks = (globalThis as { __vistaroamTestHooks?: TestHooks }).__vistaroamTestHooks;
  if (hooks && typeof hooks === 'object') hooks.studio = { actions: studioActions, getState: getStudioState };

  const appElement = doc.getElementById('app');
  if (!appElement) throw new Error('Missing #app root');
  const root = createRoot(appElement);
  flushSync(() => root.render(<StudioApp />));

  const container = doc.getElementById('cesiumContainer');
  try {
    if (!container) throw new Error('the globe container was not rendered');
    if (typeof Cesium === 'undefined') throw new Error('CesiumJS did not load');
    createOfflineGlobe(container);
  } catch (error) {
    const cause = error instanceof Error ? error.message : String(error);
    studioActions.setStatusText(`The globe cannot be shown: ${cause}`);
    console.warn('Globe viewer could not be created:', error);
  }
}
