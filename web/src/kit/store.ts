// The studio store: the one state container the interface renders from.
// It mirrors the editing state that the composition root keeps in its own
// lists; React reads it through a selector hook, controllers call the same
// actions directly. Updates copy only the slices they touch, so an untouched
// slice keeps its identity and listeners may compare slices by reference.

import type { ProjectAsset } from '../model/projectAsset';
import type { ScreenClip } from '../model/screen/screenElements';
import type { CameraKeyframe } from '../model/keyframes';
import { PROJECT_DEFAULTS } from '../model/project/projectDefaults';
import type { ExportSettings, ExportSummary, RenderProgress } from '../model/export/exportTypes';

export type { ExportSettings, ExportSummary, RenderProgress };
import type { EffectClip, OverlayClip, SelectedItem, TimelineClip, TimelineTrack } from '../model/timeline/timelineModel';

export type { SelectedItem };

/** Records owned by other subsystems; the store only holds copies of them. */
export type { ProjectAsset } from '../model/projectAsset';
export type CameraShot = { id: string; [field: string]: unknown };
export type ProductionState = Record<string, unknown>;

export interface ProjectSlice {
  name: string;
  path: string | null;
  baseDuration: number;
  selectedItem: SelectedItem | null;
  production: ProductionState | null;
}

export interface TimelineSlice {
  currentTime: number;
  cameraKeyframes: CameraKeyframe[];
  cameraShots: CameraShot[];
  overlayTracks: TimelineTrack<OverlayClip>[];
  screenTracks: TimelineTrack<ScreenClip>[];
  effectTracks: TimelineTrack<EffectClip>[];
  audioTracks: TimelineTrack<TimelineClip>[];
}

export interface LibrarySlice {
  assets: ProjectAsset[];
  assetQuery: string;
  assetTab: string;
  spatialFilter: string;
  mediaFilter: string;
}

export interface PreferencesSlice {
  theme: string;
  language: string;
  imagerySource: string;
  imagerySaturation: number;
  cesiumIonToken: string;
  cesiumIonImageryAssetId: string;
  geovisEarthToken: string;
  mapStyle: string;
  terrainEnabled: boolean;
  terrainExaggeration: number;
  terrainSource: string;
  terrainServiceUrl: string;
  terrainAccessToken: string;
  vectorPlaceLabelSize: number;
  atmosphereEnabled: boolean;
  placeLabelsEnabled: boolean;
  placeLabelsSource: string;
  vectorPlaceLabelsEnabled: boolean;
}

export interface AudioRecordingState {
  elapsed: number;
  recording: boolean;
}

export type ProjectHeaderState = 'ready' | 'dirty' | 'saving' | 'saved' | 'opening' | 'error';

export interface UiSlice {
  activeCanvasAspectId: string;
  authenticated: boolean;
  rightDockTab: string;
  audioRecording: AudioRecordingState;
  cameraPathVisible: boolean;
  cameraReadout: string;
  timelineHistory: { canUndo: boolean; canRedo: boolean };
  previewing: boolean;
  projectOpening: boolean;
  exporting: boolean;
  exportSettings: ExportSettings;
  exportSummary: ExportSummary;
  renderProgress: RenderProgress;
  projectHeaderState: ProjectHeaderState | string;
  statusText: string;
  /** The back end's notice about the open project, shown in its dialog until dismissed ('' when there is none). */
  projectNotice: string;
  openPanels: Record<string, boolean>;
  /** The open panels in the order they were opened, the latest last: later dialogs lie above earlier ones. */
  panelStack: string[];
}

export interface StudioState {
  project: ProjectSlice;
  timeline: TimelineSlice;
  library: LibrarySlice;
  preferences: PreferencesSlice;
  ui: UiSlice;
}

export type SliceName = keyof StudioState;

export type StudioPatch = {
  [S in SliceName]?: Partial<StudioState[S]>;
};

export type StudioChange = StudioPatch | ((state: StudioState) => StudioState);

export type StudioListener = (next: StudioState, previous: StudioState) => void;

const SLICE_NAMES: readonly SliceName[] = ['project', 'timeline', 'library', 'preferences', 'ui'];

