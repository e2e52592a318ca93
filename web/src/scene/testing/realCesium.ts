// The real CesiumJS entity and property model for unit tests, loaded from the
// package's prebuilt bundle and installed as the global `Cesium` the interface
// uses. Nothing here draws: jsdom has no WebGL, and canvases get a 2-D context
// that records nothing, so CesiumJS's own pin and label drawing can run.
import type * as CesiumTypes from 'cesium';
import { createRequire } from 'node:module';
import { vi } from 'vitest';

let loaded: typeof CesiumTypes | null = null;

/** A 2-D context whose every member is a no-op answering itself. */
function silentContext(): object {
  const target = function silent() {};
  const proxy: object = new Proxy(target, {
    get: (_t, key) => (key === 'canvas' ? undefined : key === 'measureText' ? () => ({ width: 10 }) : key === 'getImageData' ? () => ({ data: new Uint8ClampedArray(4) }) : proxy),
    set: () => true,
    apply: () => proxy,
  });
  return proxy;
}

export function installRealCesium(): typeof CesiumTypes {
  if (!loaded) {
    const require = createRequire(import.meta.url);
    loaded = require('cesium/Build/Cesium/index.cjs');
  }
  Object.defineProperty(HTMLCanvasElement.prototype, 'getContext', { value: () => silentContext(), configurable: true, writable: true });
  vi.stubGlobal('Cesium', loaded);
  return loaded as typeof CesiumTypes;
}

/** A viewer with real entity and data-source collections and a recording scene. */
export function createOverlayTestViewer(cesium: typeof CesiumTypes) {
  const primitives: unknown[] = [];
  const viewer = {
    entities: new cesium.EntityCollection(),
    dataSources: new cesium.DataSourceCollection(),
    renders: 0,
    flights: [] as CesiumTypes.Entity[][],
    flyTo: async (target: CesiumTypes.Entity[]) => {
      viewer.flights.push(target);
      return true;
    },
    scene: {
      requestRender: () => {
        viewer.renders += 1;
      },
      pick: (): unknown => undefined,
      primitives: {
        add: (primitive: unknown) => {
          primitives.push(primitive);
          return primitive;
        },
        remove: (primitive: unknown) => {
          const i = primitives.indexOf(primitive);
          if (i >= 0) primitives.splice(i, 1);
          return i >= 0;
        },
      },
      globe: { getHeight: (): number | undefined => undefined },
    },
    primitives,
  };
  return viewer;
}
