// Puts a history step's project and export settings back into the editor and
// the scene: the values first, then the views, then the source switches, each
// waited for in turn.
import type { HistoryProjectSettings } from './editHistory';

/** Editor values a restore writes before the views and the scene follow them. */
export interface RestoredValues {
  /** Absent in a step that lacks it: the value stays as it is. */
  baseProjectDuration?: number;
  activeCanvasAspectId?: string;
  theme?: string;
  language: string;
  imagerySaturation: number;
  mapStyle: string;
  terrainExaggeration: number;
  vectorPlaceLabelSize: number;
  atmosphereEnabled: boolean;
  vectorPlaceLabelsEnabled: boolean;
  placeLabelsSource: string;
  placeLabelsEnabled: boolean;
}

export interface SettingsRestoreDeps<E> {
  /** Stores the values in the editor state and mirrors them where the editor shows them. */
  setValues(values: RestoredValues): void;
  getActiveLanguage(): string;
  setExportSettings(settings: E): void;
  applyTheme(): void;
  applyLanguage(): void;
  applyImagerySaturation(): void;
  applyMapStyle(): void;
  applyTerrainExaggeration(): void;
  applyAtmosphere(): void;
  renderAspectMenu(): void;
  resizeSceneCanvas(): void;
  /** The switches store their value and wait for the source. */
  setBaseImagerySource(id: string): Promise<unknown> | void;
  setTerrainEnabled(on: boolean): Promise<unknown> | void;
  enablePlaceLabels(on: boolean): Promise<unknown> | void;
  enableVectorPlaceLabels(on: boolean): Promise<unknown> | void;
  /** The label level switches; a step that changed only them must show on undo. */
  applyVectorPlaceLabelLevels(levels: unknown): void;
}

/** Older steps may lack a setting: these stand in for a missing one. */
const FALLBACK = {
  imagerySaturation: 1.15,
  mapStyle: 'default',
  terrainExaggeration: 1,
  vectorPlaceLabelSize: 1,
  atmosphereEnabled: true,
  vectorPlaceLabelsEnabled: false,
  placeLabelsSource: 'arcgis-boundaries-places',
  placeLabelsEnabled: false,
  imagerySource: 'arcgis-world-imagery',
  terrainEnabled: false,
};

export function createSettingsRestore<E>(deps: SettingsRestoreDeps<E>) {
  return async function restoreProjectSettings(settings: Partial<HistoryProjectSettings>, exportSettings: E): Promise<void> {
    const value = { ...FALLBACK, ...Object.fromEntries(Object.entries(settings).filter(([, v]) => v !== undefined && v !== null)) };
    deps.setValues({
      baseProjectDuration: settings.baseProjectDuration,
      activeCanvasAspectId: settings.activeCanvasAspectId,
      theme: settings.theme,
      language: settings.language ?? deps.getActiveLanguage(),
      imagerySaturation: value.imagerySaturation,
      mapStyle: value.mapStyle,
      terrainExaggeration: value.terrainExaggeration,
      vectorPlaceLabelSize: value.vectorPlaceLabelSize,
      atmosphereEnabled: value.atmosphereEnabled,
      vectorPlaceLabelsEnabled: value.vectorPlaceLabelsEnabled,
      placeLabelsSource: value.placeLabelsSource,
      placeLabelsEnabled: value.placeLabelsEnabled,
    });

    deps.setExportSettings(exportSettings);

    deps.applyTheme();
    deps.applyLanguage();
    deps.applyImagerySaturation();
    deps.applyMapStyle();
    deps.applyTerrainExaggeration();
    deps.applyAtmosphere();
    if (settings.vectorPlaceLabelLevels !== undefined) deps.applyVectorPlaceLabelLevels(settings.vectorPlaceLabelLevels);
    deps.renderAspectMenu();
    deps.resizeSceneCanvas();

    await deps.setBaseImagerySource(value.imagerySource);
    await deps.setTerrainEnabled(value.terrainEnabled);
    await deps.enablePlaceLabels(value.placeLabelsEnabled);
    await deps.enableVectorPlaceLabels(value.vectorPlaceLabelsEnabled);
  };
}

export type RestoreProjectSettings = ReturnType<typeof createSettingsRestore>;
