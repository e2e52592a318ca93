import { act } from 'react';
import type * as CesiumTypes from 'cesium';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../kit/test-render';
import { TERRAIN_SERVICE_STORAGE_KEY } from '../../scene/globe/terrainServiceSettings';
import type { CredentialStore } from '../../kit/settings/credentialStore';
import { getStudioState, subscribeStudioState } from '../../kit/store';
import { getStudioCommands } from '../../kit/studio-commands';
import { getSurfaceSlot } from '../../kit/surface-slots';
import { createCommandClient } from '../../bridge';

// Composing the whole studio in jsdom takes seconds when the machine is busy.
vi.setConfig({ testTimeout: 60_000 });
import { composeStudio, type CompositionOptions } from './compositionRoot';
import { CONTROLLER_ORDER } from './controllerOrder';
import { cameraView, type CameraViewDeps } from '../../scene/camera/cameraView';
import { sceneSourcesController, type SceneSourcesDeps } from '../../scene/globe/sceneSources';
import { createFakeCesium } from '../../scene/testing/fakeCesium';
import { ACTION_TOOL_NAMES } from '../../assistant/actions/actionToolSchemas';

// What the root and the boot touch of the viewer, without WebGL.
function fakeViewer() {
  const event = () => ({ addEventListener: vi.fn() });
  return {
    canvas: document.createElement('canvas'),
    resize: vi.fn(),
    clock: { onTick: event() },
    camera: {
      positionWC: { x: 0, y: 0, z: 0 },
      directionWC: { x: 0, y: 0, z: -1 },
      upWC: { x: 0, y: 1, z: 0 },
      moveEnd: { addEventListener: vi.fn(() => () => undefined) },
      // A flight stays under way until cancelled, as a real one does for a while;
      // cancelling it calls its cancel callback, as CesiumJS does.
      flying: null as { cancel?(): void } | null,
      views: [] as unknown[],
      flyTo(flight: { cancel?(): void }) {
        this.cancelFlight();
        this.flying = flight;
      },
      cancelFlight: vi.fn(function (this: { flying: { cancel?(): void } | null }) {
        const flight = this.flying;
        this.flying = null;
        flight?.cancel?.();
      }),
      setView(view: unknown) {
        this.views.push(structuredClone(view));
      },
    },
    entities: { add: vi.fn(), remove: vi.fn() },
    scene: {
      requestRender: vi.fn(),
      postUpdate: { addEventListener: vi.fn(() => () => undefined) },
      skyAtmosphere: { show: false },
      fog: { enabled: false, renderable: false },
      verticalExaggeration: 0,
      screenSpaceCameraController: { zoomFactor: 5 },
      globe: { showGroundAtmosphere: false, tileLoadProgressEvent: event() },
      canvas: document.createElement('canvas'),
    },
  };
}
type FakeViewer = ReturnType<typeof fakeViewer>;

// The root's option asks for a whole CesiumJS viewer; the fake passes for one
// by carrying what the root and the boot reach (checked here, not asserted).
function passesForViewer(fake: FakeViewer): fake is FakeViewer & CesiumTypes.Viewer {
  return fake.scene.canvas instanceof HTMLCanvasElement && typeof fake.scene.requestRender === 'function' && 'positionWC' in fake.camera;
}

function viewerFactory(fake: FakeViewer = fakeViewer()): () => CesiumTypes.Viewer {
  if (!passesForViewer(fake)) throw new Error('The fake viewer lacks what the root reaches');
  return () => fake;
}

const memoryStorage = () => {
  const items = new Map<string, string>();
  return {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  };
};

/**
 * A back end that answers opens with the JSON given for each path, through the
 * real command client; every other call fails, as in the other unit tests.
 */
function backEndOpening(answers: Record<string, unknown>) {
  const fetch: typeof globalThis.fetch = async (_input, init) => {
    const args: unknown = JSON.parse(String(init?.body ?? '{}'));
    const path = typeof args === 'object' && args !== null && 'path' in args ? String(args.path) : '';
    return Object.hasOwn(answers, path) ? new Response(JSON.stringify(answers[path])) : new Response('no back end in unit tests', { status: 500 });
  };
  return createCommandClient(() => ({ fetch, location: { protocol: 'http:', origin: 'http://127.0.0.1:4173' } })).invokeCommand;
}

const cameraCalls: string[] = [];
// The camera view moves a real CesiumJS camera; here it only notes its calls.
const recordingCameraView = (deps: CameraViewDeps) => ({
  ...cameraView(deps),
  resetToGlobalView: () => void cameraCalls.push('resetToGlobalView'),
  applyCameraKeyframe: () => void cameraCalls.push('applyCameraKeyframe'),
  updateCameraReadout: () => {},
});

