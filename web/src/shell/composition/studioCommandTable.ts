// The studio command table that React components call: each entry forwards to
// the controller or root operation that owns it, looked up when it is called.
import type { CommandParams, EditorCommandResult } from '../../assistant/registry/editorCommand';
import type { SceneSettingSetters } from '../../assistant/editing/studioEditingContext';
import { normalizePlaceLabelsSource } from '../../scene/globe/sceneSources';
import { SUBTITLE_CUE_DURATION } from '../../scene/timeline/timelineTrackController';
import type { StudioCommands } from '../../kit/studio-commands';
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

const onOff = (flag: boolean, what: string) => `${what} ${flag ? 'enabled' : 'disabled'}`;

/** The studio's own setter of each globe setting; the editor command scene_update_settings applies them. */
export function sceneSettingSetters({ c, root, ops: s }: Omit<StudioCommandSources, 'screenClips'>): SceneSettingSetters {
  const settings = () => c.projectSettingsController;
  const terrain = root.terrainService;
  const { sources } = s;
  return {
    atmosphereEnabled: (value) => {
      const enabled = Boolean(value);
      root.setSetting('atmosphereEnabled', enabled);
      s.applyAtmosphere();
      s.markProjectChanged(onOff(enabled, 'Atmosphere'));
    },
    imagerySaturation: (percent) => settings().applyImagerySaturationPercent(percent),
    imagerySource: (id) => settings().applyImagerySource(id),
    mapStyle: (style) => settings().applyMapStyleValue(style),
    placeLabelsEnabled: async (value) => {
      const flag = Boolean(value);
      root.setSetting('placeLabelsEnabled', flag);
      await sources.enablePlaceLabels(flag);
      s.markProjectChanged(onOff(flag, 'Place labels'));
    },
    placeLabelsSource: async (id) => {
      const source = normalizePlaceLabelsSource(id);
      root.setSetting('placeLabelsSource', source);
      if (root.vars.placeLabelsEnabled) await sources.setPlaceLabelsSource(source, false);
      s.markProjectChanged('Place label source changed');
    },
    terrainEnabled: async (value) => {
      const flag = Boolean(value);
      await s.setTerrainEnabled(flag);
      s.markProjectChanged(onOff(flag, 'Terrain'));
    },
    terrainExaggeration: (value) => settings().applyTerrainExaggerationValue(value),
    terrainSource: async (id) => {
      terrain.selectTerrainSource(String(id));
      if (root.vars.terrainEnabled) await s.setTerrainEnabled(true);
      s.markProjectChanged('Terrain source changed');
    },
    vectorPlaceLabelSize: (size) => settings().applyVectorPlaceLabelSizeValue(size),
    vectorPlaceLabelsEnabled: (value) => {
      const flag = Boolean(value);
      // The controller stores the setting and the preference before it switches the runtime.
      c.vectorPlaceLabelController.enableVectorPlaceLabels(flag);
      s.markProjectChanged(onOff(flag, 'Vector labels'));
    },
  };
}

/** Runs an editor command for the user; a refusal's text goes to the status line. */
export function userCommandRunner(c: Pick<Controllers, 'editorCommandRegistry'>, setStatus: (text: string) => void) {
  return async (id: string, params: CommandParams = {}): Promise<EditorCommandResult> => {
    const result = await c.editorCommandRegistry.execute({ id, params }, { source: 'user' });
    if (!result.ok) setStatus(result.message);
    return result;
  };
}

