// The studio command table that React components call: each entry forwards to
// the controller or root operation that owns it, looked up when it is called.
import { normalizePlaceLabelsSource } from '../../scene/globe/sceneSources';
import type { StudioCommands } from '../studio-commands';
import type { Controllers } from './controllerRecord';
import type { RootOperations } from './rootOperations';
import type { RootState } from './rootState';
import type { ScreenClipCommands } from '../../media/screen/screenClipCommands';

export interface StudioCommandSources {
  c: Controllers;
  root: RootState;
  screenClips: ScreenClipCommands;
  ops: RootOperations;
}

export function buildStudioCommands({ c, root, ops: s, screenClips }: StudioCommandSources): StudioCommands {
  const settings = () => c.projectSettingsController;
  const terrain = root.terrainService;
  const { sources } = s;
  const onOff = (flag: boolean, what: string) => `${what} ${flag ? 'enabled' : 'disabled'}`;
  return {
    addScreenChartClip: () => void c.timelineTrackController.addScreenChartClip(),
    addScreenTableClip: () => void c.timelineTrackController.addScreenTableClip(),
    addScreenTextClip: () => void c.timelineTrackController.addScreenTextClip(),
    addSubtitleClip: () => void c.timelineTrackController.addSubtitleClip(),
    importSubtitleCues: (cues) => screenClips.importSubtitleCues(cues),
    generateSubtitleNarration: async () => {
      throw new Error('Narration is not available yet');
    },
    openPanel: (name) => s.setPanelOpen(name, true),
    closePanel: (name) => s.setPanelOpen(name, false),
    duplicateSelectedTimelineClip: () => c.timelineTrackController.duplicateSelectedTimelineClip(),
    generateFollowPathCameraFromSelection: () => c.inspectorController.generateFollowPathCamera(),
    redoTimelineEdit: s.redoTimelineEdit,
    undoTimelineEdit: s.undoTimelineEdit,
    selectScreenClip: (id) => screenClips.selectScreenClip(id),
    setAtmosphereEnabled: (enabled) => {
      root.setSetting('atmosphereEnabled', enabled);
      s.applyAtmosphere();
      s.markProjectChanged(onOff(enabled, 'Atmosphere'));
    },
    setBuildingsEnabled: (enabled) => c.sceneSourcesController.enableBuildings(enabled),
    setImagerySaturationPercent: (percent) => settings().applyImagerySaturationPercent(percent),
    setImagerySource: (id) => settings().applyImagerySource(id),
    setCesiumIonToken: (token) => terrain.setCesiumIonToken(token),
    setCesiumIonImageryAssetId: (id) => terrain.setCesiumIonImageryAssetId(id),
    setGeovisEarthToken: (token) => terrain.setGeovisEarthToken(token),
    applyImageryService: async () => {
      await sources.setBaseImagerySource(root.vars.activeImagerySource, false);
      if (root.vars.placeLabelsEnabled) await sources.setPlaceLabelsSource(root.vars.placeLabelsSource, false);
    },
    setMapStyle: (style) => settings().applyMapStyleValue(style),
    setLanguage: (language) => settings().applyLanguageValue(language),
    setPlaceLabelsEnabled: async (enabled) => {
      const flag = Boolean(enabled);
      root.setSetting('placeLabelsEnabled', flag);
      await sources.enablePlaceLabels(flag);
      s.markProjectChanged(onOff(flag, 'Place labels'));
    },
    setPlaceLabelsSource: async (id) => {
      const source = normalizePlaceLabelsSource(id);
      root.setSetting('placeLabelsSource', source);
      if (root.vars.placeLabelsEnabled) await sources.setPlaceLabelsSource(source, false);
      s.markProjectChanged('Place label source changed');
    },
    setProjectDurationSeconds: (seconds) => settings().applyProjectDurationSeconds(seconds),
    setStatus: s.setStatus,
    splitSelectedTimelineClip: () => c.timelineTrackController.splitSelectedTimelineClip(),
    updateScreenClipTransform: (id, patch, commit) => screenClips.updateScreenClipTransform(id, patch, commit),
    setTerrainEnabled: async (enabled) => {
      const flag = Boolean(enabled);
      await s.setTerrainEnabled(flag);
      s.markProjectChanged(onOff(flag, 'Terrain'));
    },
    setTerrainExaggeration: (value) => settings().applyTerrainExaggerationValue(value),
    setTerrainSource: async (id) => {
      terrain.selectTerrainSource(id);
      if (root.vars.terrainEnabled) await s.setTerrainEnabled(true);
      s.markProjectChanged('Terrain source changed');
    },
    setTerrainServiceUrl: (url) => terrain.setTerrainServiceUrl(url),
    setTerrainAccessToken: (token) => terrain.setTerrainAccessToken(token),
    applyTerrainService: () => s.setTerrainEnabled(root.vars.terrainEnabled),
    setTheme: (theme) => settings().applyThemeValue(theme),
    setVectorPlaceLabelSize: (size) => settings().applyVectorPlaceLabelSizeValue(size),
    setVectorPlaceLabelsEnabled: (enabled) => c.vectorPlaceLabelController.enableVectorPlaceLabels(enabled),
  };
}