// The scene sources reach outside services; here they note their calls and
// read the tokens the root hands them when they are called.
const sourceCalls: string[] = [];
let sourceDeps: SceneSourcesDeps | null = null;
const recordingSceneSources = (deps: SceneSourcesDeps) => {
  sourceDeps = deps;
  const note = (name: string) => async (...args: unknown[]) => void sourceCalls.push(`${name}(${args.join(',')})`);
  return {
    ...sceneSourcesController(deps),
    initializeSceneSources: async () => {
      sourceCalls.push(`initializeSceneSources:${deps.getTerrainSource()}:${deps.getCesiumIonToken()}`);
    },
    setBaseImagerySource: note('setBaseImagerySource'),
    enableTerrain: note('enableTerrain'),
    enableBuildings: note('enableBuildings'),
    enablePlaceLabels: note('enablePlaceLabels'),
    setPlaceLabelsSource: note('setPlaceLabelsSource'),
    applyImagerySaturation: () => undefined,
    applyMapStyle: () => undefined,
    getOsmBuildings: () => null,
  };
};

/** A credential store that keeps its entries "across sessions", as the keyring does. */
function keyringDouble(entries: Record<string, string> = {}): CredentialStore & { entries: Map<string, string> } {
  const stored = new Map(Object.entries(entries));
  return {
    persistent: true,
    entries: stored,
    get: async (name) => stored.get(name) ?? '',
    set: async (name, secret) => void (secret ? stored.set(name, secret) : stored.delete(name)),
    delete: async (name) => void stored.delete(name),
  };
}

function compose(overrides: Partial<CompositionOptions> = {}) {
  const viewer = fakeViewer();
  let result: ReturnType<typeof composeStudio> = null;
  act(() => {
    result = composeStudio({
      createViewer: viewerFactory(viewer),
      storage: memoryStorage(),
      credentials: keyringDouble(),
      invoke: () => Promise.reject(new Error('no back end in unit tests')),
      ...overrides,
      factories: { cameraView: recordingCameraView, sceneSourcesController: recordingSceneSources, ...overrides.factories },
    });
  });
  return { result: result!, viewer };
}

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>';
  cameraCalls.length = 0;
  sourceCalls.length = 0;
  sourceDeps = null;
});

describe('composition root', () => {
  it('creates every controller once, in the fixed order', () => {
    const { result } = compose({ boot: false });
    expect(result.order).toEqual(CONTROLLER_ORDER);
    expect(new Set(result.order).size).toBe(53);
    expect(CONTROLLER_ORDER.slice(0, 3)).toEqual(['projectHeaderController', 'overlayRenderer', 'audioRuntime']);
    expect(CONTROLLER_ORDER.slice(-2)).toEqual(['appearanceController', 'globalInputController']);
    expect(CONTROLLER_ORDER.indexOf('previewCanvasController')).toBe(14);
    expect(CONTROLLER_ORDER.indexOf('projectController')).toBe(26);
  });

  it('registers the action tools first, then the production, camera and editing commands in their fixed order, the storyboard compiler last', () => {
    const { result } = compose({ boot: false });
    const ids = result.controllers.editorCommandRegistry.list().map((command) => command.id);
    expect(ids).toHaveLength(54);
    expect(ids.slice(0, 16)).toEqual([...ACTION_TOOL_NAMES]);
    const production = ['production_define_brief', 'production_define_storyboard', 'production_set_asset_manifest', 'production_set_stage', 'production_review_project'];
    const camera = ['camera_create_shot', 'camera_delete_shot', 'camera_inspect_shots'];
    expect(ids.slice(-38, -30)).toEqual([...production, ...camera]);
    expect(ids.slice(-30, -1)).toHaveLength(29);
    expect(ids.slice(-30, -1)).toEqual(expect.arrayContaining(['production_build_narration', 'production_add_background_music']));
    expect(ids.at(-1)).toBe('production_compile_storyboard');
  });

  it('stops with the name of a controller that is reached before it is created', () => {
    // The camera view calls a dependency while it is being created; that
    // dependency reaches the scene runtime, which comes later in the order.
    const eager = (deps: CameraViewDeps) => {
      deps.updateSceneEffects(0);
      return recordingCameraView(deps);
    };
    expect(() => compose({ boot: false, factories: { cameraView: eager } })).toThrow('sceneRuntime is used before it is created');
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
    // The studio's commands exist by the time the hub shows: its close button works.
    const close = document.querySelector<HTMLButtonElement>('#projectHubModal .modal-close');
    expect(close).not.toBeNull();
    act(() => close!.click());
    expect(getStudioState().ui.openPanels.projectHubModal).toBe(false);
  });

  it('stops with "Missing #app root" when the page has no app element', () => {
    document.body.innerHTML = '';
    expect(() => composeStudio({ createViewer: viewerFactory() })).toThrow('Missing #app root');
  });
});