export function createInitialStudioState(): StudioState {
  return {
    project: {
      name: 'Untitled Earth Project',
      path: null,
      baseDuration: 10,
      selectedItem: null,
      production: null,
    },
    timeline: {
      currentTime: 0,
      cameraKeyframes: [],
      cameraShots: [],
      overlayTracks: [],
      screenTracks: [],
      effectTracks: [],
      audioTracks: [],
    },
    library: {
      assets: [],
      assetQuery: '',
      assetTab: 'spatial',
      spatialFilter: 'all',
      mediaFilter: 'all',
    },
    preferences: {
      theme: PROJECT_DEFAULTS.activeTheme,
      language: PROJECT_DEFAULTS.activeLanguage,
      imagerySource: PROJECT_DEFAULTS.activeImagerySource,
      imagerySaturation: PROJECT_DEFAULTS.imagerySaturation,
      cesiumIonToken: '',
      cesiumIonImageryAssetId: '2',
      geovisEarthToken: '',
      mapStyle: PROJECT_DEFAULTS.mapStyle,
      terrainEnabled: PROJECT_DEFAULTS.terrainEnabled,
      terrainExaggeration: PROJECT_DEFAULTS.terrainExaggeration,
      terrainSource: 'arcgis-world-elevation',
      terrainServiceUrl: '',
      terrainAccessToken: '',
      vectorPlaceLabelSize: PROJECT_DEFAULTS.vectorPlaceLabelSize,
      atmosphereEnabled: PROJECT_DEFAULTS.atmosphereEnabled,
      placeLabelsEnabled: PROJECT_DEFAULTS.placeLabelsEnabled,
      placeLabelsSource: PROJECT_DEFAULTS.placeLabelsSource,
      vectorPlaceLabelsEnabled: PROJECT_DEFAULTS.vectorPlaceLabelsEnabled,
    },
    ui: {
      activeCanvasAspectId: PROJECT_DEFAULTS.activeCanvasAspectId,
      authenticated: false,
      rightDockTab: 'inspector',
      audioRecording: { elapsed: 0, recording: false },
      cameraPathVisible: false,
      cameraReadout: '--',
      timelineHistory: { canUndo: false, canRedo: false },
      previewing: false,
      projectOpening: false,
      exporting: false,
      exportSettings: {
        resolution: '2560x1440',
        fps: 30,
        format: 'mp4-h264',
        frameFormat: 'jpeg',
        outputPath: '',
      },
      exportSummary: { durationLabel: '10s', keyframeCount: 0 },
      renderProgress: { detail: 'Sampling camera path', progress: 0, title: 'Preparing timeline' },
      projectHeaderState: 'ready',
      statusText: 'Ready',
      projectNotice: '',
      openPanels: {},
      panelStack: [],
    },
  };
}

/** Lays a patch over a state record, sharing every slice the patch leaves alone. */
export function mergeStudioPatch(previous: StudioState, patch: StudioPatch): StudioState {
  const next = { ...previous, ...patch } as StudioState;
  for (const slice of SLICE_NAMES) {
    const part = patch[slice];
    (next as unknown as Record<string, unknown>)[slice] = part
      ? { ...previous[slice], ...part }
      : previous[slice];
  }
  // openPanels merges one level deeper; without it in the patch the map is
  // shared. The stack follows every panel the patch opens or closes.
  if (patch.ui?.openPanels) {
    next.ui.openPanels = { ...previous.ui.openPanels, ...patch.ui.openPanels };
    next.ui.panelStack = Object.entries(patch.ui.openPanels).reduce(
      (stack, [name, open]) => stackPanel(stack, name, open === true),
      previous.ui.panelStack,
    );
  } else if (patch.ui) {
    next.ui.openPanels = previous.ui.openPanels;
  }
  return next;
}

/**
 * The open panels after one opens or closes: an opened panel goes on top, even
 * when it was open already (it was asked for again), and a closed one leaves.
 */
export function stackPanel(stack: readonly string[], name: string, open: boolean): string[] {
  const rest = stack.filter((entry) => entry !== name);
  return open ? [...rest, name] : rest;
}

export interface StudioStore {
  getState(): StudioState;
  update(change: StudioChange): void;
  subscribe(listener: StudioListener): () => void;
}

