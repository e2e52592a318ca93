// The composition root's own state: the editing lists, the id counters, the
// project's name, path and flags, and the scene settings, with the setters that
// keep each mirrored value and the studio store in step.
import type { KeyValueStorage } from '../../model/project/projectTypes';
import { defaultAudioTrack, defaultOverlayTrack, NEW_PROJECT_COUNTERS, UNTITLED_PROJECT_NAME } from '../../model/project/projectDocument';
import type { ProjectState } from '../project/projectController';
import { runtimeState, type RuntimeState } from '../project/runtimeState';
import { PROJECT_DEFAULTS } from '../../model/project/projectDefaults';
import type { SelectedItem } from '../../model/timeline/timelineModel';
import type { StudioLists } from '../../kit/studioLists';
import type { ProductionState } from '../../kit/store';
import { createTerrainServiceState, type TerrainServiceState } from '../../scene/globe/terrainServiceSettings';
import type { CredentialStore } from '../../kit/settings/credentialStore';
import type { PreferencesSlice, StudioActions } from '../../kit/store';

export interface RootVariables {
  currentTimelineTime: number;
  selectedItem: SelectedItem | null;
  baseProjectDuration: number;
  currentProjectName: string;
  currentProjectPath: string | null;
  currentProjectThumbnailDataUrl?: string;
  production?: ProductionState;
  autoSaveTimer?: ReturnType<typeof setTimeout>;
  isApplyingProject: boolean;
  activeTheme: string;
  activeLanguage: string;
  atmosphereEnabled: boolean;
  placeLabelsEnabled: boolean;
  placeLabelsSource: string;
  vectorPlaceLabelsEnabled: boolean;
  vectorPlaceLabelSize: number;
  activeImagerySource: string;
  imagerySaturation: number;
  mapStyle: string;
  terrainEnabled: boolean;
  terrainExaggeration: number;
}

export function initialRootVariables(): RootVariables {
  const { activeCanvasAspectId: _aspect, ...defaults } = PROJECT_DEFAULTS;
  return {
    ...defaults,
    currentTimelineTime: 0,
    selectedItem: null,
    currentProjectName: UNTITLED_PROJECT_NAME,
    currentProjectPath: null,
    isApplyingProject: false,
  };
}

export function initialEditingLists(): StudioLists {
  return {
    keyframes: [],
    cameraShots: [],
    assets: [],
    overlayTracks: [defaultOverlayTrack()],
    screenTracks: [],
    effectTracks: [],
    audioTracks: [defaultAudioTrack()],
  };
}

/** Which store preference mirrors which root variable. */
const PREFERENCE_OF = {
  activeTheme: 'theme',
  activeLanguage: 'language',
  atmosphereEnabled: 'atmosphereEnabled',
  activeImagerySource: 'imagerySource',
  imagerySaturation: 'imagerySaturation',
  mapStyle: 'mapStyle',
  terrainExaggeration: 'terrainExaggeration',
  terrainEnabled: 'terrainEnabled',
  vectorPlaceLabelSize: 'vectorPlaceLabelSize',
  placeLabelsEnabled: 'placeLabelsEnabled',
  placeLabelsSource: 'placeLabelsSource',
  vectorPlaceLabelsEnabled: 'vectorPlaceLabelsEnabled',
} as const satisfies Partial<Record<keyof RootVariables, keyof PreferencesSlice>>;

export type MirroredSetting = keyof typeof PREFERENCE_OF;

/** CesiumJS's default access token: the stored ion token, or the library's own. */
function setIonDefaultAccessToken(token: string): void {
  if (typeof Cesium !== 'undefined' && Cesium.Ion) Cesium.Ion.defaultAccessToken = token;
}

/** The library's own default token, taken before the studio sets its own. */
const libraryDefaultAccessToken = (): string => (typeof Cesium !== 'undefined' && Cesium.Ion ? Cesium.Ion.defaultAccessToken : '');