describe('map services in the studio', () => {
  it('reads the stored tokens from the keyring before the scene sources load, and keeps local storage free of them', async () => {
    const storage = memoryStorage();
    // A record an older build wrote, token included.
    storage.setItem(TERRAIN_SERVICE_STORAGE_KEY, JSON.stringify({ source: 'maptiler-terrain', tokens: { 'maptiler-terrain': 'old-key' } }));
    const credentials = keyringDouble({ 'imagery.cesiumIonToken': 'ion-token' });
    compose({ storage, credentials });
    await vi.waitFor(() => expect(sourceCalls[0]).toBe('initializeSceneSources:maptiler-terrain:ion-token'));
    expect(sourceDeps!.getTerrainAccessToken()).toBe('old-key');
    expect(credentials.entries.get('terrain.accessToken.maptiler-terrain')).toBe('old-key');
    expect(storage.getItem(TERRAIN_SERVICE_STORAGE_KEY)).not.toContain('old-key');
    expect(getStudioState().preferences).toMatchObject({ terrainSource: 'maptiler-terrain', terrainAccessToken: 'old-key', cesiumIonToken: 'ion-token' });
  });

  it('loads the scene sources without the keyring\'s tokens when it does not answer in time', async () => {
    const silent: CredentialStore = { ...keyringDouble(), get: () => new Promise<string>(() => {}) };
    compose({ credentials: silent, tokenWaitMs: 20 });
    await vi.waitFor(() => expect(sourceCalls[0]).toBe('initializeSceneSources:arcgis-world-elevation:'));
  });

  it('routes the drawer\'s token and address fields through the credential store and the scene settings', async () => {
    const storage = memoryStorage();
    const credentials = keyringDouble();
    compose({ storage, credentials });
    await vi.waitFor(() => expect(sourceCalls.length).toBeGreaterThan(0));
    const commands = getStudioCommands();
    await commands.setTerrainSource('geovisearth-terrain');
    await commands.setTerrainAccessToken('geo-token');
    await commands.setCesiumIonToken('ion-token');
    await commands.setTerrainServiceUrl('https://tiles.invalid/{token}/');
    await vi.waitFor(() => expect(credentials.entries.get('imagery.cesiumIonToken')).toBe('ion-token'));
    expect(credentials.entries.get('imagery.geovisEarthToken')).toBe('geo-token');
    expect(sourceDeps!.getGeovisEarthToken()).toBe('geo-token');
    expect(sourceDeps!.getTerrainSource()).toBe('geovisearth-terrain');
    const record = storage.getItem(TERRAIN_SERVICE_STORAGE_KEY) ?? '';
    expect(record).toContain('https://tiles.invalid/{token}/');
    expect(record).not.toContain('geo-token');
    expect(record).not.toContain('ion-token');
    // Selecting a terrain source while terrain is on loads it.
    expect(sourceCalls).toContain('enableTerrain(true)');
    expect(getStudioState().preferences).toMatchObject({ geovisEarthToken: 'geo-token', terrainAccessToken: 'geo-token' });
  });

  it('sets the ion token as CesiumJS\'s default access token, and clearing it brings back the library\'s own', async () => {
    const ion = { defaultAccessToken: 'LIBRARY-DEFAULT' };
    vi.stubGlobal('Cesium', { Ion: ion });
    compose({ credentials: keyringDouble(), boot: false });
    const commands = getStudioCommands();
    await commands.setCesiumIonToken('  ion-token ');
    expect(ion.defaultAccessToken).toBe('ion-token');
    await commands.setCesiumIonToken('');
    expect(ion.defaultAccessToken).toBe('LIBRARY-DEFAULT');
    vi.unstubAllGlobals();
  });

  it('stores a label source without loading it while the label layer is off, and loads it once on', async () => {
    compose();
    await vi.waitFor(() => expect(sourceCalls.length).toBeGreaterThan(0));
    sourceCalls.length = 0;
    const commands = getStudioCommands();
    await commands.setPlaceLabelsSource('geovisearth-imagery-labels');
    expect(sourceCalls).toEqual([]);
    expect(getStudioState().preferences.placeLabelsSource).toBe('geovisearth-imagery-labels');
    // The switch edits through the editor command, whose schema refuses an unknown source.
    await commands.setPlaceLabelsSource('no-such-source');
    expect(getStudioState().preferences.placeLabelsSource).toBe('geovisearth-imagery-labels');
    expect(getStudioState().ui.statusText).toMatch(/^scene_update_settings: parameters\.placeLabelsSource must be one of /);
    await commands.setPlaceLabelsEnabled(true);
    await commands.applyImageryService();
    expect(sourceCalls).toEqual([
      'enablePlaceLabels(true)',
      'setBaseImagerySource(arcgis-world-imagery,false)',
      'setPlaceLabelsSource(geovisearth-imagery-labels,false)',
    ]);
  });
});

