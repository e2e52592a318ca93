// The studio command table: the one way React components reach the
// controllers, which live outside React. Until the composition root
// registers its table every entry only warns that it is not bound yet.

import type { SubtitleCue } from '../model/screen/subtitleCues';
import type { NarrationOptions, NarrationResult } from './settings/narrationRequest';

export type { SubtitleCue, NarrationOptions, NarrationResult };

export interface ScreenTransformPatch {
  [field: string]: number | undefined;
}

export interface StudioCommands {
  addScreenChartClip(): void;
  addScreenTableClip(): void;
  addScreenTextClip(): void;
  addSubtitleClip(): void;
  importSubtitleCues(cues: SubtitleCue[]): void;
  generateSubtitleNarration(
    clipId: string,
    options: NarrationOptions,
    scope?: 'clip' | 'all',
    onProgress?: (done: number, total: number) => void,
  ): Promise<NarrationResult>;
  openPanel(name: string): void;
  closePanel(name: string): void;
  duplicateSelectedTimelineClip(): Promise<unknown> | void;
  generateFollowPathCameraFromSelection(): void;
  redoTimelineEdit(): void;
  selectScreenClip(clipId: string): void;
  setAtmosphereEnabled(enabled: boolean): void;
  setBuildingsEnabled(enabled: boolean): Promise<unknown> | void;
  setImagerySaturationPercent(percent: number): void;
  setImagerySource(sourceId: string): Promise<unknown> | void;
  setCesiumIonToken(token: string): void;
  setCesiumIonImageryAssetId(assetId: string): void;
  setGeovisEarthToken(token: string): void;
  applyImageryService(): Promise<unknown> | void;
  setMapStyle(style: string): void;
  setLanguage(language: string): void;
  setPlaceLabelsEnabled(enabled: boolean): Promise<unknown> | void;
  setPlaceLabelsSource(sourceId: string): Promise<unknown> | void;
  setProjectDurationSeconds(seconds: number): void;
  setStatus(text: string): void;
  splitSelectedTimelineClip(): Promise<unknown> | void;
  updateScreenClipTransform(clipId: string, transform: ScreenTransformPatch, commit?: boolean): void;
  setTerrainEnabled(enabled: boolean): Promise<unknown> | void;
  setTerrainExaggeration(value: number): void;
  setTerrainSource(sourceId: string): Promise<unknown> | void;
  setTerrainServiceUrl(url: string): void;
  setTerrainAccessToken(token: string): void;
  applyTerrainService(): Promise<unknown> | void;
  setTheme(themeId: string): void;
  setVectorPlaceLabelSize(size: number): void;
  setVectorPlaceLabelsEnabled(enabled: boolean): void;
  undoTimelineEdit(): void;
}

export type StudioCommandName = keyof StudioCommands;

export const STUDIO_COMMAND_NAMES: readonly StudioCommandName[] = [
  'addScreenChartClip',
  'addScreenTableClip',
  'addScreenTextClip',
  'addSubtitleClip',
  'importSubtitleCues',
  'generateSubtitleNarration',
  'openPanel',
  'closePanel',
  'duplicateSelectedTimelineClip',
  'generateFollowPathCameraFromSelection',
  'redoTimelineEdit',
  'selectScreenClip',
  'setAtmosphereEnabled',
  'setBuildingsEnabled',
  'setImagerySaturationPercent',
  'setImagerySource',
  'setCesiumIonToken',
  'setCesiumIonImageryAssetId',
  'setGeovisEarthToken',
  'applyImageryService',
  'setMapStyle',
  'setLanguage',
  'setPlaceLabelsEnabled',
  'setPlaceLabelsSource',
  'setProjectDurationSeconds',
  'setStatus',
  'splitSelectedTimelineClip',
  'updateScreenClipTransform',
  'setTerrainEnabled',
  'setTerrainExaggeration',
  'setTerrainSource',
  'setTerrainServiceUrl',
  'setTerrainAccessToken',
  'applyTerrainService',
  'setTheme',
  'setVectorPlaceLabelSize',
  'setVectorPlaceLabelsEnabled',
  'undoTimelineEdit',
];

const warnUnregistered = (name: string) => console.warn(`Studio command is not registered: ${name}`);

function createUnregisteredCommands(): StudioCommands {
  const table = {} as Record<StudioCommandName, (...args: unknown[]) => unknown>;
  for (const name of STUDIO_COMMAND_NAMES) table[name] = () => warnUnregistered(name);
  table.generateSubtitleNarration = async () => {
    warnUnregistered('generateSubtitleNarration');
    return { generated: 0, failed: 0 };
  };
  return table as unknown as StudioCommands;
}

let commands: StudioCommands = createUnregisteredCommands();

// What components hold: each entry looks the registered table up when it is
// called, so a handler bound while rendering before the registration (the
// shell's first render) reaches the registered entry. Reading an entry the
// registered table lacks gives nothing, as the table itself would.
const forwarders = new Map<string, (...args: unknown[]) => unknown>();
const forwardingView = new Proxy(createUnregisteredCommands(), {
  get(_defaults, name) {
    if (typeof name !== 'string' || typeof Reflect.get(commands, name) !== 'function') return undefined;
    let forward = forwarders.get(name);
    if (!forward) {
      forward = (...args: unknown[]) => Reflect.apply(Reflect.get(commands, name), commands, args);
      forwarders.set(name, forward);
    }
    return forward;
  },
});

export function getStudioCommands(): StudioCommands {
  return forwardingView;
}

/** Replaces the whole table; entries the new table lacks are gone, not defaulted. */
export function registerStudioCommands(table: StudioCommands): void {
  // The view of the table forwards to whatever is registered; it is no table itself.
  if (table === forwardingView) return;
  commands = table;
}
