// The project settings controller and its dependency object; the composition
// root calls this step in its fixed order.
import type { ControllersOf, StepsOf } from '../../kit/lateRecord';
import type { RootWiring } from '../composition/rootOperations';
import { projectSettingsController } from './projectSettingsController';

export const SETTINGS_FACTORIES = { projectSettingsController };

export type SettingsFactories = typeof SETTINGS_FACTORIES;
export type SettingsControllerName = keyof SettingsFactories;
export type SettingsControllers = ControllersOf<SettingsFactories>;

export function settingsSteps(w: RootWiring, f: SettingsFactories = SETTINGS_FACTORIES): StepsOf<SettingsFactories> {
  const { root, ops } = w;
  const c = w.controllers;
  return {
    projectSettingsController: () =>
      f.projectSettingsController({
        getTimelineDuration: ops.getTimelineDuration,
        getCurrentTimelineTime: () => root.vars.currentTimelineTime,
        labelPackSyncManager: () => c.labelPackController.syncManager(),
        markProjectChanged: ops.markProjectChanged,
        renderTimeline: ops.renderTimeline,
        refreshExportSummary: ops.refreshExportSummary,
        setStatus: ops.setStatus,
        setBaseProjectDuration: root.setBaseProjectDuration,
        setCurrentTimelineTime: root.setCurrentTimelineTime,
        setActiveTheme: (theme) => root.setSetting('activeTheme', theme),
        setActiveLanguage: (language) => root.setSetting('activeLanguage', language),
        setBaseImagerySource: (id, mark) => ops.sources.setBaseImagerySource(id, mark),
        setImagerySaturation: (value) => {
          root.setSetting('imagerySaturation', value);
          ops.applyImagerySaturation();
        },
        setMapStyle: (style) => {
          root.setSetting('mapStyle', style);
          c.sceneSourcesController.applyMapStyle();
        },
        setTerrainExaggeration: ops.setTerrainExaggeration,
        setVectorPlaceLabelSize: (value) => {
          root.setSetting('vectorPlaceLabelSize', value);
          c.vectorPlaceLabelController.refreshVectorPlaceLabelsIfEnabled();
        },
        syncTheme: ops.applyTheme,
        syncLanguage: ops.applyLanguage,
      }),
  };
}
