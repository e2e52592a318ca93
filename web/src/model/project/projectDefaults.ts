// The values a new project starts from and that a stored project falls back
// to: the one home of these defaults. The root's state, the store's first
// preferences, the settings' normalisers and the project controller read them
// from here.
import { DEFAULT_LANGUAGE } from '../../i18n';
import { DEFAULT_THEME } from '../../styles/themes';

export interface ProjectDefaults {
  readonly baseProjectDuration: number;
  readonly activeTheme: string;
  readonly activeLanguage: string;
  readonly atmosphereEnabled: boolean;
  readonly placeLabelsEnabled: boolean;
  readonly placeLabelsSource: string;
  readonly vectorPlaceLabelsEnabled: boolean;
  readonly vectorPlaceLabelSize: number;
  readonly activeImagerySource: string;
  readonly imagerySaturation: number;
  readonly mapStyle: string;
  readonly terrainEnabled: boolean;
  readonly terrainExaggeration: number;
  readonly activeCanvasAspectId: string;
}

export const PROJECT_DEFAULTS: ProjectDefaults = Object.freeze({
  baseProjectDuration: 10,
  activeTheme: DEFAULT_THEME,
  activeLanguage: DEFAULT_LANGUAGE,
  atmosphereEnabled: true,
  placeLabelsEnabled: false,
  placeLabelsSource: 'arcgis-boundaries-places',
  vectorPlaceLabelsEnabled: false,
  vectorPlaceLabelSize: 1,
  activeImagerySource: 'arcgis-world-imagery',
  imagerySaturation: 1.15,
  mapStyle: 'default',
  terrainEnabled: true,
  terrainExaggeration: 1,
  activeCanvasAspectId: '16:9',
});
