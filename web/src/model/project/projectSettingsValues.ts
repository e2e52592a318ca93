// Value rules of the project settings: the accepted ids, the numeric ranges and
// the normalisers that every reader of a setting goes through (the settings
// controller, the project document reader and new-project creation).

import { LANGUAGES, normalizeLanguage } from "../../i18n";
import { normalizeTheme, THEMES } from "../../styles/themes";
import { PROJECT_DEFAULTS } from "./projectDefaults";

export const THEME_OPTIONS = THEMES;

/** The languages of the text table, each with its own name. */
export const LANGUAGE_OPTIONS = LANGUAGES;

export const IMAGERY_SOURCES = [
  "arcgis-world-imagery",
  "cesium-ion-imagery",
  "geovisearth-imagery",
  "gaode-satellite",
  "osm",
] as const;

export interface NumericRange {
  readonly min: number;
  readonly max: number;
  readonly fallback: number;
}

export const DURATION_RANGE: NumericRange = { min: 1, max: 3600, fallback: PROJECT_DEFAULTS.baseProjectDuration };
export const SATURATION_RANGE: NumericRange = { min: 0.5, max: 1.5, fallback: PROJECT_DEFAULTS.imagerySaturation };
export const EXAGGERATION_RANGE: NumericRange = { min: 0.1, max: 10, fallback: PROJECT_DEFAULTS.terrainExaggeration };
export const LABEL_SIZE_RANGE: NumericRange = { min: 0.75, max: 1.6, fallback: PROJECT_DEFAULTS.vectorPlaceLabelSize };

export const DEFAULT_PLACE_LABELS_SOURCE = PROJECT_DEFAULTS.placeLabelsSource;
export const DEFAULT_CANVAS_ASPECT_ID = PROJECT_DEFAULTS.activeCanvasAspectId;

function oneOf(value: unknown, allowed: readonly string[], fallback: string): string {
  return typeof value === "string" && allowed.includes(value) ? value : fallback;
}

/** A finite number is clamped into the range; anything else becomes the lower bound. */
export function clampToRange(value: unknown, range: NumericRange): number {
  const number = Number(value);
  if (!Number.isFinite(number)) return range.min;
  return Math.min(range.max, Math.max(range.min, number));
}

/** Like `clampToRange`, but an absent or null value gives the range's default. */
function clampOrDefault(value: unknown, range: NumericRange): number {
  return value === undefined || value === null ? range.fallback : clampToRange(value, range);
}

export { normalizeLanguage, normalizeTheme };

export const normalizeImagerySource = (value: unknown): string =>
  oneOf(value, IMAGERY_SOURCES, PROJECT_DEFAULTS.activeImagerySource);

export const normalizePlaceLabelsSource = (value: unknown): string =>
  oneOf(value, ["geovisearth-imagery-labels"], DEFAULT_PLACE_LABELS_SOURCE);

export const normalizeMapStyle = (value: unknown): string => oneOf(value, ["antique"], PROJECT_DEFAULTS.mapStyle);

export const normalizeImagerySaturation = (value: unknown): number => clampOrDefault(value, SATURATION_RANGE);

export const normalizeTerrainExaggeration = (value: unknown): number => clampOrDefault(value, EXAGGERATION_RANGE);

export const normalizeVectorPlaceLabelSize = (value: unknown): number => clampOrDefault(value, LABEL_SIZE_RANGE);

export function themeLabel(id: string): string {
  return THEME_OPTIONS.find((option) => option.id === id)?.label ?? id;
}

export function languageLabel(id: string): string {
  return LANGUAGE_OPTIONS.find((option) => option.id === id)?.label ?? id;
}
