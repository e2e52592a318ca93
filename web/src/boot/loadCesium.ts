// CesiumJS's 6 MB runtime is fetched and evaluated after the shell's first
// render, so the project hub is on screen while the globe loads. The script
// element is added while the page is still loading, which keeps the page's
// "load" event back until the runtime has run. Pages that load CesiumJS
// themselves (the export and scene test pages) find the global already there.

export const CESIUM_BASE_URL = '/cesium/';
export const CESIUM_SCRIPT_URL = `${CESIUM_BASE_URL}Cesium.js`;

/** Resolves once the global `Cesium` exists; rejects when the script cannot be loaded. */
export function loadCesiumRuntime(doc: Document = document): Promise<void> {
  const win = doc.defaultView ?? window;
  if (typeof Cesium !== 'undefined') return Promise.resolve();
  // Where CesiumJS finds its workers and assets; set before the script runs.
  win.CESIUM_BASE_URL ??= CESIUM_BASE_URL;
  return new Promise((resolve, reject) => {
    const script = doc.createElement('script');
    script.src = CESIUM_SCRIPT_URL;
    script.addEventListener('load', () => (typeof Cesium !== 'undefined' ? resolve() : reject(new Error('CesiumJS did not load'))), { once: true });
    script.addEventListener('error', () => reject(new Error('CesiumJS did not load')), { once: true });
    doc.head.append(script);
  });
}
