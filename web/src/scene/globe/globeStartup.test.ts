// @vitest-environment node
import { afterEach, expect, it, vi } from 'vitest';
import { startGlobe } from './globeStartup';
import { TERRAIN_SERVICE_STORAGE_KEY } from './terrainServiceSettings';

afterEach(() => vi.unstubAllGlobals());

it('keeps the built-in token, applies the stored ion token and makes the viewer last', () => {
  const order: string[] = [];
  const cesium = {
    Ion: { defaultAccessToken: 'BUILT-IN', defaultServer: '' },
    RequestScheduler: { requestsByServer: {} },
    Viewer: class {
      resolutionScale = 2;
      scene = { postProcessStages: { fxaa: {} }, globe: {} };
      constructor() {
        order.push(`viewer with token ${cesium.Ion.defaultAccessToken}`);
      }
    },
  };
  vi.stubGlobal('Cesium', cesium);
  vi.stubGlobal('fetch', async () => new Response(''));
  const originalFetch = globalThis.fetch;
  const stored = JSON.stringify({ tokens: { 'cesium-world-terrain': ' ion-token ' } });
  const started = startGlobe({
    container: 'cesiumContainer',
    storage: { getItem: (k) => (k === TERRAIN_SERVICE_STORAGE_KEY ? stored : null), setItem: () => {} },
    setPreferences: () => {},
    registerOverlayMaterials: () => order.push('materials'),
  });
  expect(order).toEqual(['materials', 'viewer with token ion-token']);
  expect(started.builtInDefaultAccessToken).toBe('BUILT-IN');
  expect(globalThis.fetch).not.toBe(originalFetch);
  // Clearing the ion token brings CesiumJS's own default back.
  started.terrain.setCesiumIonToken('');
  expect(cesium.Ion.defaultAccessToken).toBe('BUILT-IN');
});
