import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { createOfflineGlobe } from './globe';
import { StartPage } from './StartPage';

// Renders the start page into #app, then creates the globe in the container
// that the render left. A viewer that cannot be created (no WebGL) leaves a
// message on the page rather than a blank window.
export function startInterface(doc: Document = document): void {
  const appElement = doc.getElementById('app');
  if (!appElement) throw new Error('Missing #app root');
  const root = createRoot(appElement);
  flushSync(() => root.render(<StartPage />));

  const container = doc.getElementById('cesiumContainer');
  try {
    if (!container) throw new Error('the globe container was not rendered');
    if (typeof Cesium === 'undefined') throw new Error('CesiumJS did not load');
    createOfflineGlobe(container);
  } catch (error) {
    const cause = error instanceof Error ? error.message : String(error);
    flushSync(() => root.render(<StartPage message={`The globe cannot be shown: ${cause}`} />));
    console.warn('Globe viewer could not be created:', error);
  }
}
