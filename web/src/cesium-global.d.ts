// CesiumJS is loaded by the entry page as a classic script and never bundled:
// the interface reaches it through this global and imports only its types.
declare global {
  const Cesium: typeof import('cesium');
}

export {};