export function createStudioStore(initial: StudioState = createInitialStudioState()): StudioStore {
  let state = initial;
  // A Set keeps insertion order and holds a function once.
  const listeners = new Set<StudioListener>();
  return {
    getState: () => state,
    update(change) {
      const previous = state;
      const next = typeof change === 'function' ? change(previous) : mergeStudioPatch(previous, change);
      if (next === previous) return;
      state = next;
      for (const listener of [...listeners]) listener(next, previous);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

export function createStudioActions(store: StudioStore) {
  const update = store.update;
  const updateUi = (change: (ui: UiSlice) => UiSlice) =>
    update((state) => ({ ...state, ui: change(state.ui) }));
  return {
    setProjectName: (name: string) => update({ project: { name } }),
    setProjectPath: (path: string | null) => update({ project: { path } }),
    setBaseDuration: (baseDuration: number) => update({ project: { baseDuration } }),
    setSelection: (selectedItem: SelectedItem | null) => update({ project: { selectedItem } }),
    setProduction: (production: ProductionState | null) => update({ project: { production } }),
    setCurrentTime: (currentTime: number) => update({ timeline: { currentTime } }),
    setTimeline: (timeline: Partial<TimelineSlice>) => update({ timeline }),
    setAssets: (assets: ProjectAsset[]) => update({ library: { assets } }),
    setAssetQuery: (assetQuery: string) => update({ library: { assetQuery } }),
    setAssetTab: (assetTab: string) => update({ library: { assetTab } }),
    setSpatialFilter: (spatialFilter: string) => update({ library: { spatialFilter } }),
    setMediaFilter: (mediaFilter: string) => update({ library: { mediaFilter } }),
    setPreferences: (preferences: Partial<PreferencesSlice>) => update({ preferences }),
    setPreviewing: (previewing: boolean) => update({ ui: { previewing } }),
    setProjectOpening: (projectOpening: boolean) => update({ ui: { projectOpening } }),
    setCameraPathVisible: (cameraPathVisible: boolean) => update({ ui: { cameraPathVisible } }),
    setCameraReadout: (cameraReadout: string) => update({ ui: { cameraReadout } }),
    setTimelineHistoryAvailability: (canUndo: boolean, canRedo: boolean) =>
      update({ ui: { timelineHistory: { canUndo, canRedo } } }),
    setExporting: (exporting: boolean) => update({ ui: { exporting } }),
    setExportSettings: (patch: Partial<ExportSettings>) =>
      updateUi((ui) => {
        const exportSettings = { ...ui.exportSettings, ...patch };
        if (exportSettings.format === 'png-sequence') exportSettings.frameFormat = 'png';
        return { ...ui, exportSettings };
      }),
    setExportSummary: (exportSummary: ExportSummary) => update({ ui: { exportSummary } }),
    setRenderProgress: (renderProgress: RenderProgress) => update({ ui: { renderProgress } }),
    setAudioRecording: (audioRecording: AudioRecordingState) => update({ ui: { audioRecording } }),
    setActiveCanvasAspectId: (activeCanvasAspectId: string) => update({ ui: { activeCanvasAspectId } }),
    setAuthenticated: (authenticated: boolean) =>
      updateUi((ui) => ({
        ...ui,
        authenticated,
        rightDockTab: authenticated ? ui.rightDockTab : 'inspector',
      })),
    setRightDockTab: (rightDockTab: string) => update({ ui: { rightDockTab } }),
    setProjectHeaderState: (projectHeaderState: ProjectHeaderState | string) =>
      update({ ui: { projectHeaderState } }),
    setStatusText: (statusText: string) => update({ ui: { statusText } }),
    setProjectNotice: (projectNotice: string) => update({ ui: { projectNotice } }),
    setPanelOpen: (name: string, open: boolean) => update({ ui: { openPanels: { [name]: open } } }),
  };
}

export type StudioActions = ReturnType<typeof createStudioActions>;

// The page's one store, created when this module is evaluated.
const studioStore = createStudioStore();

export const getStudioState = studioStore.getState;
export const updateStudioState = studioStore.update;
export const subscribeStudioState = studioStore.subscribe;
export const studioActions: StudioActions = createStudioActions(studioStore);
