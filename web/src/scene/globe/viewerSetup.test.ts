// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { resolveGlobeEndpoints } from '../../model/endpoints';
import { createGlobeViewer, perServerRequestLimits } from './viewerSetup';

function fakeCesium() {
  const created: { container: unknown; options: Record<string, unknown> }[] = [];
  const cesium = {
    RequestScheduler: { throttleRequests: false, maximumRequests: 50, maximumRequestsPerServer: 18, requestsByServer: { 'keep.example:443': 18 } as Record<string, number> },
    Ion: { defaultServer: 'https://api.cesium.com' },
    Viewer: class {
      resolutionScale = 2;
      scene = {
        highDynamicRange: false,
        msaaSamples: 1,
        postProcessStages: { fxaa: { enabled: true } },
        globe: { depthTestAgainstTerrain: false, maximumScreenSpaceError: 2, tileCacheSize: 100, loadingDescendantLimit: 20, preloadAncestors: false, preloadSiblings: true },
      };
      constructor(container: unknown, options: Record<string, unknown>) {
        created.push({ container, options });
      }
    },
  };
  return { cesium, created };
}

afterEach(() => vi.unstubAllGlobals());

describe('the globe viewer', () => {
  it('starts without widgets or imagery, draws on request and keeps its drawing buffer', () => {
    const { cesium, created } = fakeCesium();
    vi.stubGlobal('Cesium', cesium);
    const endpoints = resolveGlobeEndpoints({ cesiumIonApi: 'http://127.0.0.1:9' });
    const viewer = createGlobeViewer('cesiumContainer', endpoints) as unknown as InstanceType<typeof cesium.Viewer>;
    const { options } = created[0];
    for (const widget of ['animation', 'baseLayerPicker', 'fullscreenButton', 'geocoder', 'homeButton', 'infoBox', 'navigationHelpButton', 'sceneModePicker', 'selectionIndicator', 'timeline', 'baseLayer']) {
      expect(options[widget], widget).toBe(false);
    }
    expect(options).toMatchObject({
      shouldAnimate: true,
      requestRenderMode: true,
      maximumRenderTimeChange: Number.POSITIVE_INFINITY,
      useBrowserRecommendedResolution: false,
      contextOptions: { webgl: { antialias: true, powerPreference: 'high-performance', preserveDrawingBuffer: true } },
    });
    expect(cesium.Ion.defaultServer).toBe('http://127.0.0.1:9/');

    expect(cesium.RequestScheduler).toMatchObject({ throttleRequests: true, maximumRequests: 36, maximumRequestsPerServer: 10 });
    expect(cesium.RequestScheduler.requestsByServer).toMatchObject({
      'keep.example:443': 18,
      '127.0.0.1:9': 12,
      'assets.ion.cesium.com:443': 12,
      'services.arcgisonline.com:443': 10,
      'tiles.geovisearth.com:443': 10,
      'tiles1.geovisearth.com:443': 10,
    });
    expect(viewer.resolutionScale).toBe(1);
    expect(viewer.scene).toMatchObject({ highDynamicRange: true, msaaSamples: 4, postProcessStages: { fxaa: { enabled: false } } });
    expect(viewer.scene.globe).toEqual({
      depthTestAgainstTerrain: true,
      maximumScreenSpaceError: 1.7,
      tileCacheSize: 1000,
      loadingDescendantLimit: 48,
      preloadAncestors: true,
      preloadSiblings: false,
    });
  });

  it('keys the per-server limits by host and port', () => {
    const limits = perServerRequestLimits(resolveGlobeEndpoints({ geovisEarthTiles: 'http://127.0.0.1:8000/g' }));
    expect(limits['127.0.0.1:8000']).toBe(10);
    expect(limits['api.cesium.com:443']).toBe(12);
  });
});