export function createRootState(
  actions: StudioActions,
  storage: KeyValueStorage | null,
  credentials?: CredentialStore,
) {
  const vars = initialRootVariables();
  const lists = initialEditingLists();
  const counters = { ...NEW_PROJECT_COUNTERS };
  const runtime: RuntimeState = runtimeState();
  // The map services' device settings; their tokens live in the credential store.
  const terrainService: TerrainServiceState = createTerrainServiceState({
    storage,
    credentials,
    setPreferences: (patch) => actions.setPreferences(patch),
    setDefaultAccessToken: setIonDefaultAccessToken,
    builtInDefaultAccessToken: libraryDefaultAccessToken(),
  });

  const setSetting = <K extends MirroredSetting>(key: K, value: RootVariables[K]) => {
    vars[key] = value;
    actions.setPreferences({ [PREFERENCE_OF[key]]: value } as Partial<PreferencesSlice>);
  };
  const setCurrentTimelineTime = (seconds: number) => {
    vars.currentTimelineTime = seconds;
    // During an export the store's playhead stays where it was.
    if (!runtime.exporting) actions.setCurrentTime(seconds);
  };
  const setSelectedItem = (item: SelectedItem | null | undefined) => {
    vars.selectedItem = item ?? null;
    actions.setSelection(item ?? null);
  };
  const setBaseProjectDuration = (seconds: number) => {
    vars.baseProjectDuration = seconds;
    actions.setBaseDuration(seconds);
  };
  const setActiveAspectId = (id: string) => {
    runtime.activeCanvasAspectId = id;
    actions.setActiveCanvasAspectId(id);
  };

  /** The facade through which the project controller reads and writes this state. */
  const facade = {} as ProjectState;
  const define = (key: string, get: () => unknown, set: (value: never) => void) =>
    Object.defineProperty(facade, key, { get, set, enumerable: true });
  define('activeCanvasAspectId', () => runtime.activeCanvasAspectId, setActiveAspectId);
  for (const key of Object.keys(PREFERENCE_OF) as MirroredSetting[]) {
    define(key, () => vars[key], (value) => setSetting(key, value));
  }
  define('baseProjectDuration', () => vars.baseProjectDuration, setBaseProjectDuration);
  define('currentProjectName', () => vars.currentProjectName, (name: string) => {
    vars.currentProjectName = name;
    actions.setProjectName(name);
  });
  define('currentProjectPath', () => vars.currentProjectPath, (path: string | null) => {
    vars.currentProjectPath = path;
    actions.setProjectPath(path);
  });
  define('currentProjectThumbnailDataUrl', () => vars.currentProjectThumbnailDataUrl, (url: string | undefined) => {
    vars.currentProjectThumbnailDataUrl = url;
  });
  define('currentTimelineTime', () => vars.currentTimelineTime, setCurrentTimelineTime);
  define('selectedItem', () => vars.selectedItem, setSelectedItem);
  define('production', () => vars.production, (production: ProductionState | undefined) => {
    vars.production = production;
    actions.setProduction(production ?? null);
  });
  for (const key of Object.keys(counters) as (keyof typeof counters)[]) {
    define(key, () => counters[key], (value: number) => void (counters[key] = value));
  }
  define('autoSaveTimer', () => vars.autoSaveTimer, (timer: ReturnType<typeof setTimeout> | undefined) => {
    vars.autoSaveTimer = timer;
  });
  define('isApplyingProject', () => vars.isApplyingProject, (flag: boolean) => void (vars.isApplyingProject = flag));

  /** An id factory: the counter's value, then the counter moves on. */
  const nextId = (counter: keyof typeof counters) => () => counters[counter]++;

  return {
    vars,
    lists,
    counters,
    runtime,
    terrainService,
    facade,
    setSetting,
    setCurrentTimelineTime,
    setSelectedItem,
    setBaseProjectDuration,
    setActiveAspectId,
    nextId,
  };
}

export type RootState = ReturnType<typeof createRootState>;