export function buildStudioCommands({ c, root, ops: s, screenClips }: StudioCommandSources): StudioCommands {
  const settings = () => c.projectSettingsController;
  const terrain = root.terrainService;
  const { sources } = s;
  const run = userCommandRunner(c, s.setStatus);
  const scene = (key: string) => (value: unknown) => run('scene_update_settings', { [key]: value });
  /** The selected clip's id; none for a keyframe, the camera track or nothing. */
  const selectedClipId = () => {
    const item = root.vars.selectedItem;
    return item && item.type !== 'camera-keyframe' && item.type !== 'camera-track' ? item.id : null;
  };
  return {
    addScreenChartClip: () => void run('screen_add_clip', { type: 'chart' }),
    addScreenTableClip: () => void run('screen_add_clip', { type: 'table' }),
    addScreenTextClip: () => void run('screen_add_clip', { type: 'text' }),
    addSubtitleClip: () =>
      void run('subtitle_add_clips', {
        cues: [{ start: root.vars.currentTimelineTime, duration: SUBTITLE_CUE_DURATION, text: s.t('subtitlePlaceholder') }],
      }),
    importSubtitleCues: (cues) => screenClips.importSubtitleCues(cues),
    generateSubtitleNarration: (clipId, options, scope, onProgress) => c.subtitleNarration.generateSubtitleNarration(clipId, options, scope, onProgress),
    openPanel: (name) => s.setPanelOpen(name, true),
    closePanel: (name) => s.setPanelOpen(name, false),
    duplicateSelectedTimelineClip: async () => {
      const clipId = selectedClipId();
      // Without a selected clip the controller says what to select.
      if (!clipId) return c.timelineTrackController.duplicateSelectedTimelineClip();
      await run('clip_duplicate', { clipId });
    },
    // Only a selected overlay clip with a route; anything else changes nothing.
    generateFollowPathCameraFromSelection: () => {
      const item = root.vars.selectedItem;
      const clip = item?.type === 'overlay-clip' ? c.timelineModel.findOverlayClip(item.id) : null;
      if (clip && c.inspectorController.isRouteClip(clip)) c.inspectorController.generateFollowPathCamera(clip);
    },
    redoTimelineEdit: s.redoTimelineEdit,
    undoTimelineEdit: s.undoTimelineEdit,
    selectScreenClip: (id) => screenClips.selectScreenClip(id),
    setAtmosphereEnabled: scene('atmosphereEnabled'),
    setBuildingsEnabled: (enabled) => c.sceneSourcesController.enableBuildings(enabled),
    setImagerySaturationPercent: scene('imagerySaturation'),
    setImagerySource: scene('imagerySource'),
    setCesiumIonToken: (token) => terrain.setCesiumIonToken(token),
    setCesiumIonImageryAssetId: (id) => terrain.setCesiumIonImageryAssetId(id),
    setGeovisEarthToken: (token) => terrain.setGeovisEarthToken(token),
    applyImageryService: async () => {
      await sources.setBaseImagerySource(root.vars.activeImagerySource, false);
      if (root.vars.placeLabelsEnabled) await sources.setPlaceLabelsSource(root.vars.placeLabelsSource, false);
    },
    setMapStyle: scene('mapStyle'),
    setLanguage: (language) => settings().applyLanguageValue(language),
    setPlaceLabelsEnabled: scene('placeLabelsEnabled'),
    setPlaceLabelsSource: scene('placeLabelsSource'),
    // The registry's tool sets the duration (and reopens a completed production); the
    // settings controller then redraws, reports it and records it as an edit to undo and save.
    setProjectDurationSeconds: async (seconds) => {
      const result = await run('set_duration', { seconds });
      if (result.ok) settings().applyProjectDurationSeconds(root.vars.baseProjectDuration);
    },
    setStatus: s.setStatus,
    splitSelectedTimelineClip: async () => {
      const clipId = selectedClipId();
      if (!clipId) return c.timelineTrackController.splitSelectedTimelineClip();
      await run('clip_split', { clipId, time: root.vars.currentTimelineTime });
    },
    updateScreenClipTransform: (id, patch, commit) => screenClips.updateScreenClipTransform(id, patch, commit),
    setTerrainEnabled: scene('terrainEnabled'),
    setTerrainExaggeration: scene('terrainExaggeration'),
    setTerrainSource: scene('terrainSource'),
    setTerrainServiceUrl: (url) => terrain.setTerrainServiceUrl(url),
    setTerrainAccessToken: (token) => terrain.setTerrainAccessToken(token),
    applyTerrainService: () => s.setTerrainEnabled(root.vars.terrainEnabled),
    setTheme: (theme) => settings().applyThemeValue(theme),
    setVectorPlaceLabelSize: scene('vectorPlaceLabelSize'),
    setVectorPlaceLabelsEnabled: scene('vectorPlaceLabelsEnabled'),
  };
}