describe('faults found in review', () => {
  const POSE = { lon: 10, lat: 20, height: 3000, heading: 0, pitch: -45, roll: 0 };
  afterEach(() => vi.unstubAllGlobals());
  const posedCameraView = (deps: CameraViewDeps) => ({
    ...recordingCameraView(deps),
    readCameraPose: () => ({ ...POSE }),
    setCameraView: () => {},
  });
  const addedNames = (viewer: ReturnType<typeof fakeViewer>) =>
    viewer.entities.add.mock.calls.map(([entity]) => (entity as { name: string }).name);

  it('redraws the shown camera path when a keyframe is captured or deleted', () => {
    // What the path drawing asks of CesiumJS.
    vi.stubGlobal('Cesium', {
      Cartesian3: { fromDegrees: (lon: number, lat: number, height: number) => ({ lon, lat, height }) },
      PolylineGlowMaterialProperty: class {},
      Color: { fromCssColorString: () => ({ withAlpha: () => ({}) }) },
    });
    const { result, viewer } = compose({ boot: false, factories: { cameraView: posedCameraView } });
    const keys = result.controllers.keyframeController;
    act(() => void keys.captureCurrentCamera());
    act(() => keys.toggleCameraPathPreview());
    viewer.entities.add.mockClear();
    act(() => void keys.captureCurrentCamera());
    expect(addedNames(viewer)).toEqual(['Camera path', 'Camera key 1', 'Camera key 2']);
    viewer.entities.add.mockClear();
    viewer.entities.remove.mockClear();
    act(() => keys.deleteSelectedKeyframe());
    // One key is left: the line and its points are gone, nothing is drawn.
    expect(viewer.entities.remove).toHaveBeenCalledTimes(3);
    expect(viewer.entities.add).not.toHaveBeenCalled();
  });

  it('names the atmosphere switch in the history: "Atmosphere enabled" and "Atmosphere disabled"', async () => {
    compose({ boot: false });
    // The switch edits through the editor command registry, which answers asynchronously.
    await act(async () => getStudioCommands().setAtmosphereEnabled(false));
    expect(getStudioState().ui.statusText).toBe('Atmosphere disabled');
    await act(async () => getStudioCommands().setAtmosphereEnabled(true));
    expect(getStudioState().ui.statusText).toBe('Atmosphere enabled');
  });

  it('changes the duration from the transport bar through the registry: a completed production is reopened, one step to undo', async () => {
    const { result } = compose({ boot: false });
    const production = { id: 'production-1', stage: 'complete', revision: 4, updatedAt: '2026-01-01T00:00:00.000Z' };
    const document = { format: 'skyloom.project', version: 2, name: 'Harbour', settings: { baseProjectDuration: 10 }, production };
    await act(async () => result.controllers.projectController.applyProjectDocument({ path: '/projects/Harbour.skyloom', fileName: 'Harbour.skyloom', name: 'Harbour', document }));
    await act(async () => getStudioCommands().setProjectDurationSeconds(12.34));
    const { project } = getStudioState();
    expect([project.baseDuration, project.production?.stage, project.production?.revision]).toEqual([12.3, 'review', 5]);
    expect(result.controllers.editHistory.describe().undo.at(-1)).toBe('Project duration changed');
    // Every status in order: the autosave of the change before may report in between on a busy machine.
    const statuses: string[] = [];
    const unsubscribe = subscribeStudioState((state) => statuses.push(state.ui.statusText));
    await act(async () => getStudioCommands().setProjectDurationSeconds(Number.NaN));
    unsubscribe();
    expect(getStudioState().project.baseDuration).toBe(12.3);
    expect(statuses).toContain('set_duration: parameters.seconds must be a finite number');
  });

  it('ends the start-up flight at the global view when the project opened during it has no keyframes, at its first keyframe otherwise', async () => {
    // What the camera view and the globe's input ask of CesiumJS.
    const globeInput = { ScreenSpaceEventHandler: class { setInputAction() {} }, ScreenSpaceEventType: {} };
    vi.stubGlobal('Cesium', { ...createFakeCesium().cesium, ...globeInput });
    const flyingCameraView = (deps: CameraViewDeps) => ({ ...cameraView(deps), updateCameraReadout: () => {} });
    const key = { id: 'k1', time: 0, name: 'Harbour', lon: 10, lat: 20, height: 3000, heading: 0, pitch: -45, roll: 0 };
    /** Boots the studio and opens a project while the start-up's flight is still under way. */
    const openDuringFlight = async (keyframes: (typeof key)[]) => {
      const { result, viewer } = compose({ factories: { cameraView: flyingCameraView } });
      expect(viewer.camera.flying).not.toBeNull();
      const document = { format: 'skyloom.project', version: 2, name: 'Harbour', settings: { baseProjectDuration: 10 }, keyframes };
      const file = { path: '/projects/Harbour.skyloom', fileName: 'Harbour.skyloom', name: 'Harbour', document };
      await act(async () => result.controllers.projectController.applyProjectDocument(file));
      expect(viewer.camera.flying).toBeNull();
      return viewer.camera.views;
    };

    expect(await openDuringFlight([])).toEqual([
      { destination: { lon: 104, lat: 35, height: 18_000_000 }, orientation: { heading: 0, pitch: -Math.PI / 2, roll: 0 } },
    ]);
    // The start frame may be set more than once (the card picture sets it again); never the global view.
    const keyView = { destination: { lon: 10, lat: 20, height: 3000 }, orientation: { heading: 0, pitch: -Math.PI / 4, roll: 0 } };
    const views = await openDuringFlight([key]);
    expect(views.length).toBeGreaterThan(0);
    expect(views).toEqual(views.map(() => keyView));
  });

  it('shows the motion controls in the new language after a language switch', async () => {
    compose();
    const labels = () => getSurfaceSlot('cameraMotionControls')?.textContent ?? '';
    await vi.waitFor(() => expect(labels()).toContain('镜头速度'));
    await act(async () => getStudioCommands().setLanguage('en'));
    expect(labels()).toContain('Shot speed');
    expect(labels()).toContain('Easing');
  });
});

