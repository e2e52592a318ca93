// The studio command table that React components call: each entry forwards to
// the controller or root operation that owns it, looked up when it is called.
import type { StudioCommands } from '../studio-commands';
import type { RootState } from './rootState';

export interface StudioCommandSources {
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  c: Record<string, any>;
  root: RootState;
  setStatus(text: string): void;
  setPanelOpen(name: string, open: boolean): void;
  markProjectChanged(label?: string): void;
  applyAtmosphere(): void;
  applyLanguage(): void;
  applyTheme(theme?: string): void;
  setTerrainEnabled(on: boolean): Promise<void>;
  setTerrainExaggeration(value: number): void;
  undoTimelineEdit(): void;
  redoTimelineEdit(): void;
}

export function buildStudioCommands(s: StudioCommandSources): StudioCommands {
  const { c, root } = s;
  const settings = () => c.projectSettingsController;
  const sources = () => c.sceneSourcesController;
  const notYet = (what: string) => () => s.setStatus(`${what} is not available yet`);
  const terrain = root.terrainService;
  return {
    addScreenChartClip: notYet('Screen charts'),
    addScreenTableClip: notYet('Screen tables'),
    addScreenTextClip: notYet('Screen text'),
    addSubtitleClip: notYet('Subtitles'),
    importSubtitleCues: notYet('Subtitle import'),
    generateSubtitleNarration: async () => {
      throw new Error('Narration is not available yet');
    },
    openPanel: (name) => s.setPanelOpen(name, true),
    closePanel: (name) => s.setPanelOpen(name, false),
    duplicateSelectedTimelineClip: () => c.timelineTrackController.duplicateSelectedTimelineClip(),
    generateFollowPathCameraFromSelection: () => c.inspectorController.generateFollowPathCamera(),
    redoTimelineEdit: s.redoTimelineEdit,
    undoTimelineEdit: s.undoTimelineEdit,
    selectScreenClip: notYet('Screen elements'),
    setAtmosphereEnabled: (enabled) => {
      root.setSetting('atmosphereEnabled', enabled);
      s.applyAtmosphere();
      s.markProjectChanged('Atmosphere changed');
    },
    setBuildingsEnabled: (enabled) => sources().enableBuildings(enabled),
    setImagerySaturationPercent: (percent) => settings().applyImagerySaturationPercent(percent),
    setImagerySource: (id) => settings().applyImagerySource(id),
    setCesiumIonToken: (token) => void (terrain.tokens['cesium-world-terrain'] = token),
    setCesiumIonImageryAssetId: (id) => void (terrain.ionImageryAssetId = id),
    setGeovisEarthToken: (token) => void (terrain.tokens['geovisearth-terrain'] = token),
    applyImageryService: () => sources().setBaseImagerySource(root.vars.activeImagerySource, false),
    setMapStyle: (style) => settings().applyMapStyleValue(style),
    setLanguage: (language) => settings().applyLanguageValue(language),
    setPlaceLabelsEnabled: (enabled) => sources().enablePlaceLabels(enabled),
    setPlaceLabelsSource: (id) => sources().setPlaceLabelsSource(id),
    setProjectDurationSeconds: (seconds) => settings().applyProjectDurationSeconds(seconds),
    setStatus: s.setStatus,
    splitSelectedTimelineClip: () => c.timelineTrackController.splitSelectedTimelineClip(),
    updateScreenClipTransform: notYet('Screen elements'),
    setTerrainEnabled: (enabled) => s.setTerrainEnabled(enabled),
    setTerrainExaggeration: (value) => settings().applyTerrainExaggerationValue(value),
    setTerrainSource: async (id) => void (terrain.source = id as typeof terrain.source),
    setTerrainServiceUrl: (url) => void (terrain.customUrl = url),
    setTerrainAccessToken: (token) => void (terrain.tokens[terrain.source] = token),
    applyTerrainService: () => s.setTerrainEnabled(root.vars.terrainEnabled),
    setTheme: (theme) => settings().applyThemeValue(theme),
    setVectorPlaceLabelSize: (size) => settings().applyVectorPlaceLabelSizeValue(size),
    setVectorPlaceLabelsEnabled: (enabled) => c.vectorPlaceLabelController.enableVectorPlaceLabels(enabled),
  };
}
