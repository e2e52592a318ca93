// The one place where a changed project setting is normalised, applied to the
// scene and the page, and marked as a change of the project.

import {
  clampToRange,
  DURATION_RANGE,
  languageLabel,
  normalizeImagerySaturation,
  normalizeImagerySource,
  normalizeLanguage,
  normalizeMapStyle,
  normalizeTerrainExaggeration,
  normalizeTheme,
  normalizeVectorPlaceLabelSize,
  themeLabel,
} from "../../model/project/projectSettingsValues";
import { formatSecondsLabel } from "../../model/numeric";

export interface ProjectSettingsControllerDeps {
  getTimelineDuration(): number;
  getCurrentTimelineTime(): number;
  labelPackSyncManager(): void;
  markProjectChanged(label: string): void;
  renderTimeline(): void;
  refreshExportSummary(): void;
  setStatus(text: string): void;
  setBaseProjectDuration(seconds: number): void;
  setCurrentTimelineTime(seconds: number): void;
  setActiveTheme(theme: string): void;
  setActiveLanguage(language: string): void;
  /** Loads the imagery; with `markChange` the scene marks the change once it has loaded. */
  setBaseImagerySource(id: string, markChange: boolean): Promise<unknown>;
  setImagerySaturation(factor: number): void;
  setMapStyle(style: string): void;
  setTerrainExaggeration(factor: number): void;
  setVectorPlaceLabelSize(factor: number): void;
  syncTheme(theme: string): void;
  syncLanguage(): void;
}

/** Seconds rounded to one decimal with the letter s, as in 12.5s. */
export const formatDurationLabel = formatSecondsLabel;

interface ValueInput {
  value: string;
}
interface InputEvent {
  target: unknown;
}
const inputOf = (event: InputEvent) => event.target as ValueInput;

export function projectSettingsController(deps: ProjectSettingsControllerDeps) {
  function applyProjectDurationSeconds(seconds: unknown): number {
    const duration = clampToRange(seconds, DURATION_RANGE);
    deps.setBaseProjectDuration(duration);
    const timelineDuration = deps.getTimelineDuration();
    if (deps.getCurrentTimelineTime() > timelineDuration) deps.setCurrentTimelineTime(timelineDuration);
    deps.renderTimeline();
    deps.refreshExportSummary();
    deps.setStatus(`Project duration: ${formatDurationLabel(timelineDuration)}`);
    deps.markProjectChanged("Project duration changed");
    return duration;
  }

  function applyImagerySource(id: unknown): Promise<unknown> {
    return deps.setBaseImagerySource(normalizeImagerySource(id), true);
  }

  function applyImagerySaturationPercent(percent: unknown): number {
    const factor = normalizeImagerySaturation(Number(percent) / 100);
    deps.setImagerySaturation(factor);
    deps.markProjectChanged(`Imagery saturation: ${Math.round(factor * 100)}%`);
    return factor;
  }

  function applyMapStyleValue(style: unknown): string {
    const value = normalizeMapStyle(style);
    deps.setMapStyle(value);
    deps.markProjectChanged(`Map style: ${value}`);
    return value;
  }

  function applyTerrainExaggerationValue(factor: unknown): number {
    const value = normalizeTerrainExaggeration(factor);
    deps.setTerrainExaggeration(value);
    deps.markProjectChanged(`Terrain exaggeration: ${value.toFixed(1)}x`);
    return value;
  }

  function applyVectorPlaceLabelSizeValue(factor: unknown): number {
    const value = normalizeVectorPlaceLabelSize(factor);
    deps.setVectorPlaceLabelSize(value);
    deps.markProjectChanged(`Vector place label size: ${value.toFixed(2)}x`);
    return value;
  }

  function applyThemeValue(theme: unknown): string {
    const value = normalizeTheme(theme);
    deps.setActiveTheme(value);
    deps.syncTheme(value);
    deps.markProjectChanged(`Theme: ${themeLabel(value)}`);
    return value;
  }

  function applyLanguageValue(language: unknown): string {
    const value = normalizeLanguage(language);
    deps.setActiveLanguage(value);
    deps.syncLanguage();
    deps.markProjectChanged(`Language: ${languageLabel(value)}`);
    return value;
  }

  return {
    applyProjectDurationSeconds,
    applyImagerySource,
    applyImagerySaturationPercent,
    applyMapStyleValue,
    applyTerrainExaggerationValue,
    applyVectorPlaceLabelSizeValue,
    applyThemeValue,
    applyLanguageValue,
    syncProjectControls(): void {
      deps.labelPackSyncManager();
    },
    updateProjectDuration(event: InputEvent): number {
      const input = inputOf(event);
      const duration = applyProjectDurationSeconds(Number(input.value));
      input.value = String(duration);
      return duration;
    },
    updateImagerySource: (event: InputEvent) => applyImagerySource(inputOf(event).value),
    updateImagerySaturation: (event: InputEvent) => applyImagerySaturationPercent(Number(inputOf(event).value)),
    updateTheme: (event: InputEvent) => applyThemeValue(inputOf(event).value),
    updateLanguage: (event: InputEvent) => applyLanguageValue(inputOf(event).value),
    normalizeTheme,
    normalizeLanguage,
    normalizeImagerySource,
    normalizeImagerySaturation,
    normalizeMapStyle,
    normalizeTerrainExaggeration,
    normalizeVectorPlaceLabelSize,
  };
}

export type ProjectSettingsController = ReturnType<typeof projectSettingsController>;