describe('the notice that comes with an opened project', () => {
  it('stands over the studio in the back end\'s words until it is dismissed, and goes when the next project brings none', async () => {
    const notice = 'An interrupted save left files in this project\'s folder that cannot be settled here. Delete the hidden ".vrs-" files <b>beside</b> it.';
    const stored = { format: 'skyloom.project', version: 2, name: 'Harbour', settings: { language: 'en', baseProjectDuration: 10 } };
    const { result } = compose({
      boot: false,
      invoke: backEndOpening({
        '/projects/Harbour.skyloom': { path: '/projects/Harbour.skyloom', fileName: 'Harbour.skyloom', name: 'Harbour', notice, document: stored },
        '/projects/Quay.skyloom': { path: '/projects/Quay.skyloom', fileName: 'Quay.skyloom', name: 'Quay', notice: null, document: { ...stored, name: 'Quay' } },
      }),
    });
    const dialog = () => document.getElementById('projectNoticeModal');
    const open = (path: string) => act(async () => void (await result.controllers.projectController.openProject(path)));

    await open('/projects/Harbour.skyloom');
    expect(getStudioState().ui.statusText).toBe('Project opened');
    expect(dialog()?.className).toBe('modal-backdrop open');
    expect(dialog()?.querySelector('[role="alertdialog"]')?.getAttribute('aria-labelledby')).toBe('projectNoticeTitle');
    expect(document.getElementById('projectNoticeTitle')?.textContent).toBe('Before you work on this project');
    // The text as it stands: nothing in it is read as markup.
    expect(document.getElementById('projectNoticeText')?.textContent).toBe(notice);
    expect(document.querySelector('#projectNoticeText b')).toBeNull();
    expect(document.activeElement?.id).toBe('dismissProjectNotice');

    act(() => document.getElementById('dismissProjectNotice')!.click());
    expect(dialog()?.className).toBe('modal-backdrop');
    expect(getStudioState().project.path).toBe('/projects/Harbour.skyloom');

    // Shown again when the project is opened again; gone when the next project brings none.
    await open('/projects/Harbour.skyloom');
    expect(dialog()?.className).toBe('modal-backdrop open');
    await open('/projects/Quay.skyloom');
    expect(getStudioState().project.path).toBe('/projects/Quay.skyloom');
    expect(dialog()?.className).toBe('modal-backdrop');
  });
});
