import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import '../test-render';
import { getStudioState } from '../store';
import { composeStudio, type CompositionOptions } from './compositionRoot';
import { CONTROLLER_ORDER } from './controllerFactories';

// What the root and the boot touch of the viewer, without WebGL.
function fakeViewer() {
  const event = () => ({ addEventListener: vi.fn() });
  return {
    canvas: document.createElement('canvas'),
    resize: vi.fn(),
    clock: { onTick: event() },
    camera: {},
    entities: { add: vi.fn(), remove: vi.fn() },
    scene: {
      requestRender: vi.fn(),
      skyAtmosphere: { show: false },
      fog: { enabled: false, renderable: false },
      verticalExaggeration: 0,
      screenSpaceCameraController: { zoomFactor: 5 },
      globe: { showGroundAtmosphere: false, tileLoadProgressEvent: event() },
      canvas: document.createElement('canvas'),
    },
  };
}

const memoryStorage = () => {
  const items = new Map<string, string>();
  return {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  };
};

const cameraCalls: string[] = [];
// The camera view moves a real CesiumJS camera; here it only notes its calls.
const recordingCameraView = () => ({
  resetToGlobalView: () => cameraCalls.push('resetToGlobalView'),
  applyCameraKeyframe: () => cameraCalls.push('applyCameraKeyframe'),
  updateCameraReadout: () => {},
});

function compose(overrides: Partial<CompositionOptions> = {}) {
  const viewer = fakeViewer();
  let result: ReturnType<typeof composeStudio> = null;
  act(() => {
    result = composeStudio({
      createViewer: () => viewer as never,
      storage: memoryStorage(),
      invoke: () => Promise.reject(new Error('no back end in unit tests')),
      factories: { cameraView: recordingCameraView },
      ...overrides,
    });
  });
  return { result: result!, viewer };
}

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>';
  cameraCalls.length = 0;
});

describe('composition root', () => {
  it('creates every controller once, in the fixed order, without any of them calling a dependency while being created', () => {
    const { result } = compose({ boot: false });
    expect(result.order).toEqual(CONTROLLER_ORDER);
    expect(new Set(result.order).size).toBe(49);
    expect(result.violations).toEqual([]);
    expect(CONTROLLER_ORDER.slice(0, 3)).toEqual(['projectHeaderController', 'overlayRenderer', 'audioRuntime']);
    expect(CONTROLLER_ORDER.slice(-2)).toEqual(['appearanceController', 'globalInputController']);
    expect(CONTROLLER_ORDER.indexOf('previewCanvasController')).toBe(14);
    expect(CONTROLLER_ORDER.indexOf('projectController')).toBe(26);
  });

  it('notices a controller that calls its dependencies while it is being created', () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const eager = (deps: { setStatus(text: string): void }) => {
      deps.setStatus('too early');
      return { renderInspector() {} };
    };
    const { result } = compose({ boot: false, factories: { cameraView: recordingCameraView, inspectorController: eager } });
    expect(result.violations).toEqual(['inspectorController called setStatus of its dependencies while being created']);
    expect(errors).toHaveBeenCalledOnce();
  });

  it('boots to the open project hub with the header ready and the camera at the global view', async () => {
    const { viewer } = compose();
    const state = getStudioState();
    expect(state.ui.openPanels.projectHubModal).toBe(true);
    expect(state.ui.projectHeaderState).toBe('ready');
    expect(cameraCalls).toEqual(['resetToGlobalView']);
    expect(document.documentElement.getAttribute('data-theme')).toBe('carbon');
    expect(viewer.scene.verticalExaggeration).toBe(1);
    expect([viewer.scene.fog.enabled, viewer.scene.globe.showGroundAtmosphere]).toEqual([true, true]);
    expect(state.ui.authenticated).toBe(false);
  });

  it('stops with "Missing #app root" when the page has no app element', () => {
    document.body.innerHTML = '';
    expect(() => composeStudio({ createViewer: () => fakeViewer() as never })).toThrow('Missing #app root');
  });

  it('leaves a visible message when the globe cannot be created, and creates no controllers', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { result } = compose({
      createViewer: () => {
        throw new Error('WebGL is not available');
      },
    });
    expect(result).toBeNull();
    expect(document.querySelector('[role=alert]')?.textContent).toBe('The globe cannot be shown: WebGL is not available');
  });
});
